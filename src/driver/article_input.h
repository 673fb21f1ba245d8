#pragma once
// An article as a front end hands it to an operation, in the blog's own words.
#include <cstdint>
#include <string>

#include "platform/publisher_args.h"

namespace velkarin {

// What an article asks of the material sources, as the user gave it.
struct MaterialRequest {
    std::string videoKeyword;   // a YouTube video is looked for when not empty
    std::string searchKeyword;  // for the blog search and the shops
    std::string itemCount;      // how many items the blog search and the shops take in, as typed
    bool amazon = false;        // the Amazon block is wanted
    bool rakuten = false;       // the Rakuten block is wanted
    std::string amazonTag;      // the user's associate tag
    std::string rakutenId;      // the user's affiliate ID
};

// One article as the user gave it, and the blog it goes to. Line breaks in `body` are CR LF.
struct ArticleInput {
    std::string loginId;
    std::string password;  // empty: the keyring's, when the settings keep passwords there
    std::string blogUrl;
    std::string blogTitle;
    std::string title;
    std::string category;
    std::string body;
    MaterialRequest material;
    // The article goes to every blog of wploop.csv instead, each record with its own login, title,
    // category and body; the material request is the run's.
    bool loop = false;
};

// The leading decimal number of the text (0 when it holds none), rounded half to even. A value
// outside -32768..32767 throws VelkarinError.
int16_t ReadItemCount(const std::string& text);

// A body typed with LF line breaks (a multi-line editor, a file) in the CR LF form of a post job;
// CR LF pairs and lone CRs stay as they are.
std::string BodyWithCrLf(const std::string& text);

}  // namespace velkarin
