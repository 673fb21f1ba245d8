#pragma once
// プレビュー: the controls as a post's input, the run shown instead of posted, its articles in the
// preview window.
#include <QPointer>

namespace velkarin::ui {

class PreviewDialog;
class RunHost;

class PreviewAdapter {
public:
    explicit PreviewAdapter(RunHost& host) : host_(host) {}
    void Preview();

private:
    RunHost& host_;
    QPointer<PreviewDialog> dialog_;
};

}  // namespace velkarin::ui
