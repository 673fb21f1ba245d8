/*
 * Takes nine-field settings records through a comma-separated file and back, and feeds the reader
 * files laid out in other ways. Round trips save with AppendSettingsRecord and load with
 * ReadSettingsRecords; odd layouts are written as raw bytes and stepped through with
 * SettingsRecordReader, whose RecordLine tells where the current record began. Refusals arrive as
 * VelkarinError, and the tests look in its message for the field or line at fault.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

// Filled by position, so the values must follow the order in which the fields are declared. The
// body holds a CR LF and several fields hold Japanese, so one round trip covers line breaks and
// encoding together.
SettingsRecord Sample() { return {"id", "pa ss", "http://b/xmlrpc.php", "ブログ", "題", "日記", "a\r\nb", "鍵", "5"}; }

TEST(SettingsRecordsTest, RoundTripWithMultiLineBody) {
    test::TempAppFolder app;
    auto file = app.Path() / "wp.csv";
    AppendSettingsRecord(file, Sample());
    // The CR LF in the body is stored as a marker, which keeps the record on one line; the blank
    // in the password needs no quotes.
    EXPECT_EQ(app.ReadLines("wp.csv"),
              std::vector<std::string>{"id,pa ss,http://b/xmlrpc.php,ブログ,題,日記,a&vbcrlf&b,鍵,5"});
    auto records = ReadSettingsRecords(file);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], Sample());
}

TEST(SettingsRecordsTest, AppendKeepsEarlierLinesAndCreatesTheFileForTheOwnerOnly) {
    test::TempAppFolder app;
    auto file = app.Path() / "wp.csv";
    SettingsRecord second = Sample();
    second.loginId = "two";
    AppendSettingsRecord(file, Sample());
    AppendSettingsRecord(file, second);
    auto records = ReadSettingsRecords(file);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].loginId, "two");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsRecordsTest, EmptyFieldsAndTypedMarker) {
    test::TempAppFolder app;
    auto file = app.Path() / "wp.csv";
    AppendSettingsRecord(file, SettingsRecord{});
    SettingsRecord r = Sample();
    r.searchKeyword = "";
    r.itemCount = "";
    AppendSettingsRecord(file, r);
    auto lines = app.ReadLines("wp.csv");
    // Nine empty fields make eight commas, so the line is not blank and comes back as a record
    // instead of being skipped.
    EXPECT_EQ(lines[0], ",,,,,,,,");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), ",,");
    auto records = ReadSettingsRecords(file);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], SettingsRecord{});
    EXPECT_EQ(records[1].itemCount, "");
    // A typed line-break marker would come back as a line break: refused, naming the field.
    r.body = "x&vbcrlf&y";
    try {
        AppendSettingsRecord(file, r);
        FAIL() << "a body the file cannot hold was saved";
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("本文"), std::string::npos) << e.what();
    }
    // The refused append must leave the file as it was: two records, with no partial third.
    EXPECT_EQ(ReadSettingsRecords(file).size(), 2u);
}

TEST(SettingsRecordsTest, CommasQuotesAndLineEndsInEveryFieldRoundTrip) {
    test::TempAppFolder app;
    auto file = app.Path() / "wp.csv";
    SettingsRecord r;
    for (std::size_t i = 0; i < SettingsRecord::kFieldCount; ++i) r.Field(i) = "a,b\"c\" " + std::to_string(i) + ",";
    r.password = "\"pw,\"\"";
    // CR LF, a lone LF and a closing lone CR must each come back unchanged, so line ends may not
    // be normalised on the way.
    r.body = "一行目, \"引用\"\r\n二行目\n三行目\r";
    SettingsRecord next = Sample();
    AppendSettingsRecord(file, r);
    AppendSettingsRecord(file, next);
    // A search backwards from position 0 can match only at the start, so this tests a prefix.
    // Quotes inside a field are doubled and the field is wrapped in two more: the password's
    // opening quote becomes three, its closing pair five.
    EXPECT_EQ(app.ReadLines("wp.csv")[0].rfind(R"("a,b""c"" 0,","""pw,""""",)", 0), 0u) << app.ReadLines("wp.csv")[0];
    auto records = ReadSettingsRecords(file);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], r);
    EXPECT_EQ(records[1], next);
}

TEST(SettingsRecordsTest, LfEndsBlankLinesAndLineNumbers) {
    test::TempAppFolder app;
    // Kept by hand on this system: LF ends, blank lines before, between and after the records.
    app.WriteBytes("list.csv", "\n \n1,2,3,4,5,6,7,8,9\n\n\na,b,c,d,e,f,g,h,i\n\r\n\n");
    SettingsRecordReader reader(app.Path() / "list.csv");
    SettingsRecord r;
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r, (SettingsRecord{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(reader.RecordLine(), 3u);
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r, (SettingsRecord{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    EXPECT_EQ(reader.RecordLine(), 6u);
    EXPECT_FALSE(reader.Next(r));
}

TEST(SettingsRecordsTest, AFileWrittenAsUtf8IsToldByItsFirstJapaneseLineAndAByteOrderMarkIsSkipped) {
    const std::string record = "1,2,3,4,5,6,7,8,9\r\n";
    const struct {
        const char* name;
        std::string bytes;
        // The line, counted from 1, where UTF-8 text is first recognised, or 0 for none; a
        // byte-order mark alone leaves it 0.
        std::size_t utf8Line;
    } cases[] = {
        {"Shift_JIS with Japanese", Utf8ToCp932(record + "日記,2,3,4,5,6,7,8,9\r\n"), 0},
        {"ASCII only", record, 0},
        {"UTF-8 after CR LF, LF and a lone CR", "x\r\ny\nz\r" + std::string("日記,2,3,4,5,6,7,8,9\r\n"), 4},
        {"byte-order mark before ASCII", "\xEF\xBB\xBF" + record, 0},
        {"byte-order mark before UTF-8",
         "\xEF\xBB\xBF"
         "日記,2,3,4,5,6,7,8,9\r\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecordReader reader("list.csv", c.bytes);
        EXPECT_EQ(reader.Utf8Line(), c.utf8Line);
    }
    SettingsRecordReader marked("list.csv", "\xEF\xBB\xBF" + record);
    SettingsRecord r;
    ASSERT_TRUE(marked.Next(r));
    EXPECT_EQ(r.loginId, "1");
}

TEST(SettingsRecordsTest, TenFieldsOnALineAreRefusedNamingTheLineInsteadOfShifting) {
    test::TempAppFolder app;
    app.WriteBytes("list.csv", "1,2,3,4,5,6,7,8,9\r\nid,pass,word,http://b/,t,t,c,body,k,5\r\n");
    SettingsRecordReader reader(app.Path() / "list.csv");
    SettingsRecord r;
    ASSERT_TRUE(reader.Next(r));
    try {
        reader.Next(r);
        FAIL() << "a record with a tenth field was read";
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("2 行目"), std::string::npos) << e.what();
        // The message may give the line but not its contents: "word" could be half of a password
        // typed with a bare comma.
        EXPECT_EQ(std::string(e.what()).find("word"), std::string::npos) << e.what();
    }
}

TEST(SettingsRecordsTest, ReaderTakesTheNextNineFieldsWhateverTheLinesAre) {
    test::TempAppFolder app;
    // Line 1 has five fields, line 2 four: together one record. Inside a record an empty line
    // counts as one empty field; a quoted field keeps its comma.
    app.WriteBytes("list.csv",
                   "a,b,c,d,e\r\nf,g,h,i\r\n"
                   "\"x,y\",2,3,4,5,6,7,8\r\n\r\n"
                   "1,2,3\r4,5,6,7,8,9,extra\r\n");
    SettingsRecordReader reader(app.Path() / "list.csv");
    SettingsRecord r;
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r, (SettingsRecord{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r, (SettingsRecord{"x,y", "2", "3", "4", "5", "6", "7", "8", ""}));
    EXPECT_EQ(reader.RecordLine(), 3u);
    // Nine fields and then "extra": a tenth field would shift every record after it.
    try {
        reader.Next(r);
        FAIL() << "a record with a tenth field was not reported";
    } catch (const VelkarinError& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("list.csv"), std::string::npos) << msg;
        EXPECT_NE(msg.find("5 行目"), std::string::npos) << msg;
    }
    // A record the file cuts short names its own line.
    app.WriteBytes("short.csv", "\r\n1,2,3\r\n");
    SettingsRecordReader shortReader(app.Path() / "short.csv");
    try {
        shortReader.Next(r);
        FAIL() << "a record cut short was not reported";
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("2 行目"), std::string::npos) << e.what();
    }
}

TEST(SettingsRecordsTest, LastRecordWithoutLineEndAndTrailingEmptyField) {
    test::TempAppFolder app;
    app.WriteBytes("a.csv", "1,2,3,4,5,6,7,8,");
    auto records = ReadSettingsRecords(app.Path() / "a.csv");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].itemCount, "");
    app.WriteBytes("b.csv", "1,2,3,4,5,6,7,8\r\n");
    // The line end after the eighth field does not open an empty ninth, as the closing comma in
    // a.csv does, so this record is cut short.
    EXPECT_THROW(ReadSettingsRecords(app.Path() / "b.csv"), VelkarinError);
    EXPECT_THROW(ReadSettingsRecords(app.Path() / "missing.csv"), VelkarinError);
}

TEST(SettingsRecordsTest, CharactersShiftJisLacks) {
    test::TempAppFolder app;
    auto file = app.Path() / "wp.csv";
    SettingsRecord r = Sample();
    r.body = "絵文字\xF0\x9F\x98\x80";
    AppendSettingsRecord(file, r);
    // U+1F600 is 128512 in decimal. The body keeps it as a character reference, which reading does
    // not turn back; the title below is refused instead.
    EXPECT_EQ(ReadSettingsRecords(file)[0].body, "絵文字&#128512;");
    r.articleTitle = "題\xF0\x9F\x98\x80";
    try {
        AppendSettingsRecord(file, r);
        FAIL();
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("タイトル"), std::string::npos);
    }
    EXPECT_EQ(ReadSettingsRecords(file).size(), 1u);
}

}  // namespace
}  // namespace velkarin
