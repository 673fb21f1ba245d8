// The location and owner fields of a picture's metadata, read and removed with
// exiv2: the metadata blocks are rewritten, the picture's own data is copied as
// it is. What exiv2 does not list is taken off by walking the file's own
// structure first.
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "pictures/picture_file.h"
#include "platform/error.h"
#include "platform/text.h"

namespace velkarin {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Exif: the whole GPS block and the pointer to it; the photographer's and the
// owner's names and the serial numbers of body and lens, also where a maker
// note repeats them.
bool IsLocationExif(const Exiv2::Exifdatum& d) {
    const std::string key = d.key();
    const std::string tag = d.tagName();
    return d.groupName() == "GPSInfo" || key == "Exif.Image.GPSTag" || key == "Exif.Image.Artist" ||
           Contains(tag, "GPS") || Contains(tag, "OwnerName") || Contains(tag, "SerialNumber");
}

// XMP: any property of any schema whose name speaks of a place, in whatever
// case its vendor wrote it (a drone writes "drone-dji:GpsLatitude"); the place
// fields of the photoshop and IPTC Core schemas; the photographer's, the
// owner's and the serial properties.
bool IsLocationXmp(const Exiv2::Xmpdatum& d) {
    const std::string key = d.key();
    static const char* const kKeys[] = {"Xmp.photoshop.City",        "Xmp.photoshop.State", "Xmp.photoshop.Country",
                                        "Xmp.iptc.CountryCode",      "Xmp.dc.creator",      "Xmp.photoshop.Credit",
                                        "Xmp.exifEX.CameraOwnerName"};
    if (std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys)) return true;
    static const char* const kParts[] = {"gps",      "latitude",  "longitude",   "location",
                                         "position", "ownername", "serialnumber"};
    const std::string lower = AsciiLower(key);
    return std::any_of(std::begin(kParts), std::end(kParts), [&](const char* part) { return Contains(lower, part); });
}

bool IsLocationIptc(const Exiv2::Iptcdatum& d) {
    static const char* const kKeys[] = {
        "Iptc.Application2.Byline",      "Iptc.Application2.Credit",        "Iptc.Application2.City",
        "Iptc.Application2.SubLocation", "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
        "Iptc.Application2.CountryName", "Iptc.Application2.LocationCode",  "Iptc.Application2.LocationName"};
    const std::string key = d.key();
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

// Parts of a picture file exiv2 does not list, taken off before exiv2 reads the
// rest: a JPEG's extended XMP and whatever follows its end (a motion photo's
// video), a GIF's application extensions (its XMP lives in one). A file with
// bytes that belong to no part of it is refused: what was not read cannot be
// said to hold no place. One cut short was still read to its end.
struct UnlistedParts {
    std::string bytes;                 // the file without them
    std::vector<std::string> removed;  // one name for each part taken off
};

std::uint32_t BigEndian16(const std::string& b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// Segment by segment up to the end-of-image marker; the entropy-coded data
// after each start of scan runs to the next marker that is neither a stuffed
// 0xFF nor a restart marker.
UnlistedParts WithoutUnlistedJpegParts(const std::string& b) {
    // An extended-XMP segment holds the part of an XMP packet too large for one
    // segment; exiv2 neither reads nor removes it.
    static const std::string kExtendedXmp("http://ns.adobe.com/xmp/extension/\0", 35);
    UnlistedParts out;
    std::size_t pos = 2, copiedTo = 0;
    bool extendedXmp = false;
    for (;;) {
        if (pos >= b.size()) break;  // cut short: every byte there was still placed
        if (static_cast<unsigned char>(b[pos]) != 0xFF) {
            throw VelkarinError("JPEG の構造を最後まで読めません（区切りのない場所があります）。", "picture");
        }
        if (pos + 1 >= b.size()) break;
        const unsigned char marker = static_cast<unsigned char>(b[pos + 1]);
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == 0xD9) {
            pos += 2;
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > b.size()) {
            pos = b.size();
            break;
        }
        const std::size_t length = BigEndian16(b, pos + 2);
        if (length < 2) {
            throw VelkarinError("JPEG の構造を最後まで読めません（長さの合わない区切りがあります）。", "picture");
        }
        const std::size_t end = std::min(pos + 2 + length, b.size());
        if (marker == 0xE1 && b.compare(pos + 4, kExtendedXmp.size(), kExtendedXmp) == 0) {
            out.bytes.append(b, copiedTo, pos - copiedTo);
            copiedTo = end;
            extendedXmp = true;
        }
        pos = end;
        if (marker == 0xDA) {
            while (pos < b.size()) {
                if (pos + 1 == b.size()) {
                    ++pos;
                    break;
                }
                const unsigned char next = static_cast<unsigned char>(b[pos + 1]);
                if (static_cast<unsigned char>(b[pos]) == 0xFF && next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
                    break;
                }
                ++pos;
            }
        }
    }
    out.bytes.append(b, copiedTo, pos - copiedTo);
    if (extendedXmp) out.removed.push_back("JPEG.APP1.ExtendedXmp");
    if (pos < b.size()) out.removed.push_back("JPEG.AfterEndOfImage");
    return out;
}

// Skips the data sub-blocks that start at `pos`, their terminator included; the
// end of the bytes when the file is cut short inside them.
std::size_t SkipGifSubBlocks(const std::string& b, std::size_t pos) {
    for (;;) {
        if (pos >= b.size()) return b.size();
        const std::size_t n = static_cast<unsigned char>(b[pos]);
        pos += 1 + n;
        if (n == 0) return pos;
    }
}

std::size_t GifColourTableSize(unsigned char flags) { return (flags & 0x80) ? 3u << ((flags & 0x07) + 1) : 0; }

// Block by block up to the trailer. Only the application extensions that make
// an animation loop stay: any other may carry metadata (XMP is one, "XMP
// DataXMP") that nothing here reads.
UnlistedParts WithoutUnlistedGifParts(const std::string& b) {
    static const char* const kLooping[] = {"NETSCAPE2.0", "ANIMEXTS1.0"};
    UnlistedParts out;
    std::size_t pos = b.size() < 13 ? b.size() : 13 + GifColourTableSize(static_cast<unsigned char>(b[10]));
    std::size_t copiedTo = 0;
    for (;;) {
        if (pos >= b.size()) {  // cut short: every byte there was still placed
            pos = b.size();
            break;
        }
        const unsigned char block = static_cast<unsigned char>(b[pos]);
        if (block == 0x3B) {
            ++pos;
            break;
        }
        if (block == 0x2C) {  // image descriptor, local colour table, LZW code size, data
            if (pos + 10 > b.size()) {
                pos = b.size();
                break;
            }
            pos = SkipGifSubBlocks(b, pos + 10 + GifColourTableSize(static_cast<unsigned char>(b[pos + 9])) + 1);
            continue;
        }
        if (block == 0x21 && pos + 2 > b.size()) {
            pos = b.size();
            break;
        }
        if (block != 0x21) {
            throw VelkarinError("GIF の構造を最後まで読めません（知らないブロックがあります）。", "picture");
        }
        const std::size_t start = pos;
        const bool application = static_cast<unsigned char>(b[pos + 1]) == 0xFF;
        std::string identifier;
        if (application && pos + 2 < b.size()) {
            identifier = b.substr(std::min(pos + 3, b.size()),
                                  std::min<std::size_t>(static_cast<unsigned char>(b[pos + 2]), 11));
        }
        pos = SkipGifSubBlocks(b, pos + 2);
        if (application && std::find(std::begin(kLooping), std::end(kLooping), identifier) == std::end(kLooping)) {
            out.bytes.append(b, copiedTo, start - copiedTo);
            copiedTo = pos;
            std::string shown;
            for (char c : identifier) shown.push_back(c >= 0x21 && c <= 0x7E ? c : '_');
            out.removed.push_back("GIF.ApplicationExtension." + shown);
        }
    }
    out.bytes.append(b, copiedTo, pos - copiedTo);
    if (pos < b.size()) out.removed.push_back("GIF.AfterTrailer");
    return out;
}

UnlistedParts WithoutUnlistedParts(const std::string& bytes) {
    // By the same first bytes exiv2 goes by, so that nothing it reads escapes the walk.
    if (bytes.compare(0, 2, "\xFF\xD8") == 0) return WithoutUnlistedJpegParts(bytes);
    if (bytes.compare(0, 4, "GIF8") == 0) return WithoutUnlistedGifParts(bytes);
    return {bytes, {}};
}

// exiv2's XMP toolkit must be set up once before it is used from more than one
// thread.
void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

Exiv2::Image::AutoPtr OpenBytes(const std::string& bytes) {
    InitialiseOnce();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                                                static_cast<long>(bytes.size()));
        if (image.get() == nullptr) throw VelkarinError("画像として読めません。", "picture");
        image->readMetadata();
        return image;
    } catch (const Exiv2::AnyError& e) {
        throw VelkarinError(std::string("画像のメタデータを読めません（") + e.what() + "）", "picture");
    }
}

template <class Data, class Pred>
void CollectKeys(const Data& data, Pred isLocation, std::vector<std::string>& keys) {
    for (const auto& d : data) {
        if (isLocation(d)) keys.push_back(d.key());
    }
}

template <class Data, class Pred>
bool EraseKeys(Data& data, Pred isLocation) {
    bool erased = false;
    for (auto it = data.begin(); it != data.end();) {
        if (isLocation(*it)) {
            it = data.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

std::uint32_t ReadLe32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void AppendLe32(std::string& out, std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// exiv2 0.27 keeps a WebP's XMP chunk as it was read when the XMP data was edited, so the chunk is
// written here from the edited packet (none when the packet is empty), and the XMP flag of the
// extended header follows it. Every other chunk is copied as it is.
std::string WebpWithXmpPacket(const std::string& bytes, const std::string& packet) {
    constexpr unsigned char kXmpFlag = 0x04;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WEBP") != 0)
        throw VelkarinError("WebP 画像として読めません。", "picture");
    std::string out = bytes.substr(0, 12);
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string fourcc = bytes.substr(at, 4);
        const std::size_t size = ReadLe32(bytes, at + 4);
        const std::size_t padded = size + (size & 1);
        if (at + 8 + size > bytes.size()) throw VelkarinError("WebP 画像が途中で切れています。", "picture");
        std::string chunk = bytes.substr(at, std::min(8 + padded, bytes.size() - at));
        if (fourcc == "VP8X" && size >= 1) {
            chunk[8] = static_cast<char>(packet.empty() ? chunk[8] & ~kXmpFlag : chunk[8] | kXmpFlag);
        }
        if (fourcc != "XMP ") out += chunk;
        at += 8 + padded;
    }
    if (!packet.empty()) {
        out += "XMP ";
        AppendLe32(out, packet.size());
        out += packet;
        if (packet.size() & 1) out.push_back('\0');
    }
    out.replace(4, 4, std::string(4, '\0'));
    std::string size;
    AppendLe32(size, out.size() - 8);
    out.replace(4, 4, size);
    return out;
}

}  // namespace

std::vector<std::string> LocationKeys(const std::string& bytes) {
    UnlistedParts parts = WithoutUnlistedParts(bytes);
    std::vector<std::string> keys = std::move(parts.removed);
    // exiv2 knows no GIF: its metadata is all in the application extensions already listed.
    if (PictureMediaType(bytes) == "image/gif") return keys;
    Exiv2::Image::AutoPtr image = OpenBytes(parts.bytes);
    CollectKeys(image->exifData(), IsLocationExif, keys);
    CollectKeys(image->xmpData(), IsLocationXmp, keys);
    CollectKeys(image->iptcData(), IsLocationIptc, keys);
    return keys;
}

std::string WithoutLocation(const std::string& bytes) {
    const UnlistedParts parts = WithoutUnlistedParts(bytes);
    // exiv2 knows no GIF: its metadata is all in the application extensions already taken off.
    if (PictureMediaType(bytes) == "image/gif") return parts.bytes;
    Exiv2::Image::AutoPtr image = OpenBytes(parts.bytes);
    bool erased = EraseKeys(image->exifData(), IsLocationExif);
    erased = EraseKeys(image->xmpData(), IsLocationXmp) || erased;
    erased = EraseKeys(image->iptcData(), IsLocationIptc) || erased;
    const bool extendedXmpGone =
        std::find(parts.removed.begin(), parts.removed.end(), "JPEG.APP1.ExtendedXmp") != parts.removed.end();
    if (extendedXmpGone) {
        // The packet would still point at the extension it no longer has.
        erased = EraseKeys(image->xmpData(),
                           [](const Exiv2::Xmpdatum& d) { return d.key() == "Xmp.xmpNote.HasExtendedXMP"; }) ||
                 erased;
    }
    if (!erased) return parts.bytes;
    try {
        // The XMP packet is written from the edited data, not copied from the file
        // as read.
        image->writeXmpFromPacket(false);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) throw VelkarinError("書き換えた画像を読めません。", "picture");
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
        io.close();
        std::string out(reinterpret_cast<const char*>(buf.pData_), static_cast<std::size_t>(buf.size_));
        if (out.empty()) throw VelkarinError("書き換えた画像が空です。", "picture");
        if (PictureMediaType(out) == "image/webp") {
            std::string packet;
            if (!image->xmpData().empty() && Exiv2::XmpParser::encode(packet, image->xmpData()) != 0)
                throw VelkarinError("画像の XMP を書き直せません。", "picture");
            out = WebpWithXmpPacket(out, packet);
        }
        // Whatever the format, the copy that leaves is read again: a place still in it is never sent.
        if (!LocationKeys(out).empty())
            throw VelkarinError("画像の位置情報などを取り除けませんでした。この画像は送りません。", "picture");
        return out;
    } catch (const Exiv2::AnyError& e) {
        throw VelkarinError(std::string("画像のメタデータを書き換えられません（") + e.what() + "）", "picture");
    }
}

}  // namespace velkarin
