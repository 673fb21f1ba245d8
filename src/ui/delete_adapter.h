#pragma once
// 削除 of the history window: after a question, the articles of the chosen rows removed from every
// blog they went to.
#include <cstdint>
#include <vector>

class QWidget;

namespace velkarin::ui {

class RunHost;

class DeleteAdapter {
public:
    explicit DeleteAdapter(RunHost& host) : host_(host) {}
    // `asking` is the window the question belongs to (the history window).
    void Delete(const std::vector<std::int64_t>& rowIds, QWidget* asking);

private:
    RunHost& host_;
};

}  // namespace velkarin::ui
