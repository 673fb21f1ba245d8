/*
 * Carries an article's local pictures from the first check to the blog's own copies.
 * CheckLocalPictures lists them, RequirePictureUploads turns down a blog that cannot take them,
 * PictureLines describes them for a dry run, and UploadPictures sends them and rewrites the body.
 * Checking and uploading both resolve each src with LocalPicturePath and tell pictures apart by
 * the resulting path, so a file used twice is handled once.
 */
#include "driver/pictures.h"

#include <map>

#include "platform/error.h"

namespace velkarin {

namespace fs = std::filesystem;

namespace {

std::string TypeName(const std::string& mediaType) {
    if (mediaType == "image/jpeg") return "JPEG";
    if (mediaType == "image/png") return "PNG";
    if (mediaType == "image/gif") return "GIF";
    if (mediaType == "image/webp") return "WebP";
    return mediaType;
}

// "12,345"
std::string WithThousands(std::uintmax_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits is left: for 12345 that is before index
        // 2, with 3 to go. The test i > 0 keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

std::vector<LocalPicture> CheckLocalPictures(const RunContext& ctx, const std::string& html, const fs::path& folder) {
    std::vector<LocalPicture> pictures;
    for (const ImgSource& src : FindImgSources(html)) {
        const fs::path path = LocalPicturePath(src.value, folder);
        // An empty path marks a src that is not a local picture; it stays out of the list.
        if (path.empty()) continue;
        bool seen = false;
        for (const LocalPicture& p : pictures) seen = seen || p.file.path == path;
        if (seen) continue;
        // `written` keeps the spelling of the first src that named the file, which later messages
        // show.
        pictures.push_back({src.value, CheckPictureFile(path, src.value, ctx.settings.images.max_bytes)});
    }
    return pictures;
}

UploadMediaFunction PictureUploaderOf(const BlogService& kind) {
    // The capability flag decides: a row with an upload function but mediaUpload off still gives
    // null.
    return kind.can.mediaUpload ? kind.uploadMedia : nullptr;
}

void RequirePictureUploads(const BlogService& kind, const std::string& blogUrl,
                           const std::vector<LocalPicture>& pictures, const std::string& where) {
    if (pictures.empty() || PictureUploaderOf(kind)) return;
    std::string names;
    for (const LocalPicture& p : pictures) names += (names.empty() ? "「" : "、「") + p.written + "」";
    throw VelkarinError((where.empty() ? std::string() : where + ": ") + "ブログ「" + blogUrl + "」（" +
                            kind.displayName + "）は画像をアップロードできないため、ローカルの画像 " + names +
                            " を載せられません。画像を外すか、ブログに上げた画像のアドレスを書いてください。"
                            "どのブログにも投稿していません。",
                        "picture");
}

std::vector<std::string> PictureLines(const RunContext& ctx, const std::vector<LocalPicture>& pictures) {
    std::vector<std::string> lines;
    for (const LocalPicture& p : pictures) {
        std::string line = "画像: " + p.written +
                           (p.written == p.file.path.string() ? std::string() : "（" + p.file.path.string() + "）") +
                           " " + WithThousands(p.file.size) + " バイト、" + TypeName(p.file.mediaType) + "、";
        if (!ctx.settings.images.strip_location) {
            line += "位置情報は取り除きません（[images] strip_location = false）";
        } else {
            // "None found" only for a file read to its end: one that cannot be is refused when sent.
            try {
                // Counts the keys in the bytes with nothing stripped (false), so the number is
                // what the file holds now, before sending removes it.
                const std::size_t found = LocationKeys(PictureBytesToSend(p.file, false)).size();
                line += found ? "位置情報などを取り除いて送ります（" + std::to_string(found) + " 項目）"
                              : "位置情報を取り除いて送ります（見つかった位置情報はありません）";
            } catch (const VelkarinError& e) {
                // An unreadable picture becomes a line of its own instead of ending the dry run,
                // so the pictures after it are still listed.
                line += std::string("位置情報があるかどうか確認できませんでした。このままでは送れません（") + e.what() +
                        "）";
            }
        }
        lines.push_back(line);
    }
    return lines;
}

void UploadPictures(const RunContext& ctx, const BlogService& kind, PublisherArgs& args, const fs::path& folder,
                    std::vector<std::string>& uploaded) {
    std::vector<ImgSource> local;
    std::vector<std::string> addresses;
    std::map<fs::path, std::string> addressOf;
    for (const ImgSource& src : FindImgSources(args.body)) {
        const fs::path path = LocalPicturePath(src.value, folder);
        if (path.empty()) continue;
        auto known = addressOf.find(path);
        if (known == addressOf.end()) {
            const UploadMediaFunction upload = PictureUploaderOf(kind);
            // With no uploader and a non-empty list this call always throws, so `upload` is not
            // null below. The file's type and size can stay blank because the message uses only
            // the written src.
            if (!upload) RequirePictureUploads(kind, args.blogUrl, {{src.value, PictureFile{path, {}, 0}}});
            ctx.cancel.ThrowIfCancelled();
            // Checked again: the file may have changed since the run started.
            const PictureFile file = CheckPictureFile(path, src.value, ctx.settings.images.max_bytes);
            PictureUpload picture{UploadFileName(file.FileName(), file.mediaType), file.mediaType,
                                  PictureBytesToSend(file, ctx.settings.images.strip_location)};
            known = addressOf.emplace(path, upload(ctx, args, picture)).first;
            // Recorded before the next picture is tried, so the caller's list already has it if
            // that one throws.
            uploaded.push_back(known->second);
        }
        // The two lists grow in step, one entry per <img>, repeats included: a.png, b.png, a.png
        // makes two uploads but three pairs, the third reusing the first address.
        local.push_back(src);
        addresses.push_back(known->second);
    }
    // The body is rewritten once, after the last upload; a failure or cancel in the loop leaves
    // the sources in it unreplaced.
    if (!local.empty()) args.body = WithImgSources(args.body, local, addresses);
}

}  // namespace velkarin
