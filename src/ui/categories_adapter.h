#pragma once
// カテゴリ取得: the blog of the controls asked for its categories, offered in the drop-down.
namespace velkarin::ui {

class RunHost;

class CategoriesAdapter {
public:
    explicit CategoriesAdapter(RunHost& host) : host_(host) {}
    void Fetch();

private:
    RunHost& host_;
};

}  // namespace velkarin::ui
