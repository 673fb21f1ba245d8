#pragma once
// The window's values taken as one snapshot when a run starts, and the post job made from them.
#include <cstdint>
#include <string>

#include "platform/publisher_args.h"

namespace velkarin {

// Every control of the main window a run or a settings operation reads, by its designer name.
// Line breaks in `note` are CR LF.
struct WindowValues {
    std::string id;
    std::string pass;
    std::string url;
    std::string bname;
    std::string title;
    std::string Combo1;  // the category text of the drop-down
    std::string catego;  // the hidden category field of the settings record
    std::string note;
    std::string Text2;  // YouTube keyword
    std::string Text8;  // search keyword
    std::string Text9;  // item count
    std::string amazonid;
    std::string rakutenid;
    bool Check1 = false;  // amazon
    bool Check3 = false;  // 楽天
    bool Check4 = false;  // loop over wploop.csv
};

struct PostJob {
    std::string loginId;
    std::string password;
    std::string blogUrl;
    std::string blogTitle;
    std::string articleTitle;
    std::string category;
    std::string bodyText;
    std::string videoKeyword;
    std::string searchKeyword;
    int16_t itemCount = 0;
    bool wantRakuten = false;
    bool wantAmazon = false;
};

// The leading decimal number of the text (0 when it holds none), rounded half to even. A value
// outside -32768..32767 throws VelkarinError.
int16_t ReadItemCount(const std::string& text);

// A body typed with LF line breaks (a multi-line editor, a file) in the CR LF form of a post job;
// CR LF pairs and lone CRs stay as they are.
std::string BodyWithCrLf(const std::string& text);

// The single run's post job from the window's values.
PostJob PostJobFromWindow(const WindowValues& w);

}  // namespace velkarin
