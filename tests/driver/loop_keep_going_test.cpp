// The loop that keeps going: every record tried, what is safe sent again after the wait asked for,
// what may have been made never sent again, and two posts to one host kept apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>

#include <ctime>
#include <map>
#include <thread>

#include "driver/blog_kind.h"
#include "driver/loop_retry.h"
#include "driver/post_run.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "loop_blogs.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::Creates;
using test::FakeWordPressRest;
using test::FakeXmlRpcBlog;
using test::HttpDateIn;
using test::RefuseTimes;
using ::testing::HasSubstr;

const char kLogin[] = "user";
const char kPassword[] = "pw";
// REST blogs take this password and XML-RPC blogs kPassword, so a list entry must pair the address
// with the right one.
const char kAppPassword[] = "abcd efgh ijkl mnop";

// What a command writes on stdout when stdout is a terminal (stderr goes nowhere).
std::string OutputOnTerminal(std::vector<std::string> argv) {
    // If no terminal can be opened the result is empty, and the caller's substring checks fail.
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only stdout is put on the terminal. Input and errors go to /dev/null, so the text read
        // back holds nothing but what the command wrote to stdout.
        dup2(slave, STDOUT_FILENO);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        // Replaces any value in the environment of the test run, as Run does for the commands it
        // starts.
        setenv("VELKARIN_PASSWORD", "", 1);
        // The pointers refer to the strings in argv, which must stay unchanged until execv, and
        // execv needs the null pointer at the end.
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv failed. _exit leaves without running the exit handlers and
        // flushing the buffers that fork copied from the test process.
        _exit(127);
    }
    // The parent has to give up its own copy: while any descriptor for this side stays open, the
    // read below would not report that the command is gone.
    close(slave);
    std::string out;
    char buffer[4096];
    // The terminal's end reads EIO once the command has exited and closed its side; a command still
    // writing after the deadline is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        // Worked out anew each round, so a command that keeps writing does not stretch the 120 s.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{master, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << argv[0] << " was still running on the terminal after 120 s and was killed";
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    // Collects the child, killed or not, so that no zombie stays behind. The status is not handed
    // on; callers judge by the text alone.
    waitpid(pid, &status, 0);
    return out;
}

const char* const kNewPost = test::kNewPostCall;
const char* const kRestCreate = test::kRestCreateRoute;

// Most tests here run the real command as a separate process, which sees the settings only through
// the file that WriteList writes. A change to app.settings must therefore come before WriteList,
// or the command runs with the old values.
class LoopKeepGoingTest : public ::testing::Test {
protected:
    LoopKeepGoingTest() {
        test::SendServicesNowhere(app.settings);
        // Two retries make three tries in all. The waits between them start at 0.05 s and double,
        // so a record that fails each time costs little time.
        app.settings.loop.retries = 2;
        app.settings.loop.backoff_s = 0.05;
    }

    std::unique_ptr<FakeXmlRpcBlog> XmlBlog(const std::string& password = kPassword) {
        return test::XmlRpcBlogWithDiary(kLogin, password);
    }
    std::unique_ptr<FakeWordPressRest> RestBlog() { return test::RestBlogWithDiary(kLogin, kAppPassword); }
    // Empties the old list first, so a test may call this again for a second run. Titles count
    // from 1.
    void WriteList(const std::vector<std::pair<std::string, std::string>>& urlAndPassword) {
        test::WriteLoopList(app, kLogin, urlAndPassword, [](int n) { return "記事 " + std::to_string(n); });
    }
    // The -q stands before the post command and extra after --loop. Output is captured, so stdout
    // is not a terminal in these runs.
    test::CommandResult Run(std::vector<std::string> extra = {}, bool quiet = false) {
        std::vector<std::string> argv = {VELKARIN_CLI, "--app-dir", app.Path().string()};
        if (quiet) argv.push_back("-q");
        argv.insert(argv.end(), {"post", "--loop"});
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::RunCommand(argv, {"VELKARIN_PASSWORD="});
    }
    // The history's outcomes of one blog, oldest first.
    std::vector<std::string> Outcomes(const std::string& blogUrl) {
        auto r = test::RunCommand({VELKARIN_CLI, "--app-dir", app.Path().string(), "history", "--json"});
        std::vector<std::string> out;
        for (const auto& row : nlohmann::json::parse(r.out)) {
            // Inserting at the front turns the order of the command's rows round, giving the
            // oldest first.
            if (row["blog_url"] == blogUrl) out.insert(out.begin(), row["outcome"].get<std::string>());
        }
        return out;
    }

    test::TempAppFolder app;
};

// Nine blogs, each ending its create in a different way, go through one run. The checks compare
// what each blog received and kept with what the command reported.
TEST_F(LoopKeepGoingTest, EveryRecordIsTriedAndOnlyWhatIsSafeIsSentAgain) {
    test::EveryWayBlogs blogs(kLogin, kPassword, kAppPassword);
    // The names bind by position, so they must follow the order of All(). They refer to members of
    // blogs and do not own the servers.
    auto [ok, busyOnce, tooManyOnce, tooManyUntilDate, failsAfterMaking, closesAfterMaking, alwaysBusy, wrongLogin,
          lastOk] = blogs.All();
    WriteList(blogs.List());

    const auto r = Run({"--keep-going"}, true);

    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The nine records add up as 5 + 2 + 2. Posted are the first four and the last, failed are the
    // always busy one and the wrong login, and to be checked are the two that made the post but
    // gave no usable answer.
    EXPECT_THAT(r.out, HasSubstr("5 件投稿、2 件失敗、2 件要確認、0 件スキップ\n"));
    // creates and posts are counted apart because they can differ: a refused create reaches the
    // blog and leaves no post. For "503 once" that is 2 creates and 1 post, for "503 every time" 3
    // creates and none.
    struct Case {
        const char* name;
        const test::FakeServer& server;
        const char* create;
        std::size_t creates;  // create requests that reached the blog
        std::size_t posts;    // posts the blog holds
        std::size_t wanted;
    };
    const Case cases[] = {
        {"posted", *ok, kNewPost, 1, ok->Posts().size(), 1},
        {"503 once", *busyOnce, kRestCreate, 2, busyOnce->Posts().size(), 1},
        {"429 once, Retry-After: 1", *tooManyOnce, kNewPost, 2, tooManyOnce->Posts().size(), 1},
        {"429 once, an HTTP date", *tooManyUntilDate, kRestCreate, 2, tooManyUntilDate->Posts().size(), 1},
        {"500 after making it", *failsAfterMaking, kNewPost, 1, failsAfterMaking->Posts().size(), 1},
        {"closed after making it", *closesAfterMaking, kRestCreate, 1, closesAfterMaking->Posts().size(), 1},
        {"503 every time", *alwaysBusy, kRestCreate, 3, alwaysBusy->Posts().size(), 0},
        {"wrong login", *wrongLogin, kNewPost, 0, wrongLogin->Posts().size(), 0},
        {"posted after the failures", *lastOk, kNewPost, 1, lastOk->Posts().size(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker in create is a piece of the body for XML-RPC and the request target for REST;
        // Creates accepts either.
        EXPECT_EQ(Creates(c.server, c.create).size(), c.creates);
        EXPECT_EQ(c.posts, c.wanted);
    }
    // The wrong login is asked once: the category lookup it fails at is not sent again.
    EXPECT_EQ(wrongLogin->Requests().size(), 1u);
    // The second try waits as long as the blog asked.
    const auto again = Creates(*tooManyOnce, kNewPost);
    // The blog asked for 1 s; the 50 ms less allows for the clock times being taken on arrival.
    EXPECT_GE(again[1].at - again[0].at, std::chrono::milliseconds(950));
    // Every try is in the history; a perhaps-made post is there as such.
    EXPECT_EQ(Outcomes(busyOnce->Root()), (std::vector<std::string>{"failed", "posted"}));
    // A single "unknown" row shows that there was no second try, which could have made a second
    // post.
    EXPECT_EQ(Outcomes(failsAfterMaking->Endpoint()), std::vector<std::string>{"unknown"});
    EXPECT_EQ(Outcomes(closesAfterMaking->Root()), std::vector<std::string>{"unknown"});
    EXPECT_EQ(Outcomes(alwaysBusy->Root()), (std::vector<std::string>{"failed", "failed", "failed"}));
    // The message counts records from 1, and the wrong login is the eighth in List().
    EXPECT_THAT(r.err, HasSubstr("wploop.csv の 8 件目"));
}

// A later step failing on a post already made is sent again to that post, by its ID: never a second
// post. Without keeping going the loop stops as it always did.
TEST_F(LoopKeepGoingTest, ALaterStepThatFailsIsSentAgainToThePostMadeByItsId) {
    auto publishFailsOnce = XmlBlog();
    // The create itself goes through; refuseChange turns away the later calls that change the
    // post, here the first of them only.
    publishFailsOnce->refuseChange = RefuseTimes(1, 503);
    auto publishAlwaysFails = XmlBlog();
    // Far more refusals than the three tries can use up, so in this run no change gets through.
    publishAlwaysFails->refuseChange = RefuseTimes(1000, 500);
    WriteList({{publishFailsOnce->Endpoint(), kPassword}, {publishAlwaysFails->Endpoint(), kPassword}});

    const auto r = Run({"--keep-going"}, true);

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("1 件投稿、1 件失敗、0 件要確認、0 件スキップ"));
    // One create on each blog, though one record took two tries and the other three: the later
    // tries went to the post already there.
    for (const FakeXmlRpcBlog* blog : {publishFailsOnce.get(), publishAlwaysFails.get()})
        EXPECT_EQ(Creates(*blog, kNewPost).size(), 1u) << "one post made on each blog";
    ASSERT_EQ(publishFailsOnce->Posts().size(), 1u);
    EXPECT_TRUE(publishFailsOnce->Posts()[0].published);
    EXPECT_EQ(publishFailsOnce->Posts()[0].categoryId, "7");
    ASSERT_EQ(publishAlwaysFails->Posts().size(), 1u);
    EXPECT_FALSE(publishAlwaysFails->Posts()[0].published);
    // The failed record names the post it left; every try is a row that names it.
    const std::string leftId = "1";  // the blog's first post
    EXPECT_THAT(r.err, HasSubstr("記事（ID " + leftId + "）"));
    auto history = test::RunCommand({VELKARIN_CLI, "--app-dir", app.Path().string(), "history", "--json"});
    // Pairs of outcome and post ID by blog address. As in Outcomes, inserting at the front puts
    // the oldest first.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> rows;
    for (const auto& row : nlohmann::json::parse(history.out))
        rows[row["blog_url"]].insert(rows[row["blog_url"]].begin(),
                                     {row["outcome"].get<std::string>(), row["post_id"].get<std::string>()});
    const std::string madeId = "1";
    // The failed row already has the ID, because the post existed before the refused change. The
    // retry ends with the same ID, not a new one.
    EXPECT_EQ(rows[publishFailsOnce->Endpoint()],
              (std::vector<std::pair<std::string, std::string>>{{"failed", madeId}, {"posted", madeId}}));
    EXPECT_EQ(rows[publishAlwaysFails->Endpoint()], (std::vector<std::pair<std::string, std::string>>{
                                                        {"failed", leftId}, {"failed", leftId}, {"failed", leftId}}));

    // The loop that stops at its first failure sends nothing again.
    auto once = XmlBlog();
    // The same single refusal that the run with --keep-going got over.
    once->refuseChange = RefuseTimes(1, 503);
    WriteList({{once->Endpoint(), kPassword}});
    const auto stopped = Run({}, true);
    EXPECT_NE(stopped.exitCode, 0);
    ASSERT_EQ(once->Posts().size(), 1u);
    EXPECT_FALSE(once->Posts()[0].published);
    // Creates filters by any marker, so here it counts edit calls. None reached the blog, and the
    // post stays an unpublished draft.
    EXPECT_EQ(Creates(*once, "<methodName>metaWeblog.editPost</methodName>").size(), 0u);
}

TEST_F(LoopKeepGoingTest, AWaitLongerThanAllowedFailsTheRecordSayingWhenToTryAgain) {
    // Kept going by the settings alone, and -q still prints the summary.
    app.settings.loop.keep_going = true;
    // The 600 s the blog asks for below exceeds these 30 s, so the record fails at once instead of
    // waiting.
    app.settings.loop.retry_after_max_s = 30;
    auto busy = XmlBlog();
    // Only the first create is refused. A second would have been accepted, so the single create
    // counted below shows that none was sent.
    busy->refuseNewPost = RefuseTimes(1, 503, "600");
    auto ok = XmlBlog();
    WriteList({{busy->Endpoint(), kPassword}, {ok->Endpoint(), kPassword}});

    const auto r = Run({}, true);

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("1 件投稿、1 件失敗、0 件要確認、0 件スキップ"));
    EXPECT_THAT(r.err, HasSubstr("600 秒待つよう求めています"));
    EXPECT_THAT(r.err, HasSubstr("以降にもう一度投稿してください"));
    EXPECT_EQ(Creates(*busy, kNewPost).size(), 1u);
    EXPECT_EQ(ok->Posts().size(), 1u);
}

TEST_F(LoopKeepGoingTest, AllPostedExitsZeroAndWithoutKeepGoingTheFirstFailureStillStops) {
    auto ok = XmlBlog();
    auto wrongLogin = XmlBlog("another password");
    auto after = XmlBlog();
    WriteList({{ok->Endpoint(), kPassword}, {after->Endpoint(), kPassword}});
    auto r = Run({"--keep-going"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("2 件投稿、0 件失敗、0 件要確認、0 件スキップ"));
    // Not a terminal: no progress line.
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("進捗")));
    // On a terminal: one line redrawn after each record.
    const std::string onTerminal =
        OutputOnTerminal({VELKARIN_CLI, "--app-dir", app.Path().string(), "post", "--loop", "--keep-going"});
    // \r returns to the start of the line and \033[K erases what stood there. The time left after
    // one record varies, so only its beginning is compared.
    EXPECT_THAT(onTerminal, HasSubstr("\r\033[K進捗 1/2 件（投稿 1、失敗 0）残り約 0:"));
    // The command's newline reads back as \r\n because the terminal adds the carriage return on
    // output.
    EXPECT_THAT(onTerminal, HasSubstr("\r\033[K進捗 2/2 件（投稿 2、失敗 0）残り約 0:00\r\n"));

    WriteList({{wrongLogin->Endpoint(), kPassword}, {after->Endpoint(), kPassword}});
    r = Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("で止まりました"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("件スキップ")));
    EXPECT_EQ(after->Posts().size(), 2u);  // the two runs' before, none of this one

    // Nor does it send anything again: a blog busy once stops it after the one try.
    auto busyOnce = XmlBlog();
    // A second create would succeed here, so the empty blog proves that the loop without
    // --keep-going did not try again.
    busyOnce->refuseNewPost = RefuseTimes(1, 503);
    WriteList({{busyOnce->Endpoint(), kPassword}, {after->Endpoint(), kPassword}});
    r = Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Creates(*busyOnce, kNewPost).size(), 1u);
    EXPECT_TRUE(busyOnce->Posts().empty());
    EXPECT_EQ(after->Posts().size(), 2u);
}

TEST_F(LoopKeepGoingTest, TwoPostsToOneHostLieAtLeastTheGapApart) {
    // With two posts to one host the second has to start at least half a second after the first.
    // The check below asks for 450 ms to leave room for timing noise.
    app.settings.loop.min_gap_s = 0.5;
    // One after another, and several at once: the other host's post does not wait.
    for (int parallel : {1, 4}) {
        SCOPED_TRACE(parallel);
        app.settings.loop.parallel = parallel;
        // New blogs each round, so the counts below start from zero.
        auto blog = XmlBlog();
        auto other = XmlBlog();
        // The same address stands first and third. With four at once both records could start
        // together, so only the gap keeps them apart.
        WriteList({{blog->Endpoint(), kPassword}, {other->Endpoint(), kPassword}, {blog->Endpoint(), kPassword}});

        const auto r = Run({"--keep-going"});

        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto creates = Creates(*blog, kNewPost);
        ASSERT_EQ(creates.size(), 2u);
        EXPECT_GE(creates[1].at - creates[0].at, std::chrono::milliseconds(450));
        EXPECT_EQ(other->Posts().size(), 1u);
    }
}

// Runs PostArticle in this process, not through the command, because the test needs app.cancel to
// stop it.
TEST_F(LoopKeepGoingTest, CancelEndsAWaitBeforeTryingAgainAtOnce) {
    // Much longer than the 10 s allowed below, so finishing in time proves that the cancel cut the
    // wait short.
    app.settings.loop.backoff_s = 30;
    auto busy = XmlBlog();
    busy->refuseNewPost = RefuseTimes(1000, 503);
    WriteList({{busy->Endpoint(), kPassword}});
    PostInput input;
    input.article.loop = true;
    input.keepGoing = true;
    // Cancels only once the blog has recorded the first create. By then the refusal is on its way
    // and the long wait comes next.
    std::thread canceller([&] {
        while (Creates(*busy, kNewPost).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.cancel.Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(PostArticle(app.Context(), input), Cancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Still one create: the cancel ended the run and did not merely start the next try early.
    EXPECT_EQ(Creates(*busy, kNewPost).size(), 1u);
}

TEST(PacingHostTest, WordPressBlogsAreTheirHostAndPortOtherServicesOneHostEach) {
    const BlogService& xmlrpc = *FindBlogService("xmlrpc");
    const BlogService& rest = *FindBlogService("wordpress-rest");
    const BlogService& hatena = *FindBlogService("hatena");
    EXPECT_EQ(PacingHost(xmlrpc, "http://127.0.0.1:8001/xmlrpc.php"), "127.0.0.1:8001");
    EXPECT_NE(PacingHost(xmlrpc, "http://127.0.0.1:8001/xmlrpc.php"), PacingHost(xmlrpc, "http://127.0.0.1:8002/"));
    // The login in the address is dropped and the name put in lower case, so two spellings of one
    // blog share a gap.
    EXPECT_EQ(PacingHost(rest, "https://me:pw@Blog.Example/wp-json/"), "blog.example");
    // Two blogs under different domains of one service count as one host, so posts to them are
    // spaced out together.
    EXPECT_EQ(PacingHost(hatena, "https://a.hatenablog.com/"), PacingHost(hatena, "https://b.hatenablog.jp/"));
}

// Which failed tries a loop may send again: only what reached nothing, or what the blog turned away
// unread; of a browser blog only a login page that did not load.
TEST(JudgeFailedTryTest, OnlyWhatSentNothingIsSafeAgain) {
    const BlogService& xmlrpc = *FindBlogService("xmlrpc");
    const BlogService& fc2 = *FindBlogService("fc2");
    // safeAgain and unknown are never both true in the table. Both false means the record has
    // failed for good.
    struct Case {
        const char* name;
        std::function<void()> fail;
        const BlogService& kind;
        bool safeAgain;
        bool unknown;
    };
    // The same refused connection is safe again for XML-RPC but not for fc2, where it must come as
    // LoginPageNotLoaded. The verdict thus rests on the exception's type and the kind of blog, not
    // on the Failure value alone.
    const Case cases[] = {
        {"refused connection", [] { throw VelkarinError(Failure::ConnectionRefused, "x", "http"); }, xmlrpc, true,
         false},
        {"503 to the create", [] { throw CreateRefusedBusy(Failure::ServerError, "x", "publish", 5); }, xmlrpc, true,
         false},
        {"wrong login", [] { throw VelkarinError(Failure::WrongLogin, "x", "login"); }, xmlrpc, false, false},
        {"lost answer", [] { throw OutcomeUnknown(Failure::TimedOut, "x", "publish"); }, xmlrpc, false, true},
        {"made, then failed", [] { throw PostMadeError(Failure::ServerError, "x", "category", "12"); }, xmlrpc, false,
         false},
        {"browser: login page did not load",
         [] { throw LoginPageNotLoaded(Failure::ConnectionRefused, "x", "browser"); }, fc2, true, false},
        {"browser: refused connection later", [] { throw VelkarinError(Failure::ConnectionRefused, "x", "browser"); },
         fc2, false, false},
        {"browser: wrong login", [] { throw VelkarinError(Failure::WrongLogin, "x", "FC2"); }, fc2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
        } catch (const std::exception& e) {
            // e is caught by reference, so it keeps its real type and the judgement can tell the
            // exception classes apart.
            const TryVerdict v = JudgeFailedTry(e, c.kind);
            EXPECT_EQ(v.safeAgain, c.safeAgain);
            EXPECT_EQ(v.unknown, c.unknown);
        }
    }
}

// Starting from 2 s the waits go 2, 4, 8. The tenth would be 2 times 2 to the 9th, or 1024 s, and
// is held at 60.
TEST(BackoffTest, DoublesEachTimeUpToAMinute) {
    Settings::Loop loop;
    loop.backoff_s = 2;
    EXPECT_EQ(BackoffSeconds(loop, 1), 2);
    EXPECT_EQ(BackoffSeconds(loop, 3), 8);
    EXPECT_EQ(BackoffSeconds(loop, 10), 60);
}

}  // namespace
}  // namespace velkarin
