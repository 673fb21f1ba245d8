#pragma once
// How the window says a run's end: its warnings after its message, as the command line marks them.
#include <QString>
#include <string>
#include <vector>

#include "driver/article_life.h"
#include "driver/run_session.h"

class QWidget;

namespace velkarin::ui {

class RunHost;

// A run's warnings one a line, as they came.
QString JoinedWarnings(const std::vector<std::string>& warnings);

// A message of a run's end with the run's warnings after it, each marked "警告: ".
QString WithWarnings(const QString& message, const std::vector<std::string>& warnings);

// The warnings of a run that ended well but has no box of its own to say them in.
void ShowWarnings(QWidget* parent, const std::vector<std::string>& warnings);

// A run that did not end ok, said on the status line and in a box: a cancel as information, an
// error as an error, the settings' warnings after it.
void ShowRunFailure(RunHost& host, const RunEnd& end);

// The end of an update or deletion: what it did on each blog in one box (the settings' warnings
// after it), or why it did nothing; then the inputs are unlocked and the history window reloaded.
void EndArticleChanges(RunHost& host, const std::vector<BlogChange>& changes, const RunEnd& end, bool deleting);

}  // namespace velkarin::ui
