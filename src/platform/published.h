#pragma once
// What a publisher learned about the article it published: the article's address where the blog
// told it, and the blog's post ID where it has one. Either may be empty; nothing is guessed.
#include <string>

namespace velkarin {

struct Published {
    std::string address;  // an http(s) address of the published article
    std::string postId;
    int record = 0;  // set by a loop run: the record of wploop.csv (1-based)
    // Where the blog takes a changed or deleted entry (AtomPub's member address), where it said.
    std::string editAddress = {};
    // A post meant to be scheduled that the blog published at once (its time came too soon for
    // the blog): it is public now, and the run must say so and record it as posted.
    bool publishedAtOnce = false;
};

}  // namespace velkarin
