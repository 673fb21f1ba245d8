// The registry's rows of the blogs published through their own pages in a real browser. They can
// neither draft, schedule, update, delete nor upload pictures, and learn nothing of the article.
#include "browser/publishers.h"

namespace velkarin {

namespace {

bool Holds(const std::string& blogUrl, const std::string& part) {
    return !part.empty() && blogUrl.find(part) != std::string::npos;
}

constexpr BlogCapabilities kBrowserCan{.throughBrowser = true};

}  // namespace

std::vector<BlogService> BrowserServices() {
    return {
        {"fc2", "FC2", [](const std::string& url, const Settings& s) { return Holds(url, s.driver.fc2_domain); },
         PostToFc2, kBrowserCan},
        {"dtiblog", "DTI blog",
         [](const std::string& url, const Settings& s) { return Holds(url, s.driver.dtiblog_domain); }, PostToDtiBlog,
         kBrowserCan},
        {"seesaa", "Seesaa", [](const std::string& url, const Settings&) { return Holds(url, "seesaa"); }, PostToSeesaa,
         kBrowserCan},
        {"jugem", "JUGEM", [](const std::string& url, const Settings&) { return Holds(url, "jugem"); }, PostToJugem,
         kBrowserCan},
    };
}

}  // namespace velkarin
