#pragma once
// Local pictures of an article: found and checked before anything is gathered or sent, refused
// for blogs that take no uploads, and sent to each blog's own media with their place removed,
// the article's <img src> then pointing at the blog's copy.
#include <filesystem>
#include <string>
#include <vector>

#include "driver/blog_kind.h"
#include "pictures/picture_file.h"
#include "platform/blog_service.h"
#include "platform/context.h"
#include "platform/publisher_args.h"

namespace velkarin {

// One local picture of a body: the src as written, and the file it names, checked.
struct LocalPicture {
    std::string written;
    PictureFile file;
};

// The local pictures of an HTML text, each file once, in order of first appearance, relative
// paths resolved against `folder`. Throws VelkarinError naming the first file that fails the
// checks (missing, not a file, larger than [images] max_bytes, no JPEG/PNG/GIF/WebP).
std::vector<LocalPicture> CheckLocalPictures(const RunContext& ctx, const std::string& html,
                                             const std::filesystem::path& folder);

// How a blog kind puts a picture into its own media, as its row says; null for a kind that cannot.
UploadMediaFunction PictureUploaderOf(const BlogService& kind);

// Throws VelkarinError naming the blog and 画像 when the blog kind takes no uploads and the
// article has local pictures. `where` says which article ("wploop.csv の 2 件目") or is empty.
void RequirePictureUploads(const BlogService& kind, const std::string& blogUrl,
                           const std::vector<LocalPicture>& pictures, const std::string& where = {});

// One line per picture for a dry run: the file, its size, and whether its location is removed.
std::vector<std::string> PictureLines(const RunContext& ctx, const std::vector<LocalPicture>& pictures);

// Sends every local picture of the body to the blog (each file once) and points its <img src> at
// the blog's copy. The addresses the blog gave are added to `uploaded` as they come, so that a
// failure part way still tells which copies the blog holds. Nothing is sent when the body has no
// local picture.
void UploadPictures(const RunContext& ctx, const BlogService& kind, PublisherArgs& args,
                    const std::filesystem::path& folder, std::vector<std::string>& uploaded);

}  // namespace velkarin
