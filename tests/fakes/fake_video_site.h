#pragma once
// A stand-in of the video site: a home page with the search form "searchForm"/"search_query", a
// result page with links (video links carry "/watch?"), and video pages with the embed form
// "embedForm"/"embed_code". A search for kNoResults finds nothing.
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakeVideoSite : public FakeServer {
public:
    static constexpr const char* kNoResults = "見つからない言葉";

    FakeVideoSite();
    ~FakeVideoSite() override { Stop(); }

    // The home page address, Japanese locale, as [sources] youtube_home names it.
    std::string HomeUrl() const;
    // The embed code the video page of `videoId` offers.
    static std::string EmbedCode(const std::string& videoId);

    // The search words received, decoded.
    std::vector<std::string> Searches() const;

private:
    mutable std::mutex stateMutex_;
    std::vector<std::string> searches_;
};

}  // namespace velkarin::test
