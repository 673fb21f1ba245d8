#pragma once
// A run that gathers nothing because the settings still hold the first-run feed address and the
// services that have ended: the one thing a new user needs to hear is where to set today's ones.
#include <optional>
#include <string>

#include "driver/article_input.h"
#include "driver/post_run.h"
#include "platform/settings.h"

namespace velkarin {

// The hint for such a run, naming what is still a placeholder or an ended service and pointing at
// ファイル → 設定… (and, for the command line, velkarin.toml and velkarin-cli secret); nothing when the
// run got material or the settings were changed from the first-run ones.
std::optional<std::string> WhereToBegin(const Settings& s, const Gathered& g, const MaterialRequest& material);

}  // namespace velkarin
