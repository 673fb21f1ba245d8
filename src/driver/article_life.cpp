#include "driver/article_life.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "driver/blog_capabilities.h"
#include "driver/material_summary.h"
#include "driver/pictures.h"
#include "driver/post_run.h"
#include "keyring/keyring.h"
#include "net/url.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/settings_records.h"
#include "platform/time_text.h"
#include "platform/work_files.h"

namespace velkarin {

namespace {

// What the history's rows of one article share: the blog, and the blog's name for the article. An
// article whose blog gave no name is told apart by its title alone.
std::string ArticleKey(const HistoryEntry& row) {
    if (!row.postId.empty()) return row.blogUrl + "\n#" + row.postId;
    if (!row.editAddress.empty()) return row.blogUrl + "\n@" + row.editAddress;
    return row.blogUrl + "\nT" + row.title;
}

bool MadeOrChanged(const std::string& outcome) {
    return outcome == kOutcomePosted || outcome == kOutcomeDraft || outcome == kOutcomeScheduled ||
           outcome == kOutcomeUpdated || outcome == kOutcomeDeleted;
}

struct Login {
    std::string loginId;
    std::string password;
    std::string missing;  // why there is none
};

// The login for one article. The run's password serves only `passwordBlog`; every blog's password
// otherwise comes as a post's does: the record of wploop.csv with the article's blog address and
// login, and the keyring when that leaves it empty.
Login LoginFor(const ArticleTarget& target, const ArticleSelection& selection, const std::string& passwordBlog,
               const std::vector<SettingsRecord>& records, BlogPasswords& passwords) {
    const std::string wantedLogin = !target.row.loginId.empty() ? target.row.loginId : selection.login;
    const SettingsRecord* match = nullptr;
    for (const SettingsRecord& r : records) {
        if (r.blogUrl == target.row.blogUrl && (wantedLogin.empty() || r.loginId == wantedLogin)) {
            match = &r;
            break;
        }
    }
    Login login;
    login.loginId = !wantedLogin.empty() ? wantedLogin : match ? match->loginId : std::string();
    if (login.loginId.empty()) {
        login.missing = "ログイン ID が分かりません（--login で指定してください）。";
        return login;
    }
    const bool givenHere = selection.passwordGiven && target.row.blogUrl == passwordBlog;
    const std::string given = givenHere ? selection.password : match ? match->password : std::string();
    try {
        login.password = passwords.For(given, target.row.blogUrl, login.loginId);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        login.missing = e.what();
        return login;
    }
    if (login.password.empty()) {
        login.missing =
            selection.passwordGiven && !givenHere
                ? "パスワードがありません（VELKARIN_PASSWORD、--password-file、画面のパスワード欄のパスワードは、"
                  "URL で指定したブログだけに使います。ほかのブログのパスワードは wploop.csv の同じアドレスと"
                  "ログイン ID の行か、キーリングに置いてください）。"
                : "パスワードがありません（1 つのブログなら VELKARIN_PASSWORD か --password-file で、ほかは "
                  "wploop.csv に同じアドレスとログイン ID の行を置くか、キーリングに入れてください）。";
    }
    return login;
}

std::vector<SettingsRecord> BlogListRecords(const RunContext& ctx) {
    const auto listPath = ctx.folder.File(work_files::kBlogList);
    std::error_code ec;
    if (!std::filesystem::exists(listPath, ec)) return {};
    return ReadSettingsRecords(listPath);
}

std::string DoneDetail(const HistoryEntry& row, const Published& published) {
    const std::string address = !published.address.empty() ? published.address : row.address;
    if (IsWebAddress(address)) return address;
    if (!row.postId.empty()) return "記事 ID: " + row.postId;
    return {};
}

// The change itself, on one blog, through the functions of its row.
using Change = Published (*)(const RunContext&, const ArticleTarget&, const PublisherArgs&);

ArticleRef RefOf(const ArticleTarget& t) { return ArticleRef{t.row.postId, t.row.editAddress, t.draft}; }

Published UpdateOne(const RunContext& ctx, const ArticleTarget& t, const PublisherArgs& args) {
    if (!t.kind->update) throw VelkarinError(CannotDoMessage(*t.kind, t.row.blogUrl, Capability::Update), "capability");
    return t.kind->update(ctx, args, RefOf(t));
}

Published DeleteOne(const RunContext& ctx, const ArticleTarget& t, const PublisherArgs& args) {
    if (!t.kind->remove) throw VelkarinError(CannotDoMessage(*t.kind, t.row.blogUrl, Capability::Delete), "capability");
    t.kind->remove(ctx, args, RefOf(t));
    return {};
}

// What the blog needs to find the article: the post ID, or the AtomPub member's address.
bool KnowsTheArticle(const ArticleTarget& t) { return !t.row.postId.empty() || !t.row.editAddress.empty(); }

// What a change takes besides its own arguments: the local pictures of an update's body, checked
// before anything is gathered, and where relative ones are found.
struct ChangePictures {
    std::vector<LocalPicture> pictures;
    std::filesystem::path folder;
};

template <class MakeArgs>
std::vector<BlogChange> ChangeArticles(const RunContext& ctx, const std::vector<ArticleTarget>& targets,
                                       const ArticleSelection& selection, Capability capability, const char* outcome,
                                       Change change, const ChangePictures& pictures, MakeArgs&& makeArgs) {
    const std::vector<SettingsRecord> records = BlogListRecords(ctx);
    std::vector<BlogChange> changes(targets.size());
    std::vector<Login> logins(targets.size());
    // Everything that can be told without the network is told first: the skipped blogs are known
    // before any material is gathered or any blog is asked.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const ArticleTarget& t = targets[i];
        BlogChange& c = changes[i];
        c.blogUrl = t.row.blogUrl;
        c.kindName = t.kind->displayName;
        if (!CanDo(*t.kind, capability)) {
            c.result = BlogChange::Skipped;
            c.detail = CannotDoMessage(*t.kind, t.row.blogUrl, capability);
        } else if (!KnowsTheArticle(t)) {
            c.result = BlogChange::Skipped;
            c.detail = "投稿したときにブログが記事の ID も編集用アドレスも知らせなかったため、記事を特定できません。";
        } else {
            try {
                RequirePictureUploads(*t.kind, t.row.blogUrl, pictures.pictures);
            } catch (const VelkarinError& e) {
                c.result = BlogChange::Failed;
                c.detail = e.what();
            }
        }
    }
    // The run's password belongs to one blog: the one named, else the only one this run reaches. A
    // password typed for one blog must never be sent to another that shares the title.
    std::string passwordBlog = selection.url;
    if (passwordBlog.empty()) {
        for (const BlogChange& c : changes) {
            if (c.result != BlogChange::Done) continue;
            if (passwordBlog.empty()) {
                passwordBlog = c.blogUrl;
            } else if (passwordBlog != c.blogUrl) {
                passwordBlog.clear();
                break;
            }
        }
    }
    BlogPasswords passwords(ctx);
    bool anyToDo = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (changes[i].result != BlogChange::Done) continue;
        logins[i] = LoginFor(targets[i], selection, passwordBlog, records, passwords);
        if (!logins[i].missing.empty()) {
            changes[i].result = BlogChange::Failed;
            changes[i].detail = logins[i].missing;
        } else {
            anyToDo = true;
        }
    }
    if (!anyToDo) return changes;
    auto argsFor = makeArgs();  // gathers the material once, when there is something to send
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (changes[i].result != BlogChange::Done) continue;
        const ArticleTarget& t = targets[i];
        ctx.cancel.ThrowIfCancelled();
        ctx.reporter.Record(static_cast<int>(i + 1), static_cast<int>(targets.size()), t.row.blogUrl);
        PublisherArgs args = argsFor(t);
        args.loginId = logins[i].loginId;
        args.password = logins[i].password;
        args.blogUrl = t.row.blogUrl;
        PrepareForPublisher(ctx, args);
        HistoryEntry entry;
        entry.blogUrl = t.row.blogUrl;
        entry.blogKind = t.kind->key;
        entry.title = args.articleTitle;
        entry.loginId = args.loginId;
        entry.postId = t.row.postId;
        entry.editAddress = t.row.editAddress;
        entry.address = t.row.address;
        entry.scheduledTime = t.row.scheduledTime;
        // A server that echoes the request gives the credentials back, perhaps encoded.
        SecretMask mask;
        mask.AddBasic(args.loginId, args.password);
        for (const std::string& secret : SecretValues(ctx.settings)) mask.Add(secret);
        try {
            // Each blog gets its own copy of the pictures, before the article that shows them.
            if (!pictures.pictures.empty()) UploadPictures(ctx, *t.kind, args, pictures.folder, entry.media);
            const Published published = change(ctx, t, args);
            if (!published.address.empty()) entry.address = published.address;
            entry.outcome = outcome;
            changes[i].detail = DoneDetail(t.row, published);
        } catch (const Cancelled& e) {
            entry.outcome = kOutcomeCancelled;
            entry.error = e.what();
            RecordAttempt(ctx, entry, mask);
            throw;
        } catch (const VelkarinError& e) {
            entry.error = e.what();
            // Removed on the blog already (by hand, in its own editor): what a deletion wants is so.
            // Recorded as deleted, so that the next correction of the title does not look for it.
            if (e.failure() == Failure::ArticleGone && capability == Capability::Delete) {
                entry.outcome = kOutcomeDeleted;
                changes[i].gone = true;
                changes[i].detail = mask.Apply(e.what());
            } else {
                entry.outcome = kOutcomeFailed;
                changes[i].result = BlogChange::Failed;
                changes[i].detail = mask.Apply(e.what());
            }
        } catch (const std::exception& e) {
            entry.outcome = kOutcomeFailed;
            entry.error = e.what();
            changes[i].result = BlogChange::Failed;
            changes[i].detail = mask.Apply(e.what());
        }
        RecordAttempt(ctx, entry, mask);
    }
    return changes;
}

}  // namespace

namespace {

// Every article the history knows, each with its newest row, how it was made and the rows that are
// its own, in the order the articles were first posted.
struct KnownArticle {
    HistoryEntry newest;
    std::int64_t firstTime = 0;
    bool draft = false;
    std::size_t order = 0;
    std::vector<std::int64_t> rowIds;
};

std::vector<KnownArticle> KnownArticles(const RunContext& ctx) {
    std::vector<HistoryEntry> rows;
    if (auto history = PostHistory::OpenForReading(ctx.folder.File(work_files::kPostHistory))) {
        rows = history->Newest(0);
    }
    std::map<std::string, KnownArticle> articles;
    std::size_t order = 0;
    // Oldest first, so that each article ends with its newest row and keeps how it was made.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!MadeOrChanged(row->outcome)) continue;
        auto [it, made] = articles.try_emplace(ArticleKey(*row));
        if (made) {
            it->second.draft = row->outcome == kOutcomeDraft;
            it->second.firstTime = row->time;
            it->second.order = order++;
        }
        it->second.newest = *row;
        it->second.rowIds.push_back(row->id);
    }
    std::vector<KnownArticle> known;
    for (auto& [key, a] : articles) known.push_back(std::move(a));
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    return known;
}

ArticleTarget TargetOf(const RunContext& ctx, const KnownArticle& a) {
    return ArticleTarget{a.newest, &GetBlogKind(a.newest.blogUrl, ctx.settings), a.draft, a.firstTime};
}

}  // namespace

std::vector<ArticleTarget> FindArticleTargets(const RunContext& ctx, const ArticleSelection& selection) {
    std::vector<ArticleTarget> targets;
    for (const KnownArticle& a : KnownArticles(ctx)) {
        const HistoryEntry& row = a.newest;
        if (row.outcome == kOutcomeDeleted) continue;
        if (!selection.title.empty() && row.title != selection.title) continue;
        if (!selection.url.empty() && row.blogUrl != selection.url) continue;
        if (!selection.postId.empty() && row.postId != selection.postId) continue;
        if (!selection.address.empty() && row.address != selection.address && row.editAddress != selection.address)
            continue;
        if (!selection.login.empty() && !row.loginId.empty() && row.loginId != selection.login) continue;
        targets.push_back(TargetOf(ctx, a));
    }
    return targets;
}

std::vector<ArticleTarget> ArticleTargetsOfRows(const RunContext& ctx, const std::vector<std::int64_t>& rowIds) {
    std::vector<ArticleTarget> targets;
    for (const KnownArticle& a : KnownArticles(ctx)) {
        if (a.newest.outcome == kOutcomeDeleted) continue;
        const bool chosen = std::any_of(rowIds.begin(), rowIds.end(), [&](std::int64_t id) {
            return std::find(a.rowIds.begin(), a.rowIds.end(), id) != a.rowIds.end();
        });
        if (chosen) targets.push_back(TargetOf(ctx, a));
    }
    return targets;
}

std::vector<std::string> BlogChangeLines(const std::vector<BlogChange>& changes, bool deleting) {
    std::vector<std::string> lines;
    for (const BlogChange& c : changes) {
        switch (c.result) {
            case BlogChange::Done:
                if (c.gone) {
                    lines.push_back("削除済みでした: " + c.blogUrl + ": " + c.detail);
                    break;
                }
                lines.push_back(std::string(deleting ? "削除しました: " : "更新しました: ") + c.blogUrl +
                                (c.detail.empty() || deleting ? std::string() : "（" + c.detail + "）"));
                break;
            case BlogChange::Skipped: lines.push_back("スキップ: " + c.blogUrl + ": " + c.detail); break;
            case BlogChange::Failed: lines.push_back("失敗: " + c.blogUrl + ": " + c.detail); break;
        }
    }
    return lines;
}

bool AllWent(const std::vector<BlogChange>& changes) {
    for (const BlogChange& c : changes) {
        if (c.result == BlogChange::Failed) return false;
    }
    return true;
}

std::vector<std::string> AmbiguityLines(const AmbiguousArticles& ambiguous) {
    std::vector<std::string> lines;
    std::vector<std::string> blogs;
    for (const ArticleTarget& t : ambiguous.matches) {
        if (std::find(blogs.begin(), blogs.end(), t.row.blogUrl) == blogs.end()) blogs.push_back(t.row.blogUrl);
    }
    std::string where;
    for (const std::string& b : blogs) where += (where.empty() ? "" : "、") + b;
    lines.push_back("「" + ambiguous.title + "」の記事が同じブログ（" + where +
                    "）に複数あります。何も変えていません。--id（--url と一緒に）か --address で 1 つを選ぶか、"
                    "すべてなら --all を付けてください:");
    for (const ArticleTarget& t : ambiguous.matches) {
        const std::string& address = !t.row.address.empty() ? t.row.address : t.row.editAddress;
        lines.push_back(LocalTimeText(t.firstTime) + "\t" + t.row.postId + "\t" + address);
    }
    return lines;
}

std::vector<BlogChange> UpdateArticles(const RunContext& ctx, const std::vector<ArticleTarget>& targets,
                                       const ArticleSelection& logins, const ArticleInput& article,
                                       const std::filesystem::path& pictureFolder) {
    ChangePictures pictures;
    pictures.folder = pictureFolder.empty() ? ctx.folder.Root() : pictureFolder;
    // A picture that cannot be sent stops the update before anything is gathered or sent.
    try {
        pictures.pictures = CheckLocalPictures(ctx, article.body, pictures.folder);
    } catch (const VelkarinError& e) {
        throw VelkarinError(std::string(e.what()) + "記事は更新していません。", e.step());
    }
    return ChangeArticles(ctx, targets, logins, Capability::Update, kOutcomeUpdated, UpdateOne, pictures, [&] {
        const Gathered g = GatherContent(ctx, article.material);
        ctx.reporter.Summary(MaterialSummary(g));
        const std::string body = AssembleArticleBody(ctx, article.body, g, article.material);
        return [&article, body](const ArticleTarget& t) {
            PublisherArgs args;
            args.blogTitle = article.blogTitle;
            // An update that names no title keeps each article's own.
            args.articleTitle = article.title.empty() ? t.row.title : article.title;
            args.category = article.category;
            args.body = body;
            return args;
        };
    });
}

std::vector<BlogChange> DeleteArticles(const RunContext& ctx, const std::vector<ArticleTarget>& targets,
                                       const ArticleSelection& logins) {
    return ChangeArticles(ctx, targets, logins, Capability::Delete, kOutcomeDeleted, DeleteOne, ChangePictures{}, [&] {
        return [](const ArticleTarget& t) {
            PublisherArgs args;
            args.articleTitle = t.row.title;
            return args;
        };
    });
}

std::vector<ArticleTarget> ChosenArticles(const RunContext& ctx, const ArticleSelection& selection,
                                          const std::vector<std::int64_t>& rowIds,
                                          std::optional<AmbiguousArticles>& ambiguous) {
    ambiguous.reset();
    if (!rowIds.empty()) {
        std::vector<ArticleTarget> targets = ArticleTargetsOfRows(ctx, rowIds);
        if (targets.empty()) throw VelkarinError("選んだ行の記事は削除済みです。何も変えていません。", "history");
        return targets;
    }
    std::vector<ArticleTarget> targets = FindArticleTargets(ctx, selection);
    if (targets.empty()) {
        std::string which = selection.title.empty() ? std::string("その") : "「" + selection.title + "」を投稿した";
        std::string narrowed;
        for (const std::string& part :
             {selection.url, selection.postId.empty() ? std::string() : "ID " + selection.postId, selection.address}) {
            if (!part.empty()) narrowed += (narrowed.empty() ? "" : "、") + part;
        }
        throw VelkarinError(which + "記事が投稿履歴にありません" +
                                (narrowed.empty() ? std::string() : "（" + narrowed + "）") + "。何も変えていません。",
                            "history");
    }
    if (selection.all || !selection.postId.empty() || !selection.address.empty()) return targets;
    // One title may name several articles on one blog (a diary's daily title): changing them all
    // would overwrite what was never meant, so the user picks.
    std::map<std::string, int> perBlog;
    for (const ArticleTarget& t : targets) ++perBlog[t.row.blogUrl];
    AmbiguousArticles found{selection.title, {}};
    for (const ArticleTarget& t : targets) {
        if (perBlog[t.row.blogUrl] > 1) found.matches.push_back(t);
    }
    if (!found.matches.empty()) {
        ambiguous = std::move(found);
        return {};
    }
    return targets;
}

}  // namespace velkarin
