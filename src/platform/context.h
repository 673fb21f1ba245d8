#pragma once
// What every operation of a run works with: the application folder, the service settings, the
// cancel token, the place where progress is reported and questions are asked, and the clock.
#include <string>

#include "platform/app_folder.h"
#include "platform/cancel.h"
#include "platform/settings.h"
#include "platform/time_text.h"

namespace velkarin {

class CategoryCache;

// How far a loop is: records gone through of those it has, how they ended so far, and the time
// the rest would take at the pace so far.
struct LoopProgress {
    int done = 0;
    int total = 0;
    int posted = 0;
    int failed = 0;
    double secondsLeft = 0;
};

// Receives progress of a run; the window shows it in its status line, the command line on stderr.
class Reporter {
public:
    virtual ~Reporter() = default;
    // The step the run is at now ("RSSを取得中…").
    virtual void Step(const std::string& /*text*/) {}
    // Something the user should know that does not make the run fail (the article is out, but its
    // post log could not be kept). Shown as a step unless the front end does better.
    virtual void Warning(const std::string& text) { Step("警告: " + text); }
    // In a loop run: record `index` (1-based) of `count`, posting to `blogUrl`.
    virtual void Record(int /*index*/, int /*count*/, const std::string& /*blogUrl*/) {}
    // In a loop run, after each record: how far the loop is.
    virtual void Progress(const LoopProgress& /*progress*/) {}
    // At the end of a posting run: what material the article got from each source, or why none.
    virtual void Summary(const std::string& /*text*/) {}
    // A question the run must have answered before it goes on (whether to delete an article from
    // the blogs it names). A front end that cannot ask answers no.
    virtual bool Confirm(const std::string& /*question*/) { return false; }
    // Whether the user sees the desktop's prompt to unlock a locked keyring and the run may wait for
    // it (the window, whose runs wait on their own thread). The command line never prompts.
    virtual bool MayUnlockKeyring() const { return false; }
};

struct RunContext {
    const AppFolder& folder;
    const Settings& settings;
    const CancelToken& cancel;
    Reporter& reporter;
    // What the run takes for now: a scheduled time in the past, the 24 hours an article counts as
    // just posted, the time of a history row.
    const Clock& clock = SystemClock();
    // The categories the run has learned of its blogs (platform/category_cache.h); without one,
    // every post looks its category up.
    CategoryCache* categories = nullptr;

    void Step(const std::string& text) const { reporter.Step(text); }
    void Warning(const std::string& text) const { reporter.Warning(text); }
};

}  // namespace velkarin
