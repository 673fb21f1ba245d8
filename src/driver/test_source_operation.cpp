#include "driver/test_source_operation.h"

#include <cstdint>

#include "sources/today_sources.h"

namespace velkarin {

namespace {

// Common enough to find something on every service, and a keyword every service accepts (Rakuten
// wants two half-width characters a word at least).
constexpr char kTestKeyword[] = "テスト";
constexpr int16_t kTestCount = 3;

}  // namespace

TestSourceResult TestSourceOperation::Run(const RunContext& ctx, const TestSourceInput& input) {
    switch (input.service) {
        case SourceService::Rakuten: return {GetRakutenOpenApiItems(ctx, kTestKeyword, kTestCount, true, "")};
        case SourceService::Amazon:
            // The token of other credentials must not stand in for the ones tested.
            ForgetAmazonTokens();
            return {GetAmazonCreatorsItems(ctx, kTestKeyword, kTestCount, true, "")};
        case SourceService::YouTube: return {GetYouTubeDataApiEmbed(ctx, kTestKeyword).outcome};
        case SourceService::BlogSearch: return {GetHatenaBookmarks(ctx, kTestKeyword, kTestCount)};
    }
    return {};
}

std::string TestSourceText(const TestSourceResult& result) {
    if (result.outcome.kind == SourceOutcome::Kind::Written)
        return std::to_string(result.outcome.items) + " 件見つかりました";
    return result.outcome.reason;
}

}  // namespace velkarin
