/*
 * Words the outcome of each material source for the user and tells whether a ticked shop came up
 * empty. Entry writes one source, MaterialSummaryLines sets the sources in a fixed order, and
 * MaterialSummary joins those lines into one. The feed gate cuts across them: when it is shut,
 * blog search and the shops are reported as left out even if they returned items.
 */
#include "driver/material_summary.h"

namespace velkarin {

namespace {

// `gated` says whether the source depends on the feed gate, `gate` whether that is open. Three
// items behind a shut gate with no reason read "3 件（RSS を取得できないため記事には入れません）".
std::string Entry(const char* name, const SourceOutcome& o, bool gated, bool gate) {
    std::string text = std::string(name) + " ";
    switch (o.kind) {
        case SourceOutcome::Kind::NotAsked: return text + "なし（" + o.reason + "）";
        case SourceOutcome::Kind::Written:
            text += std::to_string(o.items) + " 件";
            if (gated && !gate)
                return text + "（" + (o.reason.empty() ? "" : o.reason + "。") +
                       "RSS を取得できないため記事には入れません）";
            // A source that got items may note what else it heard (partial errors beside them).
            return o.reason.empty() ? text : text + "（" + o.reason + "）";
        case SourceOutcome::Kind::Failed:
            text += "なし（" + o.reason;
            // The shut gate is tested first, since it keeps out the earlier result too; that
            // result is announced only with the gate open and leaveOut unset.
            if (gated && !gate)
                text += "。RSS を取得できないため記事には入れません";
            else if (gated && !o.leaveOut)
                text += "。前回の結果を使います";
            return text + "）";
    }
    return text;
}

}  // namespace

std::vector<std::string> MaterialSummaryLines(const Gathered& g) {
    return {Entry("動画", g.video, false, g.gate),
            std::string("RSS ") + (g.gate ? "取得" : "取得できません（ブログ検索と商品は記事に入りません）"),
            Entry("ブログ検索", g.digest, true, g.gate), Entry("楽天", g.rakuten, true, g.gate),
            Entry("Amazon", g.amazon, true, g.gate)};
}

std::string MaterialSummary(const Gathered& g) {
    std::string text = "素材: ";
    const std::vector<std::string> lines = MaterialSummaryLines(g);
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? " / " : "") + lines[i];
    return text;
}

bool TickedSourceGaveNothing(const Gathered& g, const MaterialRequest& m) {
    // Items fetched behind a shut gate count as nothing, because they do not reach the article.
    auto gaveNothing = [&](const SourceOutcome& o) {
        return !g.gate || o.kind != SourceOutcome::Kind::Written || o.items == 0;
    };
    return (m.rakuten && gaveNothing(g.rakuten)) || (m.amazon && gaveNothing(g.amazon));
}

}  // namespace velkarin
