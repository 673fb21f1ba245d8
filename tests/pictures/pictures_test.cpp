// Local pictures: which <img src> name a file here, the checks before anything is sent, and the
// place a photo was taken removed from its metadata.
#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <fstream>

#include "pictures/picture_file.h"
#include "platform/error.h"
#include "platform/text_file.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

namespace fs = std::filesystem;

// Built from the source directory given at compile time, so the tests do not depend on the folder
// they are run from.
const fs::path kFixtures = fs::path(VELKARIN_SOURCE_DIR) / "tests/fixtures/pictures";

TEST(PictureSourcesTest, FindsEverySrcOfAnImgTagAndNothingElse) {
    // Five of these count: a quoted value, one in single quotes under an upper-case tag, an
    // unquoted one after a line break, an empty one, and a tag with two src attributes. The
    // commented tag, imgx, the a element and data-src must not.
    const std::string html =
        "<p>写真</p><img src=\"写真.jpg\" alt=\"\"><IMG alt='x' SRC='b&amp;c.png'>"
        "<img\nsrc = d.gif><!-- <img src=\"commented.jpg\"> --><imgx src=\"no.jpg\"><a src=\"no.jpg\">"
        "<img data-src=\"no.jpg\" src=\"\"><img src=\"first.jpg\" src=\"second.jpg\">";
    const std::vector<ImgSource> found = FindImgSources(html);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0].value, "写真.jpg");
    // The recorded span includes the quotes, while value does not. A replacement can therefore
    // overwrite the whole span and bring its own quotes.
    EXPECT_EQ(html.substr(found[0].begin, found[0].length), "\"写真.jpg\"");
    // The value has its entities decoded, so b&amp;c.png in the text names the file b&c.png.
    EXPECT_EQ(found[1].value, "b&c.png");
    EXPECT_EQ(found[2].value, "d.gif");
    EXPECT_EQ(html.substr(found[2].begin, found[2].length), "d.gif");
    EXPECT_EQ(found[3].value, "");
    // When src is repeated the first one counts, as HTML parsers do it.
    EXPECT_EQ(found[4].value, "first.jpg");
    // A tag that never ends yields no source at all, not a partial one.
    EXPECT_TRUE(FindImgSources("<img src=\"unclosed").empty());
}

TEST(PictureSourcesTest, ReplacesTheGivenValuesEscapedAndKeepsTheRest) {
    const std::string html = "a<img src=写真.jpg alt=\"\">b<img src='http://x/y.png'>c";
    std::vector<ImgSource> found = FindImgSources(html);
    ASSERT_EQ(found.size(), 2u);
    // Dropping the second source leaves one source for one new value. The picture no longer in the
    // list must come through unchanged, down to its single quotes.
    found.pop_back();
    // The unquoted original gains double quotes, and the ampersand and quotes of the new address
    // are escaped so that they cannot end the attribute early.
    EXPECT_EQ(WithImgSources(html, found, {"https://blog.example/up/a.jpg?x=1&y=\"2\""}),
              "a<img src=\"https://blog.example/up/a.jpg?x=1&amp;y=&quot;2&quot;\" alt=\"\">b<img "
              "src='http://x/y.png'>c");
}

TEST(PictureSourcesTest, OnlyFilesOfThisMachineAreLocal) {
    struct Row {
        const char* name;
        const char* src;
        const char* expected;  // empty: left alone
    };
    // Relative names are joined to the base folder and normalised, so "./img/../pics/a.png" under
    // /base becomes /base/pics/a.png. A file URL counts only without a host or with localhost, and
    // its percent escapes are decoded as UTF-8.
    const Row rows[] = {
        {"relative", "写真.jpg", "/base/写真.jpg"},
        {"relative in a folder", "./img/../pics/a.png", "/base/pics/a.png"},
        {"absolute", "/home/u/a.jpg", "/home/u/a.jpg"},
        {"file url", "file:///home/u/%E5%86%99%E7%9C%9F.jpg", "/home/u/写真.jpg"},
        {"file url unencoded", "file:///home/u/写真 1.jpg", "/home/u/写真 1.jpg"},
        {"file url localhost", "file://localhost/tmp/a.jpg", "/tmp/a.jpg"},
        {"file url with a blank around", "  file:/tmp/a.jpg ", "/tmp/a.jpg"},
        {"file url of another host", "file://server/share/a.jpg", ""},
        {"http", "http://example.com/a.jpg", ""},
        {"https in capitals", "HTTPS://example.com/a.jpg", ""},
        {"data", "data:image/png;base64,iVBORw0KGgo=", ""},
        {"scheme-relative", "//cdn.example.com/a.jpg", ""},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since all rows share the same check.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LocalPicturePath(row.src, "/base").string(), row.expected);
    }
}

TEST(PictureSourcesTest, TheTypeComesFromTheContentAndTheNameGetsItsExtension) {
    EXPECT_EQ(PictureMediaType(ReadFileBytes(kFixtures / "small.jpg")), "image/jpeg");
    EXPECT_EQ(PictureMediaType(ReadFileBytes(kFixtures / "small.png")), "image/png");
    EXPECT_EQ(PictureMediaType("GIF89a\x01\x00"), "image/gif");
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first one. The 16 bytes are RIFF, a four-byte size, WEBP and the first chunk's tag.
    EXPECT_EQ(PictureMediaType(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), "image/webp");
    EXPECT_EQ(PictureMediaType("これは画像ではありません"), "");
    EXPECT_EQ(PictureMediaType("RIFF\x10\0\0\0WAVE"), "");
    // An extension that already fits the type is kept whatever its case. A wrong one is not
    // replaced but followed by the right one, so 写真.jpg holding a PNG becomes 写真.jpg.png.
    EXPECT_EQ(UploadFileName("写真.JPEG", "image/jpeg"), "写真.JPEG");
    EXPECT_EQ(UploadFileName("写真.jpg", "image/png"), "写真.jpg.png");
    EXPECT_EQ(UploadFileName("photo", "image/webp"), "photo.webp");
}

TEST(PictureCheckTest, RefusesWhatCannotBeSentNamingTheFile) {
    test::TempAppFolder app;
    const fs::path dir = app.Path() / "pics";
    // A folder with a picture's name tests the check for regular files. The call also creates the
    // parent folder that the files below need.
    fs::create_directories(dir / "folder.jpg");
    // The copy is an ordinary small picture. It is too big only against the limit of 600 bytes
    // used in the loop, and the same file passes at the end under 10 MiB.
    fs::copy_file(kFixtures / "small.jpg", dir / "big.jpg");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is checked.
    std::ofstream(dir / "偽物.jpg") << "ただのテキストです\n";
    std::ofstream(dir / "empty.png");
    struct Row {
        const char* name;
        const char* file;
        const char* says;
    };
    // The last column is a piece of the message the user should see. The size row expects the
    // setting's name, and both the text file and the empty file fail on content, not on extension.
    const Row rows[] = {
        {"missing", "ない.jpg", "がありません"},
        {"a folder", "folder.jpg", "ファイルではありません"},
        {"too big", "big.jpg", "max_bytes"},
        {"a text file named .jpg", "偽物.jpg", "JPEG・PNG・GIF・WebP"},
        {"an empty file", "empty.png", "JPEG・PNG・GIF・WebP"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            CheckPictureFile(dir / row.file, row.file, 600);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through gtest.
            ADD_FAILURE() << "not refused";
        } catch (const VelkarinError& e) {
            // The message must quote the name as it was passed in the second argument, not the
            // full path.
            EXPECT_NE(std::string(e.what()).find(std::string("「") + row.file + "」"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
    }
    const PictureFile ok = CheckPictureFile(dir / "big.jpg", "big.jpg", 10 * 1024 * 1024);
    EXPECT_EQ(ok.mediaType, "image/jpeg");
    EXPECT_EQ(ok.size, fs::file_size(kFixtures / "small.jpg"));
}

// The fixture with a place, an owner and an orientation written by exiv2 itself.
std::string WithGpsAndOrientation(const std::string& bytes) {
    Exiv2::XmpParser::initialize();
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
    // The existing metadata is read first so that writing puts back the fixture's own tags
    // together with the new ones.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as fractions: 35, 39 and 29.53. The XMP value set below is the
    // same place with decimal minutes, since 29.53 / 60 is about 0.49, giving 35,39.49N.
    exif["Exif.GPSInfo.GPSLatitude"] = "35/1 39/1 2953/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.Photo.CameraOwnerName"] = "山田太郎";
    exif["Exif.Photo.BodySerialNumber"] = "123456";
    // The maker is there to be kept: the test checks that it survives when the place and the owner
    // are removed.
    exif["Exif.Image.Make"] = "Velkarin Camera";
    image->xmpData()["Xmp.exif.GPSLatitude"] = "35,39.49N";
    image->xmpData()["Xmp.photoshop.City"] = "Tokyo";
    image->xmpData()["Xmp.dc.title"] = "lang=x-default 夕焼け";
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // The image lives in memory, and writeMetadata has changed that memory. Its bytes are read
    // back through the image's own io object, not from the string passed in.
    io.open();
    Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    io.close();
    // The bytes are copied out because the buffer is released on return. The explicit size keeps
    // zero bytes from ending the string.
    return std::string(reinterpret_cast<const char*>(buf.pData_), static_cast<std::size_t>(buf.size_));
}

// The picture's own data: everything from the JPEG start of scan, the WebP's image chunk, or the
// PNG's IDAT chunks.
std::string PictureData(const std::string& bytes) {
    if (PictureMediaType(bytes) == "image/jpeg") return bytes.substr(bytes.find("\xFF\xDA"));
    if (PictureMediaType(bytes) == "image/webp") {
        // A WebP picture is in either a VP8L or a "VP8 " chunk, so the second tag is tried when
        // the first is missing.
        std::size_t at = bytes.find("VP8L");
        if (at == std::string::npos) at = bytes.find("VP8 ");
        // The chunk size is little-endian and only its two low bytes are read, so the fixture's
        // chunk must stay below 65536 bytes. Bytes 10 02 in hex give 16 + 512 = 528, and with the
        // 8 bytes of tag and size 536 bytes are returned.
        const std::size_t size = static_cast<unsigned char>(bytes[at + 4]) | static_cast<unsigned char>(bytes[at + 5])
                                                                                 << 8;
        return bytes.substr(at, 8 + size);
    }
    std::string data;
    // Takes up to 64 bytes from each IDAT tag as a sample, not the whole chunk. substr shortens
    // the last piece when the file ends sooner.
    for (std::size_t at = bytes.find("IDAT"); at != std::string::npos; at = bytes.find("IDAT", at + 4)) {
        data += bytes.substr(at, 64);
    }
    return data;
}

TEST(PictureLocationTest, ThePlaceAndTheOwnerGoTheOrientationAndThePictureStay) {
    for (const char* name : {"small.jpg", "small.png", "small.webp"}) {
        SCOPED_TRACE(name);
        const std::string original = ReadFileBytes(kFixtures / name);
        const std::string with = WithGpsAndOrientation(original);
        const std::vector<std::string> before = LocationKeys(with);
        // A lower bound is enough here, as it shows that the writer really put the keys in before
        // their removal is tested.
        ASSERT_GE(before.size(), 5u);
        EXPECT_NE(std::find(before.begin(), before.end(), "Exif.GPSInfo.GPSLatitude"), before.end());

        const std::string out = WithoutLocation(with);
        EXPECT_TRUE(LocationKeys(out).empty());
        EXPECT_EQ(PictureMediaType(out), PictureMediaType(original));
        // Compared with the file that went in, so the check sees only what WithoutLocation did.
        EXPECT_EQ(PictureData(out), PictureData(with)) << "the picture was re-encoded";

        auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(out.data()), static_cast<long>(out.size()));
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // Fatal, because the next line dereferences the iterator.
        ASSERT_NE(orientation, exif.end());
        EXPECT_EQ(orientation->toLong(), 6);
        EXPECT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Make")), exif.end());
        // Looks at the whole GPSInfo group, so a leftover version tag would fail as well as a
        // coordinate.
        for (const auto& d : exif) EXPECT_NE(d.groupName(), "GPSInfo") << d.key();
        EXPECT_EQ(image->xmpData().findKey(Exiv2::XmpKey("Xmp.photoshop.City")), image->xmpData().end());
        EXPECT_NE(image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title")), image->xmpData().end());
    }
}

TEST(PictureLocationTest, APictureWithoutAPlaceIsSentAsItIsAndABrokenOneIsRefused) {
    const std::string original = ReadFileBytes(kFixtures / "small.jpg");
    // With nothing to remove, the result must equal the input byte for byte, which rules out a
    // rewrite by exiv2.
    EXPECT_EQ(WithoutLocation(original), original);
    EXPECT_EQ(WithoutLocation("GIF89a\x01\x00\x01\x00"), "GIF89a\x01\x00\x01\x00");
    // Cut inside its Exif block: exiv2 cannot read it, so it is not sent rather than sent with its place.
    EXPECT_THROW(WithoutLocation(ReadFileBytes(kFixtures / "gps.jpg").substr(0, 120)), VelkarinError);
}

// A 1x1 GIF with the given extensions before its one image.
std::string Gif(const std::string& extensions) {
    // Both lengths are explicit because the pieces contain zero bytes. The part before the
    // extensions is 19 bytes long, a number the test of a shortened GIF relies on.
    return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19) + extensions +
           std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
}

// The extension that makes an animation repeat. It has the same application extension form as the
// XMP one but must survive the removal.
const std::string kLooping = std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
const std::string kXmpWithPlace =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" exif:GPSLatitude=\"35,39.49N\"/>"
    "</rdf:RDF></x:xmpmeta>";

// XMP in a GIF: the packet written raw into an application extension, followed by the "magic
// trailer" that lets a reader walking sub-blocks land on their terminator.
std::string GifXmpExtension() {
    std::string ext = "\x21\xFF\x0BXMP DataXMP" + kXmpWithPlace + "\x01";
    // Each byte of the falling run holds its own distance to the last zero of the run. A reader
    // that takes 03 as a block length skips 02, 01 and 00 and lands on the terminator added after
    // the loop, and the other values work out the same way.
    for (int i = 0xFF; i >= 0; --i) ext.push_back(static_cast<char>(i));
    ext.push_back('\0');
    return ext;
}

// `jpeg` with an extended-XMP segment right after its start-of-image marker.
std::string WithExtendedXmp(const std::string& jpeg) {
    // The 35 covers the 34 characters of the identifier and the zero that ends it. The eight bytes
    // further down also need their length stated, since they contain zeros.
    const std::string payload = std::string("http://ns.adobe.com/xmp/extension/\0", 35) +
                                "0123456789ABCDEF0123456789ABCDEF" +
                                std::string("\x00\x00\x01\x2C\x00\x00\x00\x00", 8) + kXmpWithPlace;
    // A JPEG segment length counts its own two bytes but not the marker, hence the 2. It is
    // written high byte first on the next line.
    const std::size_t length = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
           payload + jpeg.substr(2);
}

TEST(PictureLocationTest, WhatExivDoesNotListGoesToo) {
    const std::string small = ReadFileBytes(kFixtures / "small.jpg");
    struct Row {
        const char* name;
        std::string bytes;
        std::string expected;  // the exact bytes sent, when they are known
        std::vector<std::string> gone;
    };
    // Where the exact result is known, it shows that only the added part was cut out: two rows
    // must come back as small.jpg itself, and the GIF keeps its looping extension. The drone photo
    // has no such reference, so it is checked by the strings that must be gone.
    const Row rows[] = {
        {"drone photo", ReadFileBytes(kFixtures / "drone.jpg"), "", {"GpsLatitude", "GpsLongtitude", "Taro Yamada"}},
        {"motion photo", ReadFileBytes(kFixtures / "motion.jpg"), small, {"\xA9xyz", "+35.6586"}},
        {"extended XMP", WithExtendedXmp(small), small, {"GPSLatitude", "xmp/extension"}},
        {"GIF XMP", Gif(GifXmpExtension() + kLooping), Gif(kLooping), {"GPSLatitude", "XMP DataXMP"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // LocationKeys has to report these places too, or it would disagree with what
        // WithoutLocation removes.
        EXPECT_FALSE(LocationKeys(row.bytes).empty()) << "the dry run would say nothing was found";
        const std::string out = WithoutLocation(row.bytes);
        if (!row.expected.empty()) {
            EXPECT_EQ(out, row.expected);
        }
        for (const std::string& part : row.gone) EXPECT_EQ(out.find(part), std::string::npos) << part;
        EXPECT_TRUE(LocationKeys(out).empty());
        EXPECT_EQ(PictureMediaType(out), PictureMediaType(row.bytes));
        // PictureData has no branch for GIF, so the picture comparison is limited to the JPEG
        // rows. Those are all expected to hold the same image as small.jpg.
        if (PictureMediaType(out) == "image/jpeg") {
            EXPECT_EQ(PictureData(out), PictureData(small));
        }
    }
    // The drone's maker stays: only the place and the photographer go.
    EXPECT_NE(WithoutLocation(ReadFileBytes(kFixtures / "drone.jpg")).find("DJI"), std::string::npos);
}

TEST(PictureLocationTest, PlaceKeysInAnySchemaAndCaseAndThePhotographerGo) {
    // Exiv2 rejects an Xmp key whose prefix is unknown, so the namespace is registered before any
    // vcam key is used.
    Exiv2::XmpProperties::registerNs("http://example.com/velkarin-cam/1.0/", "vcam");
    const std::string small = ReadFileBytes(kFixtures / "small.jpg");
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(small.data()), static_cast<long>(small.size()));
    image->readMetadata();
    // The vcam names vary in case and in where the telling word stands, so a list of fixed key
    // names would not be enough. The rest are photographer fields spread over XMP, Exif and IPTC.
    const std::vector<std::string> gone = {
        "Xmp.vcam.GpsAltitude",     "Xmp.vcam.subjectLATITUDE", "Xmp.vcam.LongitudeDeg", "Xmp.vcam.ShotLocation",
        "Xmp.vcam.CameraPosition",  "Xmp.dc.creator",           "Xmp.photoshop.Credit",  "Exif.Image.Artist",
        "Iptc.Application2.Byline", "Iptc.Application2.Credit"};
    const std::vector<std::string> kept = {"Xmp.vcam.LensModel", "Xmp.dc.title", "Exif.Image.Make"};
    for (const std::string& key : gone) {
        // rfind with position 0 tests for a prefix. Every key gets the same value, so one search
        // of the output can later show that none of them is left.
        if (key.rfind("Xmp.", 0) == 0) image->xmpData()[key] = "Taro Yamada";
        if (key.rfind("Exif.", 0) == 0) image->exifData()[key] = "Taro Yamada";
        if (key.rfind("Iptc.", 0) == 0) image->iptcData()[key] = "Taro Yamada";
    }
    // The kept keys get values that differ from the removed ones, so each can be looked for in the
    // output bytes.
    image->xmpData()["Xmp.vcam.LensModel"] = "50mm";
    image->xmpData()["Xmp.dc.title"] = "lang=x-default 夕焼け";
    image->exifData()["Exif.Image.Make"] = "Velkarin Camera";
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    io.close();
    const std::string with(reinterpret_cast<const char*>(buf.pData_), static_cast<std::size_t>(buf.size_));

    const std::vector<std::string> found = LocationKeys(with);
    for (const std::string& key : gone) {
        EXPECT_NE(std::find(found.begin(), found.end(), key), found.end()) << key << " is not found";
    }
    // A key listed here by mistake would be deleted from the user's picture, so the keys to keep
    // are checked against the list as well.
    for (const std::string& key : kept) EXPECT_EQ(std::find(found.begin(), found.end(), key), found.end()) << key;
    const std::string out = WithoutLocation(with);
    EXPECT_TRUE(LocationKeys(out).empty());
    // Searches the raw bytes, which also catches a copy that remains in the file without being
    // listed as a key.
    EXPECT_EQ(out.find("Taro Yamada"), std::string::npos);
    for (const char* part : {"50mm", "Velkarin Camera", "夕焼け"}) EXPECT_NE(out.find(part), std::string::npos) << part;
}

TEST(PictureLocationTest, AFileWithAPartThatCannotBePlacedIsRefusedAndOneCutShortIsRead) {
    const std::string small = ReadFileBytes(kFixtures / "small.jpg");
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The zero byte sits where the next segment's marker should begin, and the GIF block starts
    // with a byte that introduces no known block. Neither can be walked past with certainty.
    const Row refused[] = {
        {"JPEG, a stray byte between segments", small.substr(0, 2) + std::string(1, '\0') + small.substr(2)},
        {"GIF, a block of no known kind", Gif(std::string("\x99\x01\x02\x00", 4))},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        // Listing must refuse the file just as removal does. Otherwise the list would look empty
        // for a picture that cannot be sent.
        EXPECT_THROW(LocationKeys(row.bytes), VelkarinError);
        EXPECT_THROW(WithoutLocation(row.bytes), VelkarinError);
    }
    // Cut short inside its XMP extension: the part that is there still goes.
    const std::string cut = Gif(GifXmpExtension()).substr(0, 19 + 40);
    // Only the first 19 bytes remain, and no end marker is added to complete the file.
    EXPECT_EQ(WithoutLocation(cut), cut.substr(0, 19));
}

TEST(PictureLocationTest, TheBytesToSendFollowTheSetting) {
    test::TempAppFolder app;
    const fs::path file = app.Path() / "gps.jpg";
    // The place is written into a real file because PictureBytesToSend is given a PictureFile that
    // came from CheckPictureFile.
    WriteFileAtomically(file, WithGpsAndOrientation(ReadFileBytes(kFixtures / "small.jpg")));
    const PictureFile picture = CheckPictureFile(file, "gps.jpg", 1 << 20);
    // The flag decides alone: true removes the place from the bytes to send, false leaves it in
    // them.
    EXPECT_TRUE(LocationKeys(PictureBytesToSend(picture, true)).empty());
    EXPECT_FALSE(LocationKeys(PictureBytesToSend(picture, false)).empty());
    // The user's own file keeps everything.
    EXPECT_FALSE(LocationKeys(ReadFileBytes(file)).empty());
}

}  // namespace
}  // namespace velkarin
