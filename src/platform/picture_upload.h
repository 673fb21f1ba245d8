#pragma once
// What every protocol layer's media upload takes. It lives here, not with the pictures' checks and
// metadata (pictures/), because the registry row's upload function names it and the protocol
// layers need neither of those.
#include <string>

namespace velkarin {

// One picture as a blog's media upload takes it.
struct PictureUpload {
    std::string fileName;   // UTF-8, with an extension that fits its type
    std::string mediaType;  // "image/jpeg", ...
    std::string bytes;
};

}  // namespace velkarin
