#pragma once
// What every operation of a run works with: the application folder, the service settings, the
// cancel token and the place where progress is reported.
#include <string>

#include "platform/app_folder.h"
#include "platform/cancel.h"
#include "platform/settings.h"

namespace velkarin {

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
    // At the end of a posting run: what material the article got from each source, or why none.
    virtual void Summary(const std::string& /*text*/) {}
};

struct RunContext {
    const AppFolder& folder;
    const Settings& settings;
    const CancelToken& cancel;
    Reporter& reporter;

    void Step(const std::string& text) const { reporter.Step(text); }
    void Warning(const std::string& text) const { reporter.Warning(text); }
};

}  // namespace velkarin
