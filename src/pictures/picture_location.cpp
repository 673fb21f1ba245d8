// The location and owner fields of a picture's metadata, read and removed with exiv2: the
// metadata blocks are rewritten, the picture's own data is copied as it is.
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <mutex>

#include "pictures/picture_file.h"
#include "platform/error.h"

namespace velkarin {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Exif: the whole GPS block and the pointer to it; the owner's name and the serial numbers of
// body and lens, also where a maker note repeats them.
bool IsLocationExif(const Exiv2::Exifdatum& d) {
    const std::string key = d.key();
    const std::string tag = d.tagName();
    return d.groupName() == "GPSInfo" || key == "Exif.Image.GPSTag" || Contains(tag, "GPS") ||
           Contains(tag, "OwnerName") || Contains(tag, "SerialNumber");
}

// XMP: the GPS properties of the exif schema, the place fields of the photoshop, IPTC Core and
// IPTC Extension schemas, and the owner and serial properties.
bool IsLocationXmp(const Exiv2::Xmpdatum& d) {
    const std::string key = d.key();
    static const char* const kKeys[] = {"Xmp.photoshop.City",   "Xmp.photoshop.State", "Xmp.photoshop.Country",
                                        "Xmp.iptc.CountryCode", "Xmp.iptc.Location",   "Xmp.exifEX.CameraOwnerName",
                                        "Xmp.aux.OwnerName",    "Xmp.aux.SerialNumber"};
    if (std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys)) return true;
    return Contains(key, "GPS") || Contains(key, "Location") || Contains(key, "OwnerName") ||
           Contains(key, "SerialNumber");
}

bool IsLocationIptc(const Exiv2::Iptcdatum& d) {
    static const char* const kKeys[] = {"Iptc.Application2.City",          "Iptc.Application2.SubLocation",
                                        "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
                                        "Iptc.Application2.CountryName",   "Iptc.Application2.LocationCode",
                                        "Iptc.Application2.LocationName"};
    const std::string key = d.key();
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

// exiv2's XMP toolkit must be set up once before it is used from more than one thread.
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

}  // namespace

std::vector<std::string> LocationKeys(const std::string& bytes) {
    Exiv2::Image::AutoPtr image = OpenBytes(bytes);
    std::vector<std::string> keys;
    CollectKeys(image->exifData(), IsLocationExif, keys);
    CollectKeys(image->xmpData(), IsLocationXmp, keys);
    CollectKeys(image->iptcData(), IsLocationIptc, keys);
    return keys;
}

std::string WithoutLocation(const std::string& bytes) {
    // exiv2 reads a GIF's size only and writes none of its metadata: there is nothing to remove.
    if (PictureMediaType(bytes) == "image/gif") return bytes;
    Exiv2::Image::AutoPtr image = OpenBytes(bytes);
    bool erased = EraseKeys(image->exifData(), IsLocationExif);
    erased = EraseKeys(image->xmpData(), IsLocationXmp) || erased;
    erased = EraseKeys(image->iptcData(), IsLocationIptc) || erased;
    if (!erased) return bytes;
    try {
        // The XMP packet is written from the edited data, not copied from the file as read.
        image->writeXmpFromPacket(false);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) throw VelkarinError("書き換えた画像を読めません。", "picture");
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
        io.close();
        std::string out(reinterpret_cast<const char*>(buf.pData_), static_cast<std::size_t>(buf.size_));
        if (out.empty()) throw VelkarinError("書き換えた画像が空です。", "picture");
        return out;
    } catch (const Exiv2::AnyError& e) {
        throw VelkarinError(std::string("画像のメタデータを書き換えられません（") + e.what() + "）", "picture");
    }
}

}  // namespace velkarin
