/*
 * Plays the part of a blog's REST interface: it lists categories, creates, changes and trashes
 * posts, and takes media uploads, keeping what it receives for the test to look at. A request
 * passes the password check, then a hook the test may have set, then validation, and only then
 * changes the stored lists. Those lists are guarded by mutex_, which is released before Send,
 * because Send may sleep. The hooks, notice, keepAs and the category list are read without that
 * lock in places, so they have to be set before requests arrive.
 */
#include "fakes/fake_wordpress_rest.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace velkarin::test {

namespace {

using nlohmann::json;

const char kJson[] = "application/json; charset=UTF-8";

// Packs three bytes into 24 bits and writes them as four digits of six bits. "Ma" has n = 2, so v
// is 0x4D6100 and the result is "TWE=". An empty string gives an empty result.
std::string Base64Of(const std::string& in) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        // n input bytes fill n + 1 digits, hence k <= n; the places left over become "=".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// The status is written into data as well as into the response, so data has to be a JSON object.
// It is taken by value, and the caller's copy stays as it was.
void Error(httplib::Response& res, int status, const std::string& code, const std::string& message,
           json data = json::object()) {
    data["status"] = status;
    res.status = status;
    res.set_content(json{{"code", code}, {"message", message}, {"data", data}}.dump(), kJson);
}

// WordPress's refusal of a request member: 400 rest_invalid_param naming it.
void InvalidParam(httplib::Response& res, const std::string& name, const std::string& why) {
    // Error adds the status beside params, so data ends up as an object with "params" (the name
    // mapped to the reason) and "status" 400.
    Error(res, 400, "rest_invalid_param", "Invalid parameter(s): " + name, json{{"params", {{name, why}}}});
}

// A REST date ("2026-12-24T07:00:00") as seconds since 1970, the blog's clock being UTC; -1 when
// it is none.
std::int64_t RestTime(const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    // The whole text must be used up: a trailing "Z" or "+09:00" makes the date invalid.
    if (!end || *end != '\0') return -1;
    // timegm reads the fields as UTC; mktime would shift the result by the time zone of the
    // machine running the tests.
    return static_cast<std::int64_t>(timegm(&tm));
}

// The reverse of RestTime. gmtime_r fills the local tm, so handlers on different threads do not
// share one buffer.
std::string RestDate(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// A text member: a string, or WordPress's {"raw": …} object.
std::string Text(const json& value) {
    // A value of neither form, such as a number, ends as empty text and not as a refusal.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("raw") && value["raw"].is_string()) return value["raw"].get<std::string>();
    return {};
}

// The quoted filename of a Content-Disposition header, as WordPress reads it.
std::string DispositionFileName(const std::string& header) {
    const std::string key = "filename=\"";
    const auto at = header.find(key);
    if (at == std::string::npos) return {};
    // The search starts behind the opening quote, so the quote found is the closing one:
    // filename="a.jpg" gives a.jpg. Without a closing quote the name counts as absent.
    const auto end = header.find('"', at + key.size());
    return end == std::string::npos ? std::string() : header.substr(at + key.size(), end - at - key.size());
}

}  // namespace

FakeWordPressRest::FakeWordPressRest(std::string user, std::string appPassword)
    : user_(std::move(user)), appPassword_(std::move(appPassword)) {
    // Sends the refusal itself when it returns false, so a handler must return at once and write
    // nothing more. The handlers hold copies of this and the other helpers, since they run after
    // the constructor has returned.
    auto authorized = [this](const httplib::Request& req, httplib::Response& res) {
        const std::string auth = req.get_header_value("Authorization");
        // When this hook is set, every request that gets here is refused with 401, even one with
        // the right password; the hook is given the header and supplies the body.
        if (refuseWith) {
            res.status = 401;
            res.set_content(refuseWith(auth), kJson);
            return false;
        }
        if (auth != "Basic " + Base64Of(user_ + ":" + appPassword_)) {
            Error(res, 401, "incorrect_password", "The provided password is an invalid application password.");
            return false;
        }
        return true;
    };
    // The members of a create or update, taken into `post`; false (and the refusal sent) when one
    // is not what WordPress takes.
    auto take = [this](const json& body, Post& post, httplib::Response& res) {
        // A member that is absent leaves the post's value alone; one that is present replaces the
        // whole list. Earlier members may already be written when a later one is refused, so
        // callers pass a post they can throw away.
        for (const char* id : {"categories", "tags"}) {
            if (!body.contains(id)) continue;
            const json& list = body[id];
            if (!list.is_array()) {
                InvalidParam(res, id, std::string(id) + " is not of type array.");
                return false;
            }
            std::vector<long> ids;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string at = std::string(id) + "[" + std::to_string(i) + "]";
                if (!list[i].is_number_integer()) {
                    InvalidParam(res, id, at + " is not of type integer.");
                    return false;
                }
                const long value = list[i].get<long>();
                // Only categories are looked up; any integer passes as a tag. If 5 is a category
                // and 99 is not, [5, 99] is kept as [5].
                const bool known =
                    std::string(id) == "tags" || std::any_of(categories_.begin(), categories_.end(),
                                                             [&](const auto& c) { return c.first == value; });
                // WordPress drops an ID it has no term for without a word (wp_set_object_terms
                // skips it): the post is made without that category.
                if (known) ids.push_back(value);
            }
            (std::string(id) == "tags" ? post.tags : post.categories) = ids;
        }
        // Both dates are proved here to be strings that RestTime can read, which the plain get
        // calls further down and timeOf rely on.
        for (const char* name : {"date", "date_gmt"}) {
            if (body.contains(name) && (!body[name].is_string() || RestTime(body[name].get<std::string>()) < 0)) {
                InvalidParam(res, name, std::string("Invalid date."));
                return false;
            }
        }
        if (body.contains("status")) {
            static const char* kStatuses[] = {"publish", "future", "draft", "pending", "private"};
            // A status that is no string becomes empty, matches none of the names and is refused.
            const std::string status = body["status"].is_string() ? body["status"].get<std::string>() : "";
            if (std::none_of(std::begin(kStatuses), std::end(kStatuses), [&](const char* s) { return status == s; })) {
                InvalidParam(res, "status", "status is not one of publish, future, draft, pending, private.");
                return false;
            }
            // Only the wish is noted. Creating weighs it against the post's date before it sets
            // the status, while an update takes it as asked.
            post.askedStatus = status;
        }
        if (body.contains("featured_media")) {
            if (!body["featured_media"].is_number_integer()) {
                InvalidParam(res, "featured_media", "featured_media is not of type integer.");
                return false;
            }
            post.featuredMedia = body["featured_media"].get<long>();
        }
        if (body.contains("title")) post.title = Text(body["title"]);
        if (body.contains("content")) post.content = Text(body["content"]);
        if (body.contains("excerpt")) post.excerpt = Text(body["excerpt"]);
        // A slug of another type is passed over without a refusal.
        if (body.contains("slug") && body["slug"].is_string()) post.slug = body["slug"].get<std::string>();
        if (body.contains("date")) post.date = body["date"].get<std::string>();
        if (body.contains("date_gmt")) post.dateGmt = body["date_gmt"].get<std::string>();
        return true;
    };
    // The time a post goes public: date_gmt, else date (the blog keeps UTC), else now.
    auto timeOf = [](const Post& post) {
        if (!post.dateGmt.empty()) return RestTime(post.dateGmt);
        if (!post.date.empty()) return RestTime(post.date);
        return static_cast<std::int64_t>(std::time(nullptr));
    };
    // The post as WordPress's answer describes it.
    auto describe = [this, timeOf](const Post& post) {
        // Worked out anew for each answer, so a post without a date is described with the time of
        // that answer.
        const std::int64_t time = timeOf(post);
        return json{{"id", post.id},
                    {"date", RestDate(time)},
                    {"date_gmt", RestDate(time)},
                    {"slug", post.slug},
                    {"status", post.status},
                    {"link", Base() + "/?p=" + std::to_string(post.id)},
                    {"title", {{"raw", post.title}, {"rendered", post.title}}},
                    {"content", {{"raw", post.content}, {"rendered", post.content}}},
                    {"excerpt", {{"raw", post.excerpt}, {"rendered", post.excerpt}}},
                    {"featured_media", post.featuredMedia},
                    {"categories", post.categories},
                    {"tags", post.tags}};
    };
    Http().Get("/wp-json/wp/v2/categories", [this, authorized](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        // An absent "search" reads as an empty string, which is found in any name, so all
        // categories are listed. Otherwise the match is a case-sensitive part of the name.
        const std::string search = req.get_param_value("search");
        json list = json::array();
        for (const auto& [id, name] : categories_) {
            if (name.find(search) != std::string::npos) list.push_back({{"id", id}, {"name", name}});
        }
        // Tells a client that reads page by page that there is nothing after this answer.
        res.set_header("X-WP-TotalPages", "1");
        // notice is put ahead of the JSON text, so when it is not empty the client has to find
        // where the JSON begins. Refusals sent through Error go out without it.
        res.set_content(notice + list.dump(), kJson);
    });
    Http().Post("/wp-json/wp/v2/posts",
                [this, authorized, take, timeOf, describe](const httplib::Request& req, httplib::Response& res) {
                    if (!authorized(req, res)) return;
                    // Asked before the body is read, so a refused create stores nothing. A hook
                    // that returns std::nullopt lets this request through, which allows refusing
                    // the first tries and accepting a later one.
                    if (refuseCreate) {
                        if (const std::optional<RefusalAnswer> refusal = refuseCreate()) {
                            if (!refusal->retryAfter.empty()) res.set_header("Retry-After", refusal->retryAfter);
                            Error(res, refusal->status, "busy", "The server is busy.");
                            return;
                        }
                    }
                    const auto body = json::parse(req.body, nullptr, false);
                    // A discarded parse result is no object either, so malformed JSON and a valid
                    // array or number get the same refusal.
                    if (!body.is_object()) {
                        Error(res, 400, "rest_invalid_json", "Invalid JSON body passed.");
                        return;
                    }
                    Post post;
                    post.raw = req.body;
                    if (!take(body, post, res)) return;
                    // WordPress's rule: a time less than a minute ahead has as good as come and is published; a
                    // post to publish dated further ahead waits for its time.
                    const std::int64_t ahead = timeOf(post) - static_cast<std::int64_t>(std::time(nullptr));
                    post.status = post.askedStatus.empty() ? "draft" : post.askedStatus;
                    // "future" dated 30 seconds ahead becomes "publish", and "publish" dated 3600
                    // seconds ahead becomes "future". The two conditions exclude each other, so
                    // the second line cannot undo the first. Drafts, pending and private posts
                    // keep their status whatever the date.
                    if (post.status == "future" && ahead < 60) post.status = "publish";
                    if (post.status == "publish" && ahead >= 60) post.status = "future";
                    // Comes last so that it overrides both the requested status and the time rule.
                    if (!keepAs.empty()) post.status = keepAs;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        // The number comes from the list's size under the same lock as the push,
                        // so two creates at once cannot share one: the first post is 101, the next
                        // 102. Deleting only marks a post, so the list does not shrink and numbers
                        // are not used again.
                        post.id = 101 + static_cast<long>(posts_.size());
                        posts_.push_back(post);
                    }
                    Answer answer;
                    answer.body = notice + describe(post).dump();
                    // The post is already stored here, so the hook can present a create that
                    // worked to the client as failed, slow or cut short. No lock is held, so the
                    // hook may call Posts().
                    if (createAnswer) answer = createAnswer(post.id);
                    Send(res, answer);
                });
    // Serves both the update (POST) and the delete of one post; the method tells them apart below.
    auto edit = [this, authorized, take, describe](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        // The route's pattern lets only digits through to this point.
        const long id = std::stol(req.matches[1].str());
        // Unlike createAnswer, this hook replaces the whole operation: no post is looked up or
        // changed.
        if (editAnswer) {
            Send(res, editAnswer(req.method, id));
            return;
        }
        // A unique_lock, because it has to be let go before the answer is sent; Send may sleep,
        // and Posts() would wait all that time.
        std::unique_lock<std::mutex> lock(mutex_);
        Post* post = nullptr;
        // Posts made through the interface and those put in by AddPost can both be edited. The
        // pointer goes into a vector that a create may reallocate, so it is good only while the
        // lock is held.
        for (auto* list : {&posts_, &outside_}) {
            for (Post& p : *list)
                if (p.id == id) post = &p;
        }
        if (!post) {
            lock.unlock();
            Error(res, 404, "rest_post_invalid_id", "Invalid post ID.");
            return;
        }
        if (req.method == "DELETE") {
            if (post->status == "trash") {
                lock.unlock();
                Error(res, 410, "rest_already_trashed", "The post has already been deleted.");
                return;
            }
            // The post stays in its list as trash, so Posts() still shows it and a second delete
            // finds it and gets 410.
            post->status = "trash";
        } else {
            const auto body = json::parse(req.body, nullptr, false);
            if (!body.is_object()) {
                lock.unlock();
                Error(res, 400, "rest_invalid_json", "Invalid JSON body passed.");
                return;
            }
            // Changes are made on a copy, so an update refused halfway leaves the stored post as
            // it was.
            Post changed = *post;
            if (!take(body, changed, res)) return;
            // askedStatus still holds the wish from the create, so it is used only if this body
            // names a status. Otherwise a new title for a post waiting as "future", asked for as
            // "publish", would publish it.
            if (body.contains("status")) changed.status = changed.askedStatus;
            ++changed.updates;
            *post = changed;
        }
        // Copied under the lock, since the pointer must not be used once the lock is released.
        const Post copy = *post;
        lock.unlock();
        Answer answer;
        answer.status = 200;
        answer.body = notice + describe(copy).dump();
        Send(res, answer);
    };
    Http().Post(R"(/wp-json/wp/v2/posts/(\d+))", edit);
    Http().Delete(R"(/wp-json/wp/v2/posts/(\d+))", edit);
    Http().Post("/wp-json/wp/v2/media", [this, authorized](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        // With this hook set the upload is neither checked nor recorded.
        if (mediaAnswer) {
            Send(res, mediaAnswer());
            return;
        }
        if (req.body.empty()) {
            Error(res, 400, "rest_upload_no_data", "No data supplied.");
            return;
        }
        Media media;
        media.fileName = DispositionFileName(req.get_header_value("Content-Disposition"));
        if (media.fileName.empty()) {
            Error(res, 400, "rest_upload_no_content_disposition", "No Content-Disposition supplied.");
            return;
        }
        media.type = req.get_header_value("Content-Type");
        media.bytes = req.body.size();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Numbered under the lock like the posts: the first upload is 901, and the address
            // below may need that number.
            media.id = 901 + static_cast<long>(uploads_.size());
            // The file keeps its name where it is a plain one; the library renames any other.
            const bool plain = std::all_of(media.fileName.begin(), media.fileName.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
            });
            const auto dot = media.fileName.rfind('.');
            // With ID 901, "photo-1.jpg" keeps its name, while "桜.jpg" becomes "media-901.jpg".
            // Only the part from the last dot on is kept, and a name without a dot gets no
            // extension. fileName itself stays as it was sent.
            media.sourceUrl = Base() + "/wp-content/uploads/" +
                              (plain ? media.fileName
                                     : "media-" + std::to_string(media.id) +
                                           (dot == std::string::npos ? "" : media.fileName.substr(dot)));
            uploads_.push_back(media);
        }
        Answer answer;
        answer.body =
            notice +
            json{{"id", media.id}, {"media_type", "image"}, {"mime_type", media.type}, {"source_url", media.sourceUrl}}
                .dump();
        Send(res, answer);
    });
    Start();
}

// Sends an answer with its delay, status and optional cut. A negative cutAt sends the body whole.
void FakeWordPressRest::Send(httplib::Response& res, const Answer& answer) {
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    res.status = answer.status;
    if (answer.cutAt >= 0) {
        const std::string body = answer.body;
        const long cut = answer.cutAt;
        // The full length is announced, but the first call writes only the first cut bytes and the
        // next one returns false, which breaks off the transfer: of a 500-byte body with cutAt 100
        // the client gets 100 bytes and waits for 400 more. The provider runs after Send has
        // returned, so it holds its own copy of the body. The cut must not exceed the body's size.
        res.set_content_provider(body.size(), kJson,
                                 [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) sink.write(body.data(), static_cast<std::size_t>(cut));
                                     return offset == 0;
                                 });
        return;
    }
    res.set_content(answer.body, kJson);
}

// A copy in order of creation, with trashed posts included and those from AddPost left out.
std::vector<FakeWordPressRest::Post> FakeWordPressRest::Posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

// Gives the titles as they stand now, so a post renamed by an update appears under its new title.
std::vector<std::string> FakeWordPressRest::Created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> titles;
    for (const Post& p : posts_) titles.push_back(p.title);
    return titles;
}

// Puts a published post on the blog that did not come through the interface. Updates and deletes
// find it by its ID, but Posts() and Created() do not list it. The ID is not compared with those
// already in use; where two match, edits reach the one added here.
void FakeWordPressRest::AddPost(long id, const std::string& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    Post post;
    post.id = id;
    post.title = title;
    post.status = "publish";
    outside_.push_back(post);
}

std::vector<FakeWordPressRest::Media> FakeWordPressRest::Uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
}

}  // namespace velkarin::test
