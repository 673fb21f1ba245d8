#pragma once
// An article's life after posting: replacing or removing, on every blog the history shows it
// went to, the post it created there.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/article_input.h"
#include "driver/blog_kind.h"
#include "driver/post_history.h"
#include "platform/context.h"

namespace velkarin {

// Which articles to change and how to log in to their blogs.
struct ArticleSelection {
    std::string title;  // the title the history shows the article under
    std::string url;    // only the article on this blog, when not empty
    std::string login;  // only the articles posted under this login; the login for rows without one
    // A password given for the run (VELKARIN_PASSWORD, --password-file): for the one blog of a run
    // that has one, else for the blogs wploop.csv has no record of.
    bool passwordGiven = false;
    std::string password;
};

// One article as the history knows it now: its newest row, and how it was first made.
struct ArticleTarget {
    HistoryEntry row;
    const BlogService* kind = nullptr;  // the row of the article's blog
    bool draft = false;                 // created as a draft and so to stay one
};

// The articles the history shows under `selection.title` (newest row per article: an article
// renamed by an update is found under its new title, one deleted is not found), oldest first.
std::vector<ArticleTarget> FindArticleTargets(const RunContext& ctx, const ArticleSelection& selection);

// The articles of the given history rows (each row stands for the article it belongs to), as they
// are now; articles already deleted are left out.
std::vector<ArticleTarget> ArticleTargetsOfRows(const RunContext& ctx, const std::vector<std::int64_t>& rowIds);

// What happened on one blog.
struct BlogChange {
    enum Result { Done, Skipped, Failed };
    Result result = Done;
    std::string blogUrl;
    std::string kindName;
    std::string detail;  // why it was skipped or failed; the article's address or ID when done
};

// The lines a front end shows, one per blog: "更新しました: URL（…）", "スキップ: …", "失敗: …".
std::vector<std::string> BlogChangeLines(const std::vector<BlogChange>& changes, bool deleting);

// True when no blog failed.
bool AllWent(const std::vector<BlogChange>& changes);

// The articles of the history's rows `rowIds` when any are given, else those of `selection`.
// Throws VelkarinError when there is none: nothing is changed then.
std::vector<ArticleTarget> ChosenArticles(const RunContext& ctx, const ArticleSelection& selection,
                                          const std::vector<std::int64_t>& rowIds);

// The new article: its title, body text (CR LF), category (empty: keep the blog's) and the
// material it asks for, assembled as a post would be.
// Replaces the article on every blog found. Blogs that cannot take a change are listed as skipped
// before anything is gathered; the rest go on when one fails. Each blog's outcome goes into the
// history ("updated" or "failed"). Throws VelkarinError when the history shows no such article.
std::vector<BlogChange> UpdateEverywhere(const RunContext& ctx, const ArticleSelection& selection,
                                         const ArticleInput& article);

// Removes the article from every blog found, in the same way ("deleted" rows).
std::vector<BlogChange> DeleteEverywhere(const RunContext& ctx, const ArticleSelection& selection);

// The same for articles already found; `logins` gives the password and login as above (its title
// and address are not used). An empty `article.title` keeps each article's title.
std::vector<BlogChange> UpdateArticles(const RunContext& ctx, const std::vector<ArticleTarget>& targets,
                                       const ArticleSelection& logins, const ArticleInput& article);
std::vector<BlogChange> DeleteArticles(const RunContext& ctx, const std::vector<ArticleTarget>& targets,
                                       const ArticleSelection& logins);

}  // namespace velkarin
