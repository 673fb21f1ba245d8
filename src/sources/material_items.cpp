/*
 * Formats digest entries and shop items as lines of HTML, and as CSV lines for the blog search.
 * Text fields go through EscapeHtml and addresses through LinkAttribute at the point where each
 * line is built, so records must hold unescaped text or it would be escaped twice. An empty list
 * gives no lines.
 */
#include "sources/material_items.h"

#include "sources/html_fragment.h"

namespace velkarin {

namespace {

// A rejected address leaves an empty href, while the title is still shown.
std::string TitleLink(const DigestItem& item) {
    return "<font size=-1><a href=\"" + LinkAttribute(item.link) + "\">" + EscapeHtml(item.title) + "</a></font>";
}

}  // namespace

std::array<std::string, 3> DigestItemLines(const DigestItem& item) {
    return {"<p>", EscapeHtml(item.text) + "<br>", TitleLink(item) + "</p>"};
}

BlogSearchLines BlogSearchFiles(const std::vector<DigestItem>& items) {
    BlogSearchLines out;
    for (const DigestItem& item : items) {
        for (std::string& line : DigestItemLines(item)) out.digest.push_back(std::move(line));
        const std::string titleLink = TitleLink(item);
        // The line starts with a comma, so its first column is empty. The linked title, the text,
        // the bare address and the linked title again follow, the last closed by "</p>".
        out.csv.push_back("," + titleLink + "," + EscapeHtml(item.text) + "," + LinkAttribute(item.link) + "," +
                          titleLink + "</p>");
    }
    return out;
}

// `rel` is inserted unescaped straight after the closing quote of href, so it must be ready
// attribute text beginning with a blank, or be empty.
std::vector<std::string> RakutenBlockLines(const std::vector<ShopItem>& items, std::string_view rel) {
    std::vector<std::string> lines;
    for (const ShopItem& item : items) {
        // The opening tag is built once and used twice, so the image and the name lead to the same
        // address.
        const std::string link = "<a href=\"" + LinkAttribute(item.link) + "\"" + std::string(rel) + ">";
        lines.push_back("<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">");
        lines.push_back(link + "<img src=\"" + LinkAttribute(item.image) + "\"></a></td><td valign=\"top\">");
        lines.push_back("<p><font size=-1>" + link + EscapeHtml(item.name) + "</a></font></p>");
        lines.push_back("<p>価格：" + EscapeHtml(item.detail) + "</p>");
        lines.push_back("<p>ショップ：<font size=-1><a href=\"" + LinkAttribute(item.shopLink) + "\"" +
                        std::string(rel) + ">" + EscapeHtml(item.shopName) +
                        "</a></font></br></p></td></tr></table></p>");
    }
    return lines;
}

// Takes `rel` in the same form as RakutenBlockLines. The shopLink and shopName fields are not read
// here.
std::vector<std::string> AmazonBlockLines(const std::vector<ShopItem>& items, std::string_view rel) {
    std::vector<std::string> lines;
    for (const ShopItem& item : items) {
        const std::string link = "<a href=\"" + LinkAttribute(item.link) + "\"" + std::string(rel) + ">";
        lines.push_back("<p>");
        lines.push_back(link + "<img src=\"" + LinkAttribute(item.image) + "\"></a><br>");
        lines.push_back("<font size=-1>" + link + EscapeHtml(item.name) + "</a></font></p>");
        lines.push_back(EscapeHtml(item.detail) + "</p>");
    }
    return lines;
}

}  // namespace velkarin
