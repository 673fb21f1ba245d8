#pragma once
// The questions the window asks around a posting run: before posting an article again that went to
// the same blog a short while ago, and after a loop stopped at a record.
#include <QString>

#include <cstdint>

#include "driver/post_options.h"
#include "platform/app_folder.h"

class QWidget;

namespace velkarin::ui {

// Before a run: when the history shows an article of the run (the input's own, or the records of
// wploop.csv from `input.fromRecord` on) posted to the same blog in the 24 hours before `now`, asks
// whether to post it again. Returns false when nothing is to be posted; for a loop the user may
// instead choose to skip those records (`input.skipPosted`). A history or list that cannot be
// read asks nothing: the run itself reports a list it cannot read.
bool ConfirmRepost(QWidget* parent, const AppFolder& folder, PostInput& input, std::int64_t now);

// The box of a loop stopped at `record`, by an error (or, `cancelled`, by the user): the message
// with an OK button and 「続きから再開」. True when the user chose to go on.
bool AskResume(QWidget* parent, const QString& message, int record, bool cancelled = false);

// The error box of a failed single post: the error with OK and 「再試行」, which posts again with
// the material already gathered (the sources' quotas are daily). True when the user chose to.
bool AskRetry(QWidget* parent, const QString& message);

}  // namespace velkarin::ui
