#pragma once
// Changing and removing an entry an AtomPub blog created, at the member address it gave for it.
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/published.h"
#include "platform/publisher_args.h"

namespace velkarin {

// What an entry the blog holds says of itself, as far as a replacement must keep it.
struct AtomEntryState {
    std::vector<std::string> categories;
    bool draft = false;
    bool scheduled = false;  // hatenablog:scheduled yes
    std::string updated;
    std::string alternate;  // the article's address
};

AtomEntryState ReadAtomEntryState(const std::string& entryXml);

// Replaces the whole entry at `editAddress` (GET for what stays, then PUT): the new title and body,
// the category of `args` (else the categories it had), and its draft or scheduled state as it was.
// `serviceName` names the blog in messages.
Published UpdateAtomPubEntry(const RunContext& ctx, const std::string& serviceName, const std::string& editAddress,
                             const PublisherArgs& args);

// Removes the entry at `editAddress` (DELETE).
void DeleteAtomPubEntry(const RunContext& ctx, const std::string& serviceName, const std::string& editAddress,
                        const PublisherArgs& args);

}  // namespace velkarin
