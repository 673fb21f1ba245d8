// Browser publishers that are not built yet end the run with a clear message.
#include "browser/publishers.h"
#include "platform/error.h"

namespace velkarin {

void PostToFc2(const RunContext&, PublisherArgs&) {
    throw VelkarinError("FC2 への投稿はこの版ではまだ使えません。", "publisher");
}

}  // namespace velkarin
