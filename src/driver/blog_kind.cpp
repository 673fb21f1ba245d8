#include "driver/blog_kind.h"

#include "net/http_request.h"

namespace velkarin {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

BlogKind GetBlogKind(const std::string& blogUrl, const Settings& settings) {
    auto contains = [&](const std::string& s) { return !s.empty() && blogUrl.find(s) != std::string::npos; };
    const std::string path = PathOf(blogUrl);
    if (contains("/wp-json") || contains("rest_route=")) return BlogKind::WordPressRest;
    if (EndsWith(path, "/atom") || EndsWith(path, "/atom/entry")) return BlogKind::HatenaBlog;
    if (path.find("/atompub/") != std::string::npos) return BlogKind::LivedoorBlog;
    if (EndsWith(path, "xmlrpc.php") || EndsWith(path, "/rpc")) return BlogKind::WordPress;
    if (contains(settings.driver.fc2_domain)) return BlogKind::Fc2;
    if (contains(settings.driver.dtiblog_domain)) return BlogKind::DtiBlog;
    if (contains("seesaa")) return BlogKind::Seesaa;
    if (contains("jugem")) return BlogKind::Jugem;
    return BlogKind::WordPress;
}

const char* BlogKindName(BlogKind kind) {
    switch (kind) {
        case BlogKind::Fc2: return "FC2";
        case BlogKind::DtiBlog: return "DTI blog";
        case BlogKind::Seesaa: return "Seesaa";
        case BlogKind::Jugem: return "JUGEM";
        case BlogKind::WordPress: return "WordPress (XML-RPC)";
        case BlogKind::WordPressRest: return "WordPress (REST API)";
        case BlogKind::HatenaBlog: return "Hatena Blog (AtomPub)";
        case BlogKind::LivedoorBlog: return "livedoor Blog (AtomPub)";
    }
    return "?";
}

}  // namespace velkarin
