#pragma once
// A helper program started in a process group of its own, so that it and everything it starts
// (chromedriver and the Chromium processes under it) can be ended together by the group's id.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velkarin {

class ProcessGroup {
public:
    ProcessGroup() = default;
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    // Starts `program` (no shell) with standard output and error going to `logFile`. Returns
    // false with `error` set when it cannot be started. The program gets this program's
    // environment without the VELKARIN_* variables (they hold the blog password and the services'
    // secrets), and with `env` ("NAME=value") set on top.
    bool Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& logFile,
               std::string& error, const std::vector<std::string>& env = {});
    // True while the leader has not exited (reaps it when it has).
    bool Running();
    // Ends every process of the group: TERM, a short grace, then KILL; reaps the leader. Bounded.
    void End();

    pid_t Id() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = true;
};

// Processes of the group that are alive (not counting ones that have exited and wait to be reaped).
int LiveProcessesInGroup(pid_t pgid);

// Every process group this program has started, in order (for checks that none is left behind).
std::vector<pid_t> StartedProcessGroups();

// ---- what starting a helper program needs ----

// True when the file exists and may be run.
bool IsExecutable(const std::string& path);

// Debian's /usr/bin/chromium is a shell wrapper that adds flags of its own; the binary behind it
// takes exactly the flags given. Any other setting is returned as it is.
std::string ResolveChromium(const std::string& setting);

// A loopback TCP port that was free a moment ago (0 when none could be found).
int FreeLoopbackPort();

// The last `maxLines` non-empty lines of a log file joined by " / ", for a message.
std::string LastLines(const std::string& file, std::size_t maxLines);

// The environment a helper program is given: `base` ("NAME=value" entries) without the
// VELKARIN_* variables, then `overrides` replacing or adding entries.
std::vector<std::string> HelperEnvironment(char** base, const std::vector<std::string>& overrides);

// The contents of a /proc file, or as much of it as could be read: empty when it cannot be opened
// (another user's process) and cut short when reading fails (the process went while it was read).
std::string ProcFileContents(const std::string& path);

// Ends (SIGKILL) this user's processes whose command line or environment names `folder`: the
// browser of a run that was killed before it could end it. Returns how many were ended.
int EndProcessesUsing(const std::string& folder);

// True when a window could be shown (an X or Wayland display is set).
bool DisplayExists();

}  // namespace velkarin
