#pragma once
// An article's life after posting: replacing or removing, on every blog the history shows it
// went to, the post it created there.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/article_input.h"
#include "driver/blog_kind.h"
#include "driver/post_history.h"
#include "platform/context.h"

namespace velkarin {

// Which articles to change and how to log in to their blogs.
struct ArticleSelection {
    std::string title;  // the title the history shows the article under (may be empty with postId or address)
    std::string url;    // only the article on this blog, when not empty
    std::string login;  // only the articles posted under this login; the login for rows without one
    // One article among several of a title: the blog's ID of it (on the blog `url` names), or its
    // address as the history keeps it (the public one or, for AtomPub, the edit address).
    std::string postId;
    std::string address;
    // Every article found, even several on one blog.
    bool all = false;
    // A password given for the run (VELKARIN_PASSWORD, --password-file, the window's field). It goes
    // only to the blog `url` names, or, when `url` is empty, to the one blog a run reaches; every
    // other blog's password comes from wploop.csv or the keyring as a post's does.
    bool passwordGiven = false;
    std::string password;
};

// One article as the history knows it now: its newest row, and how it was first made.
struct ArticleTarget {
    HistoryEntry row;
    const BlogService* kind = nullptr;  // the row of the article's blog
    bool draft = false;                 // created as a draft and so to stay one
    std::int64_t firstTime = 0;         // when it was first posted
};

// Several articles the history shows under one title on one blog, with none of them chosen: a
// correction then changes nothing. Each article as the history knows it, oldest first.
struct AmbiguousArticles {
    std::string title;
    std::vector<ArticleTarget> matches;
};

// The lines that tell the articles apart: "time⇥ID⇥address", one per article, after a line saying
// how to choose.
std::vector<std::string> AmbiguityLines(const AmbiguousArticles& ambiguous);

// The articles the history shows under `selection.title` (newest row per article: an article
// renamed by an update is found under its new title, one deleted is not found), narrowed by its
// url, login, postId and address, oldest first.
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
    bool gone = false;   // a deletion that found the article no longer on the blog
};

// The lines a front end shows, one per blog: "更新しました: URL（…）", "スキップ: …", "失敗: …".
std::vector<std::string> BlogChangeLines(const std::vector<BlogChange>& changes, bool deleting);

// True when no blog failed.
bool AllWent(const std::vector<BlogChange>& changes);

// The articles of the history's rows `rowIds` when any are given, else those of `selection`.
// Throws VelkarinError when there is none: nothing is changed then. When the selection names several
// articles on one blog and neither `all`, `postId` nor `address` picks among them, `ambiguous` gets
// them and nothing is returned.
std::vector<ArticleTarget> ChosenArticles(const RunContext& ctx, const ArticleSelection& selection,
                                          const std::vector<std::int64_t>& rowIds,
                                          std::optional<AmbiguousArticles>& ambiguous);

// Replaces the articles found with the new one: its title (empty: each keeps its own), body text
// (CR LF), category (empty: keep the blog's) and the material it asks for, assembled as a post
// would be, its local pictures (relative ones looked for in `pictureFolder`, else the application
// folder) sent to each blog's media first. `logins` gives the login and password as above (its
// title and address are not used). Blogs that cannot take a change are listed as skipped, and those
// without a password as failed, before anything is gathered; the rest go on when one fails. Each
// blog's outcome goes into the history ("updated" or "failed").
std::vector<BlogChange> UpdateArticles(const RunContext& ctx, const std::vector<ArticleTarget>& targets,
                                       const ArticleSelection& logins, const ArticleInput& article,
                                       const std::filesystem::path& pictureFolder = {});
// Removes the articles found, in the same way ("deleted" rows). An article the blog no longer has
// counts as deleted, and its row says so: later corrections no longer look for it.
std::vector<BlogChange> DeleteArticles(const RunContext& ctx, const std::vector<ArticleTarget>& targets,
                                       const ArticleSelection& logins);

}  // namespace velkarin
