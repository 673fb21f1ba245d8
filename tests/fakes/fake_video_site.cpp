/*
 * Serves small fixed HTML pages that let a client walk from the home page's search form to a
 * result page and on to a video page with its embed code. The search words are the one thing
 * recorded: the result handler stores them under stateMutex_, and Searches reads them back under
 * the same lock. The constructor registers the pages before it starts the server.
 */
#include "fakes/fake_video_site.h"
#include "platform/text.h"

namespace velkarin::test {

namespace {

std::string Page(const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Video</title></head>\n<body>\n" + body +
           "\n</body></html>\n";
}

}  // namespace

FakeVideoSite::FakeVideoSite() {
    auto& http = Http();
    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("<a href=\"/feed/trending\">急上昇</a>\n"
                             "<form name=\"searchForm\" action=\"/results\" method=\"get\">\n"
                             "  <input type=\"text\" name=\"search_query\"> <button type=\"submit\">検索</button>\n"
                             "</form>"),
                        "text/html; charset=utf-8");
    });
    http.Get("/results", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string query = req.get_param_value("search_query");
        {
            // Recorded before the page is chosen, so a search that finds nothing is listed too.
            std::lock_guard<std::mutex> lock(stateMutex_);
            searches_.push_back(query);
        }
        if (query == kNoResults) {
            res.set_content(Page("<p>検索結果はありません。</p>"), "text/html; charset=utf-8");
            return;
        }
        // Links that are not videos come first, and the second video link has no title attribute,
        // so its name stands only in the link's text.
        res.set_content(
            Page("<a href=\"/\">ホーム</a>\n"
                 "<a href=\"/channel/UC0001\" title=\"チャンネル\">チャンネル</a>\n"
                 "<div class=\"result\"><a href=\"/watch?v=first01\" title=\"最初の動画\">最初の動画</a></div>\n"
                 "<div class=\"result\"><a href=\"/watch?v=second2\">次の動画</a></div>"),
            "text/html; charset=utf-8");
    });
    http.Get("/watch", [](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.get_param_value("v");
        // The embed code holds quotes and angle brackets; unescaped, its first quote would end the
        // value attribute.
        res.set_content(Page("<h1>動画 " + id +
                             "</h1>\n<form name=\"embedForm\">\n  <input type=\"text\" name=\"embed_code\" value=\"" +
                             EscapeMarkup(EmbedCode(id)) + "\">\n</form>"),
                        "text/html; charset=utf-8");
    });
    Start();
}

std::string FakeVideoSite::HomeUrl() const { return BaseFor("www.youtube.com") + "/?gl=JP&hl=ja"; }

std::string FakeVideoSite::EmbedCode(const std::string& videoId) {
    return "<iframe width=\"560\" height=\"315\" src=\"https://www.youtube.com/embed/" + videoId +
           "\" frameborder=\"0\" allowfullscreen></iframe>";
}

std::vector<std::string> FakeVideoSite::Searches() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return searches_;
}

}  // namespace velkarin::test
