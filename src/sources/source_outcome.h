#pragma once
// What one content source did in a run, for the material summary and for the body assembly.
#include <string>

namespace velkarin {

struct SourceOutcome {
    enum class Kind {
        NotAsked,  // not ticked, no keyword: nothing was asked
        Written,   // the work file (or the embed) holds `items` entries (maybe 0) from this run; `reason`
                   // may note partial errors beside them
        Failed,    // the service gave nothing usable; `reason` says why
    };
    Kind kind = Kind::NotAsked;
    int items = 0;
    std::string reason;
    // Today's sources: a failure leaves the block out of this run's article, while the earlier
    // work file stays on disk. The classic sources let the driver read the earlier file.
    bool leaveOut = false;

    static SourceOutcome NotAsked(std::string why) { return {Kind::NotAsked, 0, std::move(why), true}; }
    static SourceOutcome Written(int items) { return {Kind::Written, items, {}, false}; }
    static SourceOutcome Failed(std::string why, bool leaveOut) { return {Kind::Failed, 0, std::move(why), leaveOut}; }
};

}  // namespace velkarin
