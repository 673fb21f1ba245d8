#pragma once
// 更新 of the history window: the articles of the chosen rows replaced by the article the main window
// holds now, on every blog they went to.
#include <cstdint>
#include <vector>

#include "driver/article_life.h"
#include "ui/window_values.h"

namespace velkarin::ui {

class RunHost;

class UpdateAdapter {
public:
    explicit UpdateAdapter(RunHost& host) : host_(host) {}
    void Update(const std::vector<std::int64_t>& rowIds);

private:
    RunHost& host_;
};

// The main window's password serves only the blog its URL field names; wploop.csv and the keyring
// serve the others (the same for 削除). The URL only says whose password it is: the rows chosen
// say which articles change.
ArticleSelection LoginsFromWindow(const WindowValues& w);

}  // namespace velkarin::ui
