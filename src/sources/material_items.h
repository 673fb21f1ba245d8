#pragma once
// The two kinds of entry the material is made of, each with the one writer of its lines: an entry
// of a digest (the feed, the blog search) and an item of a shop's product block. The sources fill
// the records with the services' text as it came; the writers escape every field and keep only
// web addresses, so no markup of a service reaches the article.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velkarin {

struct DigestItem {
    std::string title;
    std::string link;
    std::string text;  // the entry's description
};

// The entry's three lines of a digest: "<p>", the text and "<br>", the linked title and "</p>".
std::array<std::string, 3> DigestItemLines(const DigestItem& item);

// The lines of yahooblog.txt (three per entry) and of yahoos.csv (one per entry).
struct BlogSearchLines {
    std::vector<std::string> digest, csv;
};
BlogSearchLines BlogSearchFiles(const std::vector<DigestItem>& items);

struct ShopItem {
    std::string link;  // the item's page (its affiliate address where there is one)
    std::string image;
    std::string name;
    // The line under the name: Rakuten's price ("1200円"), Amazon's artist or author (classic) or
    // price (today's service).
    std::string detail;
    std::string shopLink;  // Rakuten only: the shop
    std::string shopName;
};

// A shop's block: five lines per item for Rakuten, four for Amazon. `rel` goes into every link of
// the block (today's shops: ProductLinkRel; the classic ones: none).
std::vector<std::string> RakutenBlockLines(const std::vector<ShopItem>& items, std::string_view rel);
std::vector<std::string> AmazonBlockLines(const std::vector<ShopItem>& items, std::string_view rel);

}  // namespace velkarin
