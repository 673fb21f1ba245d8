#pragma once
// 接続テスト of the settings window: one request to a material service with the settings as the
// window holds them, its answer said in a line. Run in a scratch session (driver/run_session.h),
// so the application folder's work files are left alone.
#include <string>

#include "platform/context.h"
#include "sources/source_outcome.h"

namespace velkarin {

// The services a connection test asks.
enum class SourceService { Rakuten, Amazon, YouTube, BlogSearch };

struct TestSourceInput {
    SourceService service = SourceService::Rakuten;
};

struct TestSourceResult {
    SourceOutcome outcome;
};

struct TestSourceOperation {
    using Input = TestSourceInput;
    using Result = TestSourceResult;
    static Result Run(const RunContext& ctx, const Input& input);
};

// What the test found, in a line: "3 件見つかりました", else why nothing.
std::string TestSourceText(const TestSourceResult& result);

}  // namespace velkarin
