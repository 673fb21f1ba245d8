#pragma once
// Pictures for the blogs that speak AtomPub: livedoor Blog's own image collection, and Hatena
// Fotolife for Hatena Blog (its AtomPub takes no pictures of its own).
#include <string>

#include "platform/context.h"
#include "platform/picture_upload.h"
#include "platform/publisher_args.h"

namespace velkarin {

// livedoor Blog: …/atompub/{blog}/image beside the blog's article collection.
std::string LivedoorImageCollection(const std::string& blogAddress);

// The src of the <content> of an Atom entry; empty when there is none or it is no http(s) address.
std::string ContentSource(const std::string& entryXml);

// POST of the raw bytes to the image collection with Basic authentication (livedoor ID and API
// key); returns the answer entry's content/@src.
std::string UploadPictureToLivedoor(const RunContext& ctx, const PublisherArgs& args, const PictureUpload& picture);

// The Atom 0.3 entry Hatena Fotolife takes: the title and the bytes as base64 content.
std::string BuildFotolifeEntry(const PictureUpload& picture);

// The hatena:imageurl of Hatena Fotolife's answer; empty when there is none or it is no address.
std::string FotolifeImageUrl(const std::string& entryXml);

// POST of the entry to [images] hatena_fotolife_address with WSSE (Hatena ID and API key);
// returns the picture's hatena:imageurl.
std::string UploadPictureToHatenaFotolife(const RunContext& ctx, const PublisherArgs& args,
                                          const PictureUpload& picture);

}  // namespace velkarin
