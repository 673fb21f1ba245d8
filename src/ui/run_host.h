#pragma once
// What an operation's adapter needs of the main window: the controls as one snapshot, the run
// controller, the status line, and locking the inputs while a run goes. Each adapter (ui/*_adapter.h)
// fills its operation's input from the snapshot, starts it, and shows its result when it ends.
#include <QString>
#include <string>
#include <vector>

#include "driver/post_options.h"
#include "platform/app_folder.h"
#include "ui/window_values.h"

class QWidget;

namespace velkarin::ui {

class RunController;

class RunHost {
public:
    virtual ~RunHost() = default;
    // The window the adapter's boxes belong to.
    virtual QWidget* Window() = 0;
    virtual RunController& Runs() = 0;
    virtual const AppFolder& Folder() const = 0;
    virtual WindowValues Snapshot() const = 0;
    // The status line shows one line; its tooltip the run's material summary.
    virtual void SetStatusLine(const QString& text) = 0;
    virtual void SetStatusTip(const QString& text) = 0;
    // Locks the inputs while a run goes; unlocks them and puts the keyboard back when it is over.
    virtual void SetRunning(bool running) = 0;
    // A run that may have added rows is over: the history window shows them.
    virtual void HistoryChanged() = 0;
    // The category list fetched, offered in the drop-down.
    virtual void OfferCategories(const std::vector<std::string>& names) = 0;
    // Puts the keyboard on the control of that designer name (a value the run could not take).
    virtual void FocusControl(const char* name) = 0;
    // A loop is over: its report as a table beside the window.
    virtual void ShowLoopReport(const PostResult& result) = 0;
};

}  // namespace velkarin::ui
