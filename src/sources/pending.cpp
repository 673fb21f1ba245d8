// Sources whose services are not wired in yet: they contribute nothing to a run.
#include "sources/sources.h"

namespace velkarin {

bool GetRss(const RunContext&, const std::string&) { return false; }
void GetYahooBlogs(const RunContext&, const std::string&, int16_t) {}
void GetRakutenItems(const RunContext&, const std::string&, int16_t, bool, const std::string&) {}
void GetAmazonItems(const RunContext&, const std::string&, bool, const std::string&) {}

}  // namespace velkarin
