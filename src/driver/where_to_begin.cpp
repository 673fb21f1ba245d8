/*
 * Builds a setup hint for a run that gathered no usable material while the feed address still
 * equals its default, naming the old service choices that bear on it.
 */
#include "driver/where_to_begin.h"

#include <algorithm>
#include <string_view>

namespace velkarin {

namespace {

// A Written outcome with zero items does not count as material.
bool Got(const SourceOutcome& o) { return o.kind == SourceOutcome::Kind::Written && o.items > 0; }

// The feed address the first-run file is written with: a placeholder no user's feed ever is.
std::string FirstRunFeedAddress() {
    for (const SettingKey& k : SettingKeys()) {
        if (k.section == "driver" && k.key == "feed_address")
            return std::string(std::get<std::string_view>(k.defaultValue));
    }
    return {};
}

}  // namespace

std::optional<std::string> WhereToBegin(const Settings& s, const Gathered& g, const MaterialRequest& m) {
    // The digest, Rakuten and Amazon count only with the gate set: 3 Rakuten items without it, and
    // no video, still read as nothing gathered.
    const bool gotMaterial = Got(g.video) || (g.gate && (Got(g.digest) || Got(g.rakuten) || Got(g.amazon)));
    if (gotMaterial || s.driver.feed_address != FirstRunFeedAddress()) return std::nullopt;
    // True whenever this point is reached, so each later cause can begin with its separator.
    std::string causes = "RSS のアドレス（[driver] feed_address）が初期値の仮のアドレスのまま";
    if (!m.videoKeyword.empty() && s.sources.youtube_api == YouTubeApi::Browser && !Got(g.video))
        causes += "、YouTube が動画ページを探す従来の方法のまま";
    if (s.sources.blog_search == BlogSearch::Yahoo) causes += "、ブログ検索が終了した Yahoo! ブログ検索のまま";
    if (m.rakuten && s.sources.rakuten_api == RakutenApi::Classic) causes += "、楽天が終了した従来の API のまま";
    if (m.amazon && s.sources.amazon_api == AmazonApi::Classic) causes += "、Amazon が終了した従来の API のまま";
    return "素材を集められませんでした: " + causes +
           "です。ウィンドウの ファイル → 設定… で今日のサービスとキーを設定してください（コマンドラインでは "
           "velkarin.toml と velkarin-cli secret で）。";
}

}  // namespace velkarin
