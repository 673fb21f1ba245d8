#include "driver/blog_kind.h"

namespace velkarin {

BlogKind GetBlogKind(const std::string& blogUrl, const Settings& settings) {
    auto contains = [&](const std::string& s) { return !s.empty() && blogUrl.find(s) != std::string::npos; };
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
    }
    return "?";
}

}  // namespace velkarin
