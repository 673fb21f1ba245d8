#pragma once
// What a publisher learned about the article it published: the article's address where the blog
// told it, and the blog's post ID where it has one. Either may be empty; nothing is guessed.
#include <string>

namespace velkarin {

struct Published {
    std::string address;  // an http(s) address of the published article
    std::string postId;
};

// True for an absolute http:// or https:// address with a host: the only addresses shown as a
// link or printed as the article's address.
bool IsArticleAddress(const std::string& text);

}  // namespace velkarin
