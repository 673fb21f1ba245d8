#pragma once
// Shared test helpers: a fresh application folder, a run context on it, a reporter that records.
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"

namespace velkarin::test {

class RecordingReporter : public Reporter {
public:
    void Step(const std::string& text) override { steps.push_back(text); }
    void Record(int index, int count, const std::string& blogUrl) override {
        records.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + blogUrl);
    }
    void Summary(const std::string& text) override { summaries.push_back(text); }
    std::vector<std::string> steps;
    std::vector<std::string> records;
    std::vector<std::string> summaries;
};

// A temporary application folder, removed with the object. Its settings have every pause at 0 and
// short timeouts.
// A clock that says what it is told: runs that depend on now are tried at a fixed time.
class FixedClock : public Clock {
public:
    explicit FixedClock(std::int64_t now) : now_(now) {}
    std::int64_t Now() const override { return now_; }
    void Set(std::int64_t now) { now_ = now; }

private:
    std::int64_t now_;
};

// The process's time zone set for the life of the object, then put back: a time sent in the
// machine's zone instead of UTC shows under a zone far from UTC.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) {
            had_ = true;
            old_ = tz;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

class TempAppFolder {
public:
    TempAppFolder();
    ~TempAppFolder();
    TempAppFolder(const TempAppFolder&) = delete;
    TempAppFolder& operator=(const TempAppFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    AppFolder& Folder() { return *folder_; }
    Settings settings;
    CancelToken cancel;
    RecordingReporter reporter;
    // The clock the context reads: the machine's unless a test sets one.
    const Clock* clock = &SystemClock();
    RunContext Context() { return RunContext{*folder_, settings, cancel, reporter, *clock}; }

    // Writes raw bytes / UTF-8 text as CP932 lines with CR LF.
    void WriteBytes(const std::string& name, const std::string& bytes) const;
    void WriteLines(const std::string& name, const std::vector<std::string>& utf8Lines) const;
    std::string ReadBytes(const std::string& name) const;
    std::vector<std::string> ReadLines(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path path_;
    std::unique_ptr<AppFolder> folder_;
};

// Runs a command line, returns its exit code; stdout and stderr are captured. The command gets an
// environment built for it: PATH, HOME, TMPDIR and the locale (LANG, LC_*) of this process, then
// `extraEnv` ("NAME=value"; "NAME=" sets it empty). Nothing else is inherited, so a variable set in
// the developer's shell cannot change a test. A command still running after kCommandDeadline is
// killed with its process group and the test fails saying so.
struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
inline constexpr std::chrono::seconds kCommandDeadline{120};
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// "NAME=value" as this process has it ("NAME=" when unset): for a command that needs one variable
// of the test's own environment (the private D-Bus session of the keyring tests).
std::string Inherited(const char* name);

// A command started without waiting for it (to signal it while it runs), in a process group of its
// own. Whatever of it is still running when the object goes (an ASSERT returned, an exception flew)
// is killed with its group and reaped.
class StartedCommand {
public:
    StartedCommand() = default;
    ~StartedCommand();
    StartedCommand(StartedCommand&& other) noexcept;
    StartedCommand& operator=(StartedCommand&& other) noexcept;
    StartedCommand(const StartedCommand&) = delete;
    StartedCommand& operator=(const StartedCommand&) = delete;

    pid_t pid = -1;
    std::filesystem::path outFile, errFile;
    bool reaped = false;
};
StartedCommand StartCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
// Waits for the command to end, up to `limit`; exitCode -1 when it did not (it is then killed with
// its process group).
CommandResult FinishCommand(StartedCommand& command, std::chrono::milliseconds limit);

// Sets (or, with nullopt, unsets) a variable of this process and puts back what was there before
// when the object goes.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A loopback address that refuses every connection for as long as the object lives: a port this
// object holds bound without listening, so no other test can take it and connect() gets
// ECONNREFUSED. (Port 1 will not do for a browser: Chromium refuses it itself as ERR_UNSAFE_PORT.)
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Points every outside service of the settings at a closed loopback port, so a run's sources and
// lookups fail at once and nothing leaves this machine.
void SendServicesNowhere(Settings& s);

// Writes settings text (velkarin.toml) into the folder.
void WriteSettingsFile(const TempAppFolder& folder, const Settings& s);

}  // namespace velkarin::test
