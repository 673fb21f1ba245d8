#pragma once
// A picture into a WordPress blog's media library through the REST API.
#include <string>

#include "platform/context.h"
#include "platform/picture_upload.h"
#include "platform/publisher_args.h"

namespace velkarin {

// The Content-Disposition of an upload: "attachment", the name as a quoted filename (WordPress
// reads only that one, in UTF-8 as sent) and as an RFC 5987 filename* for every other reader.
std::string AttachmentDisposition(const std::string& fileName);

// The source_url of the upload's answer. Throws VelkarinError: WordPress's own reason for an error
// status, and for a success whose answer is no media item with an address, a sentence saying so.
std::string ReadMediaAnswer(long status, const std::string& answerText, const std::string& host,
                            const std::string& fileName);

// POST {root}wp/v2/media with the raw bytes; returns the answer's source_url, the address of the
// file on the blog. Throws VelkarinError with WordPress's own reason otherwise.
std::string UploadPictureByWordPressRest(const RunContext& ctx, const PublisherArgs& args,
                                         const PictureUpload& picture);

}  // namespace velkarin
