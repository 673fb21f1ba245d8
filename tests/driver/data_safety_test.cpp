// Nothing the user saved is lost when a write fails, and the password shows up nowhere.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "fakes/fault_server.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

// Two good records are saved, then a file size limit makes the third write stop partway. The file
// must afterwards match its earlier bytes exactly, so the part already written has to be taken
// back.
TEST(DataSafetyTest, SaveOnAFullDiskKeepsEveryEarlierLineWhole) {
    test::TempAppFolder app;
    auto file = app.Path() / "wp.csv";
    SettingsRecord r{"id", "pw", "http://b/xmlrpc.php", "blog", "title", "cat", "body", "kw", "5"};
    AppendSettingsRecord(file, r);
    AppendSettingsRecord(file, r);
    const std::string before = app.ReadBytes("wp.csv");

    // The file may grow by 10 more bytes: the next record is written in part, then the write fails.
    struct sigaction ignore {
    }, old{};
    // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit returns
    // an error instead, which is what a full disk looks like to the code.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    tight.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // With 200 characters in the body the record cannot fit into the 10 bytes left, so the write
    // is sure to hit the limit.
    r.body = std::string(200, 'x');
    bool threw = false;
    try {
        AppendSettingsRecord(file, r);
    } catch (const VelkarinError& e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find("wp.csv"), std::string::npos) << e.what();
    }
    // The limit holds for the whole process and every file it writes, so it is lifted, and the old
    // signal handling put back, before the results are checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_TRUE(threw);
    EXPECT_EQ(app.ReadBytes("wp.csv"), before);
    EXPECT_EQ(ReadSettingsRecords(file).size(), 2u);
}

// Every process's arguments, scanned for a text.
bool AnyCommandLineHolds(const std::string& needle) {
    // Gives false when /proc cannot be opened.
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (dirent* e = readdir(proc)) {
        // Entries whose names start with a digit are processes; the others in /proc describe the
        // system.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        // The kernel parts the arguments with zero bytes, hence the binary read and the search
        // over the whole buffer: a text is found within one argument, not across two. A process
        // that has ended since it was listed just yields empty text.
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find(needle) != std::string::npos) found = true;
    }
    closedir(proc);
    return found;
}

TEST(DataSafetyTest, PasswordAppearsInNoFileMessageOrProcessArguments) {
    // Unusual enough that a match in output, a file or an argument list can only be this password.
    const std::string password = "Pw-7f3a9c-secret";
    test::TempAppFolder app;
    // Atomic because the server calls the handler while this thread is still waiting inside
    // RunCommand.
    std::atomic<bool> seenInArguments{false};
    std::atomic<int> calls{0};
    // A blog that answers the category list and newPost, then faults setting the category; while the
    // run is in the middle of its requests, every process's arguments are searched for the password.
    test::FaultServer blog(
        test::Fault::Delay,
        [&](const std::string&, const std::string& body) {
            ++calls;
            if (AnyCommandLineHolds(password)) seenInArguments = true;
            // The replies carry the run forward: category "c" exists with id 3, so the name given
            // below resolves, and the new post gets id 9. A request that is neither of these two
            // receives the fault.
            if (body.find("mt.getCategoryList") != std::string::npos) {
                return std::string(
                    "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data><value><struct>"
                    "<member><name>categoryId</name><value><string>3</string></value></member>"
                    "<member><name>categoryName</name><value><string>c</string></value></member>"
                    "</struct></value></data></array></value></param></params></methodResponse>");
            }
            if (body.find("metaWeblog.newPost") != std::string::npos) {
                return std::string(
                    "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>9</string>"
                    "</value></param></params></methodResponse>");
            }
            return std::string(
                "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultString"
                "</name><value><string>no</string></value></member></struct></value></fault></methodResponse>");
        },
        10);
    // The shops are switched on for this run, so their addresses must lead nowhere, or the test
    // would reach for the network.
    test::SendServicesNowhere(app.settings);
    test::WriteSettingsFile(app, app.settings);
    std::ofstream(app.Path() / "pass.txt") << password << "\n";

    auto run = test::RunCommand({VELKARIN_CLI,
                                 "--app-dir",
                                 app.Path().string(),
                                 "post",
                                 "--url",
                                 blog.Base() + "/xmlrpc.php",
                                 "--login",
                                 "me",
                                 "--blog-title",
                                 "b",
                                 "--title",
                                 "t",
                                 "--category",
                                 "c",
                                 "--body",
                                 "x",
                                 "--rakuten",
                                 "--amazon",
                                 "--search-keyword",
                                 "k",
                                 "--password-file",
                                 (app.Path() / "pass.txt").string()},
                                {"VELKARIN_PASSWORD="});
    EXPECT_EQ(run.exitCode, 1);
    // At least the list, the new post and the faulted call must have arrived; otherwise the search
    // of the arguments would have missed part of the run.
    EXPECT_GE(calls.load(), 3);
    EXPECT_FALSE(seenInArguments.load());
    EXPECT_EQ(run.out.find(password), std::string::npos);
    EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
    // The test's own password file holds the text being searched for, so it has to go before the
    // folder is scanned.
    std::filesystem::remove(app.Path() / "pass.txt");
    // Walks subfolders too, so whatever the failed run left behind is searched, in whichever file
    // it was written.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.Path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str().find(password), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace velkarin
