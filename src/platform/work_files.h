#pragma once
// The names of the files the program keeps in the application folder, in one place: each is
// written by one module and read by another (or by the user), so both sides take the name from
// here. Names are matched without regard to case (AppFolder::File).

namespace velkarin::work_files {

// The service settings (TOML), and the lock a run holds on the folder while it works.
inline constexpr char kServiceSettings[] = "velkarin.toml";
inline constexpr char kLock[] = "velkarin.lock";
// Settings records: the window's saved settings, and the blog list of the loop run.
inline constexpr char kSettings[] = "wp.csv";
inline constexpr char kBlogList[] = "wploop.csv";
// The category list of a blog, one name a line.
inline constexpr char kCategoryList[] = "catelist.txt";
// The post log of the XML-RPC publisher (last exchange, password left out); the Amazon source
// keeps its answer here as well.
inline constexpr char kPostLog[] = "xxx.txt";
// The feed's and the Rakuten source's answer as fetched.
inline constexpr char kTemp[] = "temp.txt";
// The blog search: the address and answer, the hits as CSV, the digest for the body.
inline constexpr char kBlogSearchAnswer[] = "yxxx.txt";
inline constexpr char kBlogSearchHits[] = "yahoos.csv";
inline constexpr char kBlogSearchDigest[] = "yahooblog.txt";
// The product blocks for the body.
inline constexpr char kRakutenBlock[] = "rakuten.txt";
inline constexpr char kAmazonBlock[] = "amazon.txt";
// Markup the browser publishers search: a page's blog or category selector, the JUGEM entry page.
inline constexpr char kSiteMarkup[] = "Site.txt";
inline constexpr char kJugemEntryMarkup[] = "bbb.txt";
// The post history (SQLite), one row per publish attempt; the window and velkarin-cli history read it.
inline constexpr char kPostHistory[] = "history.sqlite3";
// The folder of the loops' reports: per loop loop-YYYYMMDD-HHMMSS.json and .csv (how each record
// ended) and .run.json (the run's values and material, for posting its failed records again).
inline constexpr char kReportFolder[] = "reports";
inline constexpr char kLoopReportPrefix[] = "loop-";

}  // namespace velkarin::work_files
