#pragma once
// A picture into a blog's media through XML-RPC (metaWeblog.newMediaObject).
#include <string>

#include "platform/context.h"
#include "platform/picture_upload.h"
#include "platform/publisher_args.h"

namespace velkarin {

// The request: blog ID (empty, as for newPost), login, password and a struct of name, type and
// the bytes as base64.
std::string BuildNewMediaObjectRequest(const std::string& loginId, const std::string& password,
                                       const PictureUpload& picture);

// The url member of the answer's struct: the address of the file on the blog; empty when absent.
std::string NewMediaObjectUrl(const std::string& responseText);

// Sends the picture; returns its address on the blog. Throws VelkarinError (a fault quoted) otherwise.
std::string UploadPictureByXmlRpc(const RunContext& ctx, const PublisherArgs& args, const PictureUpload& picture);

}  // namespace velkarin
