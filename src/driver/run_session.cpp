#include "driver/run_session.h"

#include <exception>

#include "driver/post_run.h"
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

private:
    Reporter& inner_;
    std::vector<std::string>& warnings_;
};

}  // namespace

RunEnd RunSession(const std::filesystem::path& appDir, const CancelToken& cancel, Reporter& reporter,
                  const std::function<void(const RunContext&)>& work) {
    RunEnd end;
    KeepingWarnings keeping(reporter, end.warnings);
    try {
        AppFolder folder(appDir);
        AppFolderLock lock(folder);
        const Settings settings = LoadSettings(folder.File(work_files::kServiceSettings));
        // What the settings could not give as asked (an unknown key, no keyring), and a secret
        // others can read, are said whatever the run does.
        for (const std::string& warning : settings.warnings) keeping.Warning(warning);
        for (const std::string& warning : ExposedSecretFileWarnings(folder)) keeping.Warning(warning);
        end.settingsWarnings = end.warnings;
        const RunContext ctx{folder, settings, cancel, keeping};
        work(ctx);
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
    return end;
}

void PostRun(const RunContext& ctx, const WindowValues& w, PostOptions options, PostResult& result) {
    if (!options.material) options.material = std::make_shared<std::optional<Gathered>>();
    result.material = options.material;
    options.posted = [&result, told = std::move(options.posted)](const Published& p) {
        result.published.push_back(p);
        if (told) told(p);
    };
    options.skipped = [&result, told = std::move(options.skipped)](const Article& a, const HistoryEntry& earlier) {
        result.skipped.push_back({a.record, a.args.articleTitle, a.args.blogUrl, earlier.time});
        if (told) told(a, earlier);
    };
    if (options.dryRun) {
        options.dryRun = [&result, told = std::move(options.dryRun)](const Article& a) {
            result.preview.push_back(a);
            told(a);
        };
    }
    try {
        PostArticle(ctx, w, options);
    } catch (const LoopStopped& e) {
        result.stoppedAt = e.record();
        throw;
    }
}

}  // namespace velkarin
