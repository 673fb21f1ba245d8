// Browser publishers that are not built yet end the run with a clear message.
#include "browser/publishers.h"
#include "platform/error.h"

namespace velkarin {

namespace {
[[noreturn]] void NotYet(const char* service) {
    throw VelkarinError(std::string(service) + " への投稿はこの版ではまだ使えません。", "publisher");
}
}  // namespace

void PostToJugem(const RunContext&, PublisherArgs&) { NotYet("JUGEM"); }
void PostToSeesaa(const RunContext&, PublisherArgs&) { NotYet("Seesaa"); }
void PostToDtiBlog(const RunContext&, PublisherArgs&) { NotYet("DTI blog"); }

}  // namespace velkarin
