#include "driver/run_session.h"

#include <stdlib.h>

#include <exception>
#include <system_error>

#include "driver/post_history.h"
#include "keyring/keyring.h"
#include "platform/app_folder.h"
#include "platform/error.h"
#include "platform/failure.h"
#include "platform/secrets.h"
#include "platform/settings.h"
#include "platform/work_files.h"

namespace velkarin {

namespace {

// Passes everything on to the front end's reporter and keeps the warnings for the run's end: a
// status line that showed one is overwritten at once.
class KeepingWarnings : public Reporter {
public:
    KeepingWarnings(Reporter& inner, std::vector<std::string>& warnings) : inner_(inner), warnings_(warnings) {}
    void Step(const std::string& text) override { inner_.Step(text); }
    void Warning(const std::string& text) override {
        warnings_.push_back(text);
        inner_.Warning(text);
    }
    void Record(int index, int count, const std::string& blogUrl) override { inner_.Record(index, count, blogUrl); }
    void Summary(const std::string& text) override { inner_.Summary(text); }
    void Progress(const LoopProgress& progress) override { inner_.Progress(progress); }
    bool Confirm(const std::string& question) override { return inner_.Confirm(question); }
    bool MayUnlockKeyring() const override { return inner_.MayUnlockKeyring(); }

private:
    Reporter& inner_;
    std::vector<std::string>& warnings_;
};

// Ends a run with what its work threw; nothing escapes.
void EndWith(RunEnd& end, const std::function<void()>& run) {
    try {
        run();
        end.ok = true;
    } catch (const Cancelled& e) {
        end.cancelled = true;
        end.message = e.what();
    } catch (const std::exception& e) {
        // A library's own English words are put behind a Japanese sentence.
        end.message = InPlainJapanese(e.what());
    } catch (...) {
        end.message = "予期しないエラーで処理が止まりました。";
    }
}

// A folder of its own for a run that must leave the application folder's work files alone.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkarin-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw VelkarinError("一時フォルダを作れません: " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

RunEnd RunSession(const std::filesystem::path& appDir, const CancelToken& cancel, Reporter& reporter,
                  const std::function<void(const RunContext&)>& work, const Clock& clock) {
    RunEnd end;
    KeepingWarnings keeping(reporter, end.warnings);
    EndWith(end, [&] {
        AppFolder folder(appDir);
        AppFolderLock lock(folder);
        const Settings settings = LoadSettings(folder.File(work_files::kServiceSettings));
        // What the settings could not give as asked (an unknown key, no keyring), and a secret
        // others can read, are said whatever the run does.
        for (const std::string& warning : settings.warnings) keeping.Warning(warning);
        for (const std::string& warning : ExposedSecretFileWarnings(folder)) keeping.Warning(warning);
        end.settingsWarnings = end.warnings;
        // A blog's categories are looked up once in a run; REST IDs are kept in the history for later runs.
        HistoryCategoryMemory categoryMemory(folder);
        CategoryCache categories(&categoryMemory);
        const RunContext ctx{folder, settings, cancel, keeping, clock, &categories};
        work(ctx);
    });
    return end;
}

RunEnd ScratchSession(const Settings& settings, const CancelToken& cancel, Reporter& reporter,
                      const std::function<void(const RunContext&)>& work, const Clock& clock) {
    RunEnd end;
    KeepingWarnings keeping(reporter, end.warnings);
    EndWith(end, [&] {
        ScratchFolder scratch;
        AppFolder folder(scratch.Path());
        CategoryCache categories;
        const RunContext ctx{folder, settings, cancel, keeping, clock, &categories};
        work(ctx);
    });
    return end;
}

}  // namespace velkarin
