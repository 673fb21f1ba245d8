#pragma once
// The main window's controls taken as one snapshot when a run starts, by their designer names, and
// the one place where those names become the blog's own words.
#include <string>

#include "driver/article_input.h"
#include "platform/settings_records.h"

namespace velkarin::ui {

// Every control of the main window a run or a settings operation reads. Line breaks in `note` are
// CR LF.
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
    bool Check1 = false;     // amazon
    bool Check3 = false;     // 楽天
    bool Check4 = false;     // loop over wploop.csv
    bool keepGoing = false;  // 失敗しても続ける: the loop goes on past a failed record
};

// The article and blog the controls name: the drop-down's category, the loop when Check4 is ticked.
ArticleInput ArticleFromWindow(const WindowValues& w);

// The record 設定保存 appends (the hidden category field, not the drop-down's).
SettingsRecord RecordFromWindow(const WindowValues& w);

}  // namespace velkarin::ui
