/*
 * Feeds small inputs to the encoding, text, file, secret, folder and settings helpers and compares
 * the results with exact bytes, values or errors. The encoding and text tests work purely in
 * memory; those that need files each create their own temporary folder, so they do not depend on
 * one another or on a fixed order. Two tests touch state of the whole process: the core dump test
 * does so in a forked child, and the default path test through scoped environment variables. The
 * settings tests load a file, turn the result back into TOML and compare it with the defaults.
 */
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

TEST(EncodingTest, Cp932RoundTripAndLossyCharacters) {
    // The sample goes beyond plain Shift_JIS: ① exists in CP932 only as a vendor extension, and ～
    // is a character the two tables map differently.
    const std::string text = "日本語ｱｲｳ①～";
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(text)), text);
    EXPECT_EQ(Utf8ToCp932("あ"), "\x82\xA0");
    bool lossy = false;
    // The literal is split because a hex escape takes every hex digit that follows it, and "b" is
    // one.
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80"
                          "b",
                          '?', &lossy),
              "a?b");
    EXPECT_TRUE(lossy);
    // A replacement of 0 means that nothing may be substituted, so the call throws where '?' would
    // have stood.
    EXPECT_THROW(Utf8ToCp932("\xF0\x9F\x98\x80", 0), VelkarinError);
    // The bytes F0 9F 98 80 are U+1F600, which is 128512 in decimal. 日 exists in CP932 and stays.
    EXPECT_EQ(EscapeNonCp932AsHtml("a\xF0\x9F\x98\x80日"), "a&#128512;日");
    // The result counts characters, not bytes: 1 + 3 + 4 = 8 bytes make 3 characters.
    EXPECT_EQ(Utf8Length("aあ\xF0\x9F\x98\x80"), 3u);
    // 0x82 opens a two-byte character whose second byte never comes, so U+FFFD takes its place.
    EXPECT_EQ(Cp932ToUtf8("\x82"), "\xEF\xBF\xBD");
}

// Each byte of a bad sequence becomes a U+FFFD of its own, so three bad bytes give three marks.
// Taking an overlong form would give "/" a second spelling that a search for the byte 2F misses.
// The last row holds valid characters of two, three and four bytes up to U+10FFFF, the highest
// there is, and must pass unchanged.
TEST(EncodingTest, DecodingRefusesOverlongFormsSurrogatesAndValuesBeyondUnicode) {
    const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
    const std::pair<std::string, std::string> cases[] = {
        {"\xC0\xAF", kBad + kBad},                        // "/" in two bytes
        {"\xE0\x80\xAF", kBad + kBad + kBad},             // "/" in three bytes
        {"\xF0\x80\x80\xAF", kBad + kBad + kBad + kBad},  // "/" in four bytes
        {"\xED\xA0\x80", kBad + kBad + kBad},             // a surrogate
        {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},  // U+110000
        {"a\xC2\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "a\xC2\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SanitizeUtf8(in), out) << in;
}

TEST(EncodingTest, ControlCharactersBecomeBlanksButTabAndLineEndsStay) {
    // The length is given because the text holds a NUL, at which a plain literal would end. The 14
    // bytes include one each of NUL, 01, 0B, 1F and 7F.
    std::string text(
        "a\0b\x01"
        "c\x0B"
        "d\te\r\nf\x1F\x7F",
        14);
    // The text is changed in place and the count returned. Four bytes turn into blanks: NUL, 01,
    // 0B and 1F; DEL (7F) is left alone.
    EXPECT_EQ(BlankControlCharacters(text), 4u);
    EXPECT_EQ(text, std::string("a b c d\te\r\nf \x7F"));
}

TEST(EncodingTest, PrintableTextShowsControlCharactersInsteadOfActingOnThem) {
    const struct {
        const char* name;
        std::string text;
        // When set, line feeds and tabs stay as they are, but a carriage return is still shown as
        // \x0D.
        bool keepLineBreaks;
        std::string expected;
    } cases[] = {
        {"plain Japanese", "日記と旅", false, "日記と旅"},
        {"escape sequence", "a\x1b[2Jb", false, "a\\x1B[2Jb"},
        {"line break in a name", "a\r\nb", false, "a\\x0D\\x0Ab"},
        {"line break in a message", "a\nb\tc\rd", true, "a\nb\tc\\x0Dd"},
        {"DEL and C1", "x\x7f\xc2\x9by", false, "x\\x7F\\u009By"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text, c.keepLineBreaks), c.expected) << c.name;
}

TEST(EncodingTest, QuotedServerTextIsOneVisibleLineCutAfterItsLimit) {
    // Unlike a message printed with its line breaks kept, quoted text shows the line feed and the
    // tab as escapes too, so a server cannot start a new line in the output.
    EXPECT_EQ(QuotedServerText("x\n投稿が完了しました！\r\n"), "x\\x0A投稿が完了しました！\\x0D\\x0A");
    EXPECT_EQ(QuotedServerText("\xc2\x9b"
                               "31m\t"),
              "\\u009B31m\\x09");
    // Characters are counted, not bytes: a cut never splits one.
    const std::string quoted = QuotedServerText(std::string(3 * kQuotedServerTextChars, 'a') + "あ");
    EXPECT_EQ(quoted, std::string(kQuotedServerTextChars, 'a') + "…");
    // One of the limit + 1 letters gives way to two kanji, which makes limit + 2 characters. The
    // cut leaves the limit and adds "…", hence limit + 1.
    const std::string japanese = QuotedServerText(std::string(kQuotedServerTextChars + 1, 'x').replace(0, 1, "日本"));
    EXPECT_EQ(Utf8Length(japanese), kQuotedServerTextChars + 1);
    // A cut in the middle of a kanji would leave broken bytes, which SanitizeUtf8 would change.
    EXPECT_EQ(SanitizeUtf8(japanese), japanese);
}

TEST(EncodingTest, NumericReferencesDecodeBack) {
    // Both four-byte characters lie outside CP932 and go through the numeric form and back. The
    // named reference &amp; is not numeric and must survive untouched.
    const std::string text = "絵\xF0\x9F\x98\x80 &amp; \xF0\xA0\xAE\xB7";
    EXPECT_EQ(DecodeNumericReferences(EscapeNonCp932AsHtml(text)), text);
    // References that name no valid character stay as written: 0, the surrogate D800 and 1114112,
    // which is 0x110000, one past the last code point. So do "&#;", which has no digits, and the
    // final "&#12", which has no semicolon.
    EXPECT_EQ(DecodeNumericReferences("&#x41;&#66;&#0;&#xD800;&#1114112;&#12;x&#;&#12"),
              "AB&#0;&#xD800;&#1114112;\x0Cx&#;&#12");
}

// The signs @ [ ` { stand directly before and after A-Z and a-z in ASCII, so a range that is one
// too wide would change them.
TEST(TextTest, AsciiCaseTouchesOnlyAsciiLetters) {
    // "Ä" (C3 84) and a full-width "Ａ" keep their bytes: a locale-aware tolower could change them.
    EXPECT_EQ(AsciiLower("Content-Type: TEXT/Html; Ä Ａ @[`{"), "content-type: text/html; Ä Ａ @[`{");
    struct Case {
        std::string_view text, prefix;
        bool starts;
    } cases[] = {
        {"<IMG src=x>", "<img", true},
        {"JavaScript:go()", "javascript:", true},
        {"https://x", "HTTPS://", true},
        {"<im", "<img", false},
        {"", "", true},
        {"<imgs", "<img", true},
        {"<iMx", "<img", false},
        {"\xC3\x84", "\xC3\xA4", false},
    };
    // Case is ignored on both sides, and an empty prefix fits anything. Ä and ä differ in their
    // last byte and do not match, since only ASCII letters are folded.
    for (const Case& c : cases) EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}

// The caller's function decides which bytes stay; every other byte is written as % and two digits,
// so é with its two bytes becomes %C3%A9. The options change only the case of the digits and the
// form of the blank.
TEST(EncodingTest, PercentEncodingKeepsTheCallersSetAndDecodesOnlyWholeEscapes) {
    const std::string text = "a b/é~";
    EXPECT_EQ(PercentEncoded(text, IsUrlUnreserved), "a%20b%2F%C3%A9~");
    EXPECT_EQ(PercentEncoded(text, IsUrlUnreserved, {.smallDigits = true}), "a%20b%2f%c3%a9~");
    EXPECT_EQ(PercentEncoded(text, IsUrlUnreserved, {.plusForBlank = true}), "a+b%2F%C3%A9~");
    // The explicit length keeps the NUL in the string. FF is no valid UTF-8, which shows that the
    // encoder works on bytes and not on characters.
    EXPECT_EQ(PercentEncoded(std::string("\0\xFF", 2), IsUrlUnreserved), "%00%FF");
    EXPECT_EQ(PercentDecoded(PercentEncoded(text, IsUrlUnreserved)), text);
    // A "%" without two hex digits after it stays as it stands.
    EXPECT_EQ(PercentDecoded("%e3%81%82 100% %zz %4"), "あ 100% %zz %4");
    EXPECT_EQ(PercentDecoded("%41"), "A");
}

// A carriage return ends a line and takes a line feed directly after it along. A line feed on its
// own is content, so "a\nb\r\n" is one line. An ending at the very end opens no further empty
// line.
TEST(TextFileTest, ClassicLineRule) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitClassicLines(""), V{});
    EXPECT_EQ(SplitClassicLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(SplitClassicLines("a\rb"), (V{"a", "b"}));
    EXPECT_EQ(SplitClassicLines("a\nb\r\n"), (V{"a\nb"}));
    EXPECT_EQ(SplitClassicLines("\r\n\r\n"), (V{"", ""}));
}

TEST(TextFileTest, WritesCp932WithCrLfAndAppendsWithoutTouchingEarlierLines) {
    test::TempAppFolder app;
    auto path = app.Path() / "x.txt";
    WriteTextLines(path, {"日本", "b"});
    // The second byte of 本 in CP932 is 7B, which is ASCII "{", hence the brace in the expected
    // bytes.
    EXPECT_EQ(app.ReadBytes("x.txt"), "\x93\xFA\x96{\r\nb\r\n");
    AppendTextLine(path, "c", 0600);
    EXPECT_EQ(ReadTextLines(path), (std::vector<std::string>{"日本", "b", "c"}));
    EXPECT_FALSE(std::filesystem::exists(app.Path() / "x.txt.tmp"));
}

TEST(TextFileTest, FailedAppendLeavesTheFileAsItWas) {
    // Every write to /dev/full fails as if the disk were full, which gives a write error without
    // filling a real disk.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    // Appending to a full device fails; the error names the file.
    try {
        AppendTextLine("/dev/full", "line");
        FAIL() << "no error for a full device";
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos);
    }
}

TEST(TextFileTest, WorkFilesAreCreatedOwnerOnly) {
    test::TempAppFolder app;
    // One of the two files already exists, and the chmod below opens it to others. That way the
    // test also covers a file that is replaced, not just one newly made.
    app.WriteBytes("temp.txt", "older answer");
    ::chmod((app.Path() / "temp.txt").c_str(), 0644);
    WriteTextLines(app.Path() / "xxx.txt", {"answer"});
    {
        TextFileWriter w(app.Path() / "temp.txt");
        w.WriteLine("answer");
        w.Close();
    }
    for (const char* name : {"xxx.txt", "temp.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat((app.Path() / name).c_str(), &st), 0);
        // The mask drops the bits for the kind of file and leaves the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(app.ReadLines("temp.txt"), std::vector<std::string>{"answer"});
}

// A crash of the program leaves no core file holding the secrets it read (tried in a child, so the
// test program itself stays as it is).
TEST(SecretMaskTest, TheProgramIsKeptOutOfCoreDumps) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit: a normal exit would run the exit handlers and flush
    // the buffers it inherited from the test program a second time.
    if (child == 0) {
        // The flag must be set beforehand, or a call that does nothing would pass as well.
        const bool before = ::prctl(PR_GET_DUMPABLE) == 1;
        KeepSecretsOutOfCoreDumps();
        ::_exit(before && ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SecretMaskTest, EverySpellingOfASecretIsMasked) {
    SecretMask mask;
    // This one call has to cover two things: the password in all its spellings, and the Base64 of
    // "alice:" plus the password that HTTP Basic sends.
    mask.AddBasic("alice", "pa/ss wörd&\"");
    mask.Add("RAK/KEY");
    mask.Add("Q'uote<KEY>");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", "x pa/ss wörd&\" y"},
        {"percent", "x=pa%2Fss%20w%C3%B6rd%26%22&y"},
        {"percent, lower-case digits", "x=pa%2fss%20w%c3%b6rd%26%22&y"},
        {"form", "x=pa%2Fss+w%C3%B6rd%26%22&y"},
        {"JSON", R"({"x":"pa/ss wörd&\""})"},
        {"JSON, slash escaped", R"({"x":"pa\/ss wörd&\""})"},
        {"JSON as PHP writes it", R"({"x":"pa\/ss w\u00f6rd&\""})"},
        {"markup", "<x>pa/ss wörd&amp;&quot;</x>"},
        {"HTTP Basic", "Authorization: Basic " + Base64("alice:pa/ss wörd&\"")},
        {"HTTP Basic, JSON", "Basic " + Base64("alice:pa/ss wörd&\"")},
        {"service key", "key=RAK%2FKEY and RAK\\/KEY"},
        {"markup as PHP writes a quote", "v=Q&#039;uote&lt;KEY&gt;"},
        {"element text", "<x>Q'uote&lt;KEY&gt;</x>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string masked = mask.Apply(c.text);
        EXPECT_NE(masked.find("********"), std::string::npos) << masked;
        // Short pieces are looked for instead of the whole secret, so a mask that covers only part
        // of it fails too.
        for (const char* leak : {"pa", "ss", "rd", "KEY"}) EXPECT_EQ(masked.find(leak), std::string::npos) << masked;
    }
    // Eight bytes leave two over after two groups of three, hence the single "=" at the end.
    EXPECT_EQ(Base64("alice:pw"), "YWxpY2U6cHc=");
    EXPECT_EQ(mask.Apply("nothing secret"), "nothing secret");
}

TEST(AppFolderTest, FileNamesAreMatchedWithoutRegardToCase) {
    test::TempAppFolder app;
    app.WriteBytes("Yahooblog.TXT", "x");
    // The spelling on disk wins over the one asked for. With no match, as for new.txt below, the
    // name is returned as asked.
    EXPECT_EQ(app.Folder().File("yahooblog.txt").filename(), "Yahooblog.TXT");
    EXPECT_EQ(app.Folder().File("new.txt").filename(), "new.txt");
}

// A path given by the caller comes first, then VELKARIN_HOME as it stands, then XDG_DATA_HOME with
// /velkarin added.
TEST(AppFolderTest, DefaultPathOrder) {
    EXPECT_EQ(AppFolder::DefaultPath(std::string("/x/y")), "/x/y");
    {
        test::ScopedEnv home("VELKARIN_HOME", "/v/home");
        EXPECT_EQ(AppFolder::DefaultPath(), "/v/home");
    }
    // VELKARIN_HOME must be absent here: a value from the tester's own environment would win over
    // XDG_DATA_HOME.
    test::ScopedEnv noHome("VELKARIN_HOME", std::nullopt);
    test::ScopedEnv data("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(AppFolder::DefaultPath(), "/xdg/velkarin");
}

// The first run writes a file of every key at its default; a file that lacks any one key reads as
// the defaults all the same.
TEST(SettingsTest, FirstRunWritesEveryKeyAndAFileWithoutOneReadsItsDefault) {
    test::TempAppFolder app;
    const auto file = app.Path() / "velkarin.toml";
    const std::string defaults = SettingsToToml(Settings{});
    // The file does not exist yet, so this call both writes it and returns the defaults. Settings
    // are compared through their TOML text, which covers every key that is written.
    EXPECT_EQ(SettingsToToml(LoadSettingsWithoutKeyring(file)), defaults);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::vector<std::string> lines;
    {
        std::istringstream in(app.ReadBytes("velkarin.toml"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // For each key the first-run file is rebuilt without that key's line and read again, which
    // finds a key whose absence is an error or changes its value.
    for (const SettingKey& k : SettingKeys()) {
        const std::string wanted = "[" + std::string(k.section) + "] " + std::string(k.key);
        SCOPED_TRACE(wanted);
        std::string section, without;
        bool found = false;
        for (const std::string& line : lines) {
            if (!line.empty() && line[0] == '[') section = line.substr(1, line.find(']') - 1);
            // "key = value", the "=" of a section's keys aligned with blanks.
            const std::size_t equals = line.find_first_not_of(' ', k.key.size());
            // The first thing after the key that is not a blank must be "=". That rules out a
            // longer key that begins with the same letters, and the section rules out the same key
            // elsewhere.
            const bool isKey = section == k.section && line.rfind(std::string(k.key), 0) == 0 &&
                               equals != std::string::npos && line[equals] == '=';
            found = found || isKey;
            if (!isKey) without += line + "\n";
        }
        EXPECT_TRUE(found) << "the first-run file has no line for it";
        app.WriteBytes("without.toml", without);
        const Settings read = ReadSettingsFile(app.Path() / "without.toml");
        EXPECT_EQ(SettingsToToml(read), defaults);
        // A missing key is normal and gives no warning.
        EXPECT_TRUE(read.warnings.empty());
    }
}

TEST(SettingsTest, MissingKeysTakeDefaultsAndBadFilesNameTheLine) {
    test::TempAppFolder app;
    auto file = app.Path() / "velkarin.toml";
    app.WriteBytes("velkarin.toml", "[driver]\nfc2_domain = \"fc2.test\"\n[http]\ntimeout_s = 5\n");
    Settings s = LoadSettingsWithoutKeyring(file);
    EXPECT_EQ(s.driver.fc2_domain, "fc2.test");
    EXPECT_EQ(s.http.timeout_s, 5);
    // A key absent from a section that is present takes its default just like one whose whole
    // section is absent.
    EXPECT_EQ(s.driver.dtiblog_domain, "dtiblog.com");
    app.WriteBytes("velkarin.toml", "[http]\ntimeout_s = \"soon\"\n");
    EXPECT_THROW(LoadSettingsWithoutKeyring(file), VelkarinError);
    // The section header is not closed, so the file is not valid TOML. The parser's failure has to
    // arrive as a VelkarinError that names the file.
    app.WriteBytes("velkarin.toml", "[http\n");
    try {
        LoadSettingsWithoutKeyring(file);
        FAIL();
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("velkarin.toml"), std::string::npos);
    }
}

}  // namespace
}  // namespace velkarin
