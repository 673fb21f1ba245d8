#pragma once
// Local pictures of an article: the <img src> of a body that name files on this machine, the checks
// a file passes before anything is sent, and its bytes with the place it was taken removed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velkarin {

// The src attribute of one <img> of a body: where its value (with its quotes, if any) sits in the
// text, and the value with its character references decoded.
struct ImgSource {
    std::size_t begin = 0;  // byte offset of the value, its opening quote included
    std::size_t length = 0;
    std::string value;
};

// Every <img src> of an HTML text, in order. Tags are found the way a browser reads them: names
// in any case, values in double, single or no quotes; markup inside comments is not a tag.
std::vector<ImgSource> FindImgSources(std::string_view html);

// The file a src names when it names one on this machine: a file: URL (percent-encoded or not),
// an absolute path, or a path relative to `baseFolder`. Empty for an address with any other
// scheme (http, https, data, ...), a scheme-relative "//host/..." and an empty value.
std::filesystem::path LocalPicturePath(const std::string& src, const std::filesystem::path& baseFolder);

// The text with the src values at the given places replaced by `addresses` (one each, same
// order), written in double quotes and escaped for an attribute.
std::string WithImgSources(std::string_view html, const std::vector<ImgSource>& sources,
                           const std::vector<std::string>& addresses);

// "image/jpeg", "image/png", "image/gif" or "image/webp" by the file's first bytes, whatever its
// name says; empty for anything else.
std::string PictureMediaType(std::string_view leadingBytes);

// A local picture that passed the checks.
struct PictureFile {
    std::filesystem::path path;
    std::string mediaType;
    std::uintmax_t size = 0;
    // The name the blog gets: the file's own name.
    std::string FileName() const { return path.filename().string(); }
};

// The file name a blog gets for a picture: its own, with the extension of its type added when its
// name has none that fits (blogs decide what a file is by that extension).
std::string UploadFileName(const std::string& fileName, const std::string& mediaType);

// Checks that the file exists, is a regular file, holds at most `maxBytes` and is a JPEG, PNG,
// GIF or WebP by its content. Throws VelkarinError naming the file (as the article wrote it in
// `written`) otherwise.
PictureFile CheckPictureFile(const std::filesystem::path& path, const std::string& written, std::int64_t maxBytes);

// The file's bytes as they are sent: with `stripLocation`, without the place the photo was taken
// (GPS and other location fields of Exif, XMP and IPTC) and without the camera owner's name and
// the serial numbers, the picture itself not re-encoded and its orientation kept. Throws
// VelkarinError naming the file when it cannot be read or its metadata cannot be rewritten.
std::string PictureBytesToSend(const PictureFile& picture, bool stripLocation);

// The location and owner metadata keys the bytes carry ("Exif.GPSInfo.GPSLatitude", ...): what
// PictureBytesToSend removes. Throws VelkarinError when the bytes are no picture exiv2 reads.
std::vector<std::string> LocationKeys(const std::string& bytes);

// The same bytes without those keys; the bytes unchanged when they carry none, or when the format
// (GIF) keeps no such metadata that can be rewritten. Throws VelkarinError on a broken picture.
std::string WithoutLocation(const std::string& bytes);

}  // namespace velkarin
