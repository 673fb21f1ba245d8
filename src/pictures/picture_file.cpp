/*
 * Takes the pictures of an article from their img tags to the bytes to send, and puts new
 * addresses back into the HTML. FindImgSources records where each src value stands, and
 * WithImgSources replaces those same ranges, so both need the identical text. LocalPicturePath
 * turns a src into a file path, and CheckPictureFile tests that file and notes its size and media
 * type. PictureBytesToSend reads it again later and compares the type with the noted one. Media
 * types come from the content, not from the file name.
 */
#include "pictures/picture_file.h"

#include <cctype>
#include <fstream>
#include <system_error>

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace velkarin {

namespace fs = std::filesystem;

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The scheme of an address ("file", "http"), empty when the text starts with none.
std::string SchemeOf(std::string_view text) {
    // A scheme is a letter, then letters, digits, '+', '-' or '.', up to a colon. In "img/a:b.jpg"
    // the slash comes before the colon, so there is no scheme and the text can be a path.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return {};
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            std::string scheme;
            for (std::size_t k = 0; k < i; ++k) scheme.push_back(AsciiLower(text[k]));
            return scheme;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

// "「写真.jpg」（/home/u/写真.jpg）", or once when the article wrote the whole path.
std::string Named(const fs::path& path, const std::string& written) {
    const std::string full = path.string();
    return "「" + written + "」" + (written == full ? std::string() : "（" + full + "）");
}

}  // namespace

// Scans tag by tag and reads the attributes of each img. For <img src="a.jpg"> it records begin 9,
// length 7 and the value a.jpg; the range takes in the quotes, the value does not.
std::vector<ImgSource> FindImgSources(std::string_view html) {
    std::vector<ImgSource> found;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        // An img inside a comment is not a picture of the article. A comment that never closes
        // hides the rest of the text.
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        // The character after "img" must end the tag name, so <imgx> is passed over. The length
        // test comes first to keep html[i + 4] in range.
        if (!StartsWithNoCase(html.substr(i + 1), "img") || i + 4 >= html.size() ||
            !(IsSpace(html[i + 4]) || html[i + 4] == '/' || html[i + 4] == '>')) {
            ++i;
            continue;
        }
        std::size_t p = i + 4;
        bool haveSrc = false;
        while (p < html.size() && html[p] != '>') {
            if (IsSpace(html[p]) || html[p] == '/') {
                ++p;
                continue;
            }
            const std::size_t nameStart = p;
            while (p < html.size() && !IsSpace(html[p]) && html[p] != '/' && html[p] != '>' && html[p] != '=') ++p;
            std::string name;
            for (std::size_t k = nameStart; k < p; ++k) name.push_back(AsciiLower(html[k]));
            std::size_t q = p;
            while (q < html.size() && IsSpace(html[q])) ++q;
            // p still stands at the end of the name, so the loop goes on with the next attribute.
            if (q >= html.size() || html[q] != '=') continue;  // an attribute without a value
            ++q;
            while (q < html.size() && IsSpace(html[q])) ++q;
            if (q >= html.size()) {
                p = q;
                break;
            }
            std::size_t valueBegin = q, valueEnd;
            std::string_view raw;
            if (html[q] == '"' || html[q] == '\'') {
                const std::size_t close = html.find(html[q], q + 1);
                // An unclosed quote swallows the rest of the text: this src is not recorded and
                // the outer search ends.
                if (close == std::string_view::npos) {
                    p = html.size();
                    break;
                }
                raw = html.substr(q + 1, close - q - 1);
                valueEnd = close + 1;
            } else {
                // An unquoted value ends only at a blank or '>', so the slash in src=img/a.jpg
                // belongs to it.
                std::size_t e = q;
                while (e < html.size() && !IsSpace(html[e]) && html[e] != '>') ++e;
                raw = html.substr(q, e - q);
                valueEnd = e;
            }
            // The first src counts, as in a browser.
            if (name == "src" && !haveSrc) {
                // The value has its entities decoded, a&amp;b.jpg becoming a&b.jpg, while begin
                // and length count bytes of the undecoded HTML.
                found.push_back({valueBegin, valueEnd - valueBegin, DecodeHtmlEntities(raw)});
                haveSrc = true;
            }
            p = valueEnd;
        }
        i = p;
    }
    return found;
}

// An empty path means that src names no local file. With the base folder /home/u, "img/../a.jpg"
// gives /home/u/a.jpg.
fs::path LocalPicturePath(const std::string& src, const fs::path& baseFolder) {
    std::size_t b = 0, e = src.size();
    while (b < e && IsSpace(src[b])) ++b;
    while (e > b && IsSpace(src[e - 1])) --e;
    const std::string value = src.substr(b, e - b);
    // Text that starts with "//" is a web address without its scheme, not an absolute path.
    if (value.empty() || value.compare(0, 2, "//") == 0) return {};
    const std::string scheme = SchemeOf(value);
    if (scheme.empty()) {
        // Without a scheme the text is taken as a file name as written: '%', '?' and '#' keep no
        // special meaning.
        const fs::path path(value);
        return (path.is_absolute() ? path : baseFolder / path).lexically_normal();
    }
    if (scheme != "file") return {};
    std::string rest = value.substr(5);
    // The query and fragment are cut before decoding, so an encoded "%23" can still become a '#'
    // in the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.compare(0, 2, "//") == 0) {
        // file://host/path: only this machine's own files.
        const std::size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && AsciiUpper(host) != "LOCALHOST") return {};
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    const fs::path path(PercentDecoded(rest));
    if (path.empty()) return {};
    return (path.is_absolute() ? path : baseFolder / path).lexically_normal();
}

// The sources must be in ascending order without overlap, as FindImgSources returns them, or the
// length begin - at would wrap around. Sources beyond the end of addresses keep their old text.
std::string WithImgSources(std::string_view html, const std::vector<ImgSource>& sources,
                           const std::vector<std::string>& addresses) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; i < sources.size() && i < addresses.size(); ++i) {
        out.append(html.substr(at, sources[i].begin - at));
        // The replaced range included any quotes, so new ones are always written: src=a.jpg
        // becomes src="b.png".
        out += "\"" + EscapeMarkup(addresses[i]) + "\"";
        at = sources[i].begin + sources[i].length;
    }
    out.append(html.substr(at));
    return out;
}

// Looks at no more than the first 12 bytes, so the start of a file is enough. Empty or unknown
// data gives an empty string.
std::string PictureMediaType(std::string_view b) {
    if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
    if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return "image/png";
    if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) return "image/gif";
    // Bytes 4 to 7 of a RIFF file hold its size, which varies, so they are left out of the
    // comparison.
    if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0) return "image/webp";
    return {};
}

// A fitting extension is kept in any case, such as "A.JPEG" for image/jpeg. Otherwise the right
// one is appended, not swapped in: "a.png" with JPEG content becomes "a.png.jpg", and an empty
// name "picture.jpg". An unlisted media type leaves the name alone.
std::string UploadFileName(const std::string& fileName, const std::string& mediaType) {
    struct Kind {
        const char* type;
        const char* extensions[2];
    };
    // Types with a single extension repeat it, because a null entry could not be compared with
    // ext.
    static const Kind kKinds[] = {{"image/jpeg", {".jpg", ".jpeg"}},
                                  {"image/png", {".png", ".png"}},
                                  {"image/gif", {".gif", ".gif"}},
                                  {"image/webp", {".webp", ".webp"}}};
    std::string ext = fs::path(fileName).extension().string();
    for (char& c : ext) c = AsciiLower(c);
    for (const Kind& k : kKinds) {
        if (mediaType != k.type) continue;
        if (ext == k.extensions[0] || ext == k.extensions[1]) return fileName;
        return (fileName.empty() ? std::string("picture") : fileName) + k.extensions[0];
    }
    return fileName;
}

PictureFile CheckPictureFile(const fs::path& path, const std::string& written, std::int64_t maxBytes) {
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file passes.
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        throw VelkarinError("画像ファイル" + Named(path, written) + "がありません。", "picture");
    }
    if (!fs::is_regular_file(status)) {
        throw VelkarinError("画像" + Named(path, written) + "はファイルではありません（フォルダーなど）。", "picture");
    }
    PictureFile picture;
    picture.path = path;
    picture.size = fs::file_size(path, ec);
    if (ec) throw VelkarinError("画像ファイル" + Named(path, written) + "を読めません: " + ec.message(), "picture");
    // A negative maxBytes means no limit, and a file of exactly maxBytes still passes.
    if (maxBytes >= 0 && picture.size > static_cast<std::uintmax_t>(maxBytes)) {
        throw VelkarinError("画像ファイル" + Named(path, written) + "は " + std::to_string(picture.size) +
                                " バイトあり、上限の " + std::to_string(maxBytes) +
                                " バイト（velkarin.toml の [images] max_bytes）を超えています。",
                            "picture");
    }
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    // A file shorter than 16 bytes sets eof along with the failure and is no read error; gcount
    // then says how much of head is filled. A file that did not open fails without eof and throws
    // here.
    if (!in && !in.eof()) {
        throw VelkarinError("画像ファイル" + Named(path, written) + "を読めません。", "picture");
    }
    picture.mediaType = PictureMediaType(std::string_view(head, static_cast<std::size_t>(in.gcount())));
    if (picture.mediaType.empty()) {
        throw VelkarinError(
            "画像ファイル" + Named(path, written) +
                "は JPEG・PNG・GIF・WebP のどの画像でもありません（名前ではなく中身で判断しています）。",
            "picture");
    }
    return picture;
}

std::string PictureBytesToSend(const PictureFile& picture, bool stripLocation) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(picture.path, picture.size + 1);
    } catch (const VelkarinError& e) {
        throw VelkarinError(std::string("画像を読めません: ") + e.what(), "picture");
    }
    // The file may have been replaced since CheckPictureFile, and the media type noted then must
    // still hold for these bytes.
    if (PictureMediaType(bytes) != picture.mediaType) {
        throw VelkarinError("画像ファイル「" + picture.path.string() + "」が確認の後に変わりました。", "picture");
    }
    if (!stripLocation) return bytes;
    try {
        // A failure here throws, so the bytes are never returned with their location when
        // stripping was asked for.
        return WithoutLocation(bytes);
    } catch (const VelkarinError& e) {
        throw VelkarinError(
            "画像ファイル「" + picture.path.string() + "」の位置情報を取り除けませんでした: " + e.what(), "picture");
    }
}

}  // namespace velkarin
