// Sources whose services are not wired in yet: they contribute nothing to a run.
#include "sources/sources.h"

namespace velkarin {

std::string GetYouTubeEmbed(const RunContext&, const std::string&) { return {}; }

}  // namespace velkarin
