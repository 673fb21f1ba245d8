/*
 * Keeps a small blog in memory and answers XML-RPC calls on it. A request first meets the refusal
 * hook for its method, then goes to Handle, which parses it, looks in faultFor, checks the login
 * and acts on the posts, uploads or categories under postsMutex_. The endpoint then sends the
 * returned XML, loses it, or puts an HTTP error in its place. A post's ID is its place in posts_
 * plus one, so posts are marked as gone and not erased. Apart from the atomic ones, the hooks and
 * the categories are set without that lock, so change them only while no request is running.
 */
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace velkarin::test {

namespace {

// The text is escaped here because it can hold words from the request, such as a method or file
// name; callers pass it as it is.
std::string Fault(int code, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <fault>\n    <value>\n      <struct>\n"
           "        <member>\n          <name>faultCode</name>\n          <value><int>" +
           std::to_string(code) +
           "</int></value>\n        </member>\n        <member>\n          <name>faultString</name>\n"
           "          <value><string>" +
           EscapeMarkup(text) +
           "</string></value>\n        </member>\n      </struct>\n    </value>\n  </fault>\n</methodResponse>\n";
}

// The value goes in unescaped: the caller hands over a complete typed element and has already
// escaped the text within it.
std::string Answer(const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <params>\n    <param>\n      <value>\n      " +
           value + "\n      </value>\n    </param>\n  </params>\n</methodResponse>\n";
}

// The text of an element: its character data and CDATA sections joined.
std::string AllText(const pugi::xml_node& node) {
    // Only direct children count, so text inside a nested element is left out. Character data "a",
    // a CDATA section "b" and character data "c" give "abc".
    std::string text;
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
    }
    return text;
}

// The text of a <value>: its typed child's (string, int, boolean, dateTime.iso8601, base64), or its
// own when it has no type.
std::string ValueText(const pugi::xml_node& value) {
    // The first child element wins, and white space around it is ignored. A struct or array holds
    // elements and no text of its own, so it comes out empty.
    for (pugi::xml_node c : value.children()) {
        if (c.type() == pugi::node_element) return AllText(c);
    }
    return AllText(value);
}

// The index counts from 0, while the param[4] of the XPath queries counts from 1 and means index 3
// here. A missing parameter gives empty text, which later reads as a wrong login, a false flag or
// an unknown post.
std::string ParamText(const pugi::xml_document& doc, int index) {
    auto params = doc.select_nodes("/methodCall/params/param");
    if (index >= static_cast<int>(params.size())) return {};
    return ValueText(params[static_cast<std::size_t>(index)].node().child("value"));
}

// An XML-RPC dateTime.iso8601 ("20261224T07:00:00", a "Z" or not) as seconds since 1970; the blog's
// clock is UTC. 0 when it is none.
std::int64_t IsoTime(const std::string& text) {
    std::tm tm{};
    // strptime returns where it stopped, so the next line can insist that nothing but a single "Z"
    // follows; an offset such as "+09:00" gives 0. timegm reads the fields as UTC whatever zone
    // the machine is in: "19700102T00:00:00" gives 86400.
    const char* end = strptime(text.c_str(), "%Y%m%dT%H:%M:%S", &tm);
    if (!end || !(*end == '\0' || (end[0] == 'Z' && end[1] == '\0'))) return 0;
    return static_cast<std::int64_t>(timegm(&tm));
}

// Works out the decoded size without decoding. Each digit carries 6 bits, while padding and line
// breaks are not counted: "TWFu" is 4 digits and 3 bytes, "TWE=" is 3 digits, 18 bits and so 2
// bytes.
std::size_t Base64Length(const std::string& text) {
    std::size_t digits = 0;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') ++digits;
    }
    return digits * 6 / 8;
}

bool IsTrue(const std::string& text) { return text == "1" || text == "true"; }

// An empty function tests false, so a method that neither makes nor changes a post goes straight
// to Handle. It is a named object so that the choice in the endpoint can bind a reference to one
// of the three hooks without copying it.
const std::function<std::optional<RefusalAnswer>()> kNoRefusal;

}  // namespace

FakeXmlRpcBlog::FakeXmlRpcBlog(std::string login, std::string password)
    : login_(std::move(login)), password_(std::move(password)) {
    auto endpoint = [this](const httplib::Request& req, httplib::Response& res) {
        // The Date header is set before any early return, so refusals and server errors carry it
        // too.
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        res.set_header("Date", date);
        // The body is not parsed yet, so the method is recognised by its exact text; white space
        // inside the methodName element would keep a call from matching a refusal hook.
        const bool newPost = req.body.find("<methodName>metaWeblog.newPost</methodName>") != std::string::npos;
        bool change = false;
        for (const char* method : {"mt.setPostCategories", "mt.publishPost", "metaWeblog.editPost"})
            change =
                change || req.body.find("<methodName>" + std::string(method) + "</methodName>") != std::string::npos;
        const auto& refuse = newPost ? refuseNewPost : change ? refuseChange : kNoRefusal;
        if (refuse) {
            // A hook that is set may still return nothing, which lets the call through, so one
            // hook can refuse the first call and accept the next. Handle has not run at this
            // point, so a refused call changes nothing.
            if (const std::optional<RefusalAnswer> refusal = refuse()) {
                res.status = refusal->status;
                if (!refusal->retryAfter.empty()) res.set_header("Retry-After", refusal->retryAfter);
                res.set_content("busy", "text/plain");
                return;
            }
        }
        bool lose = false;
        std::string answer = Handle(req.body, lose);
        // Handle has already run, so a post it accepted is kept although the client sees an error.
        // This test comes before the one for a lost answer: with both hooks set, the status is
        // sent.
        if (newPost && newPostStatusAfterCreate != 0) {
            res.status = newPostStatusAfterCreate;
            res.set_content("server error", "text/plain");
            return;
        }
        // Handle sets this flag only once newPost has stored its post, so a fault such as a wrong
        // password is delivered even while loseNewPostAnswer is on.
        if (!lose) {
            res.set_content(answer, "text/xml; charset=UTF-8");
            return;
        }
        // The whole answer promised, nothing of it sent.
        res.set_content_provider(answer.size(), "text/xml; charset=UTF-8",
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    };
    Http().Post("/xmlrpc.php", endpoint);
    // Seesaa's endpoint form.
    Http().Post("/rpc", endpoint);
    // An endpoint whose last word may also be someone's password.
    Http().Post("/xmlrpc/blog", endpoint);
    // Comes last, when the routes are in place, since requests may arrive from here on.
    Start();
}

// Returns a copy taken under the lock, so a test can look through it while the server goes on
// answering.
std::vector<FakeXmlRpcBlog::Post> FakeXmlRpcBlog::Posts() const {
    std::lock_guard<std::mutex> lock(postsMutex_);
    return posts_;
}

std::vector<FakeXmlRpcBlog::Media> FakeXmlRpcBlog::Uploads() const {
    std::lock_guard<std::mutex> lock(postsMutex_);
    return uploads_;
}

void FakeXmlRpcBlog::EmptyTrash() {
    std::lock_guard<std::mutex> lock(postsMutex_);
    // The entries stay in place, because erasing one would shift the IDs of the posts after it.
    for (Post& p : posts_) {
        if (p.trashed) p.gone = true;
    }
}

namespace {

// The members of a post's struct (the fourth parameter of newPost and editPost) taken into `p`.
void TakeMembers(const pugi::xml_document& doc, FakeXmlRpcBlog::Post& p) {
    // Only the members present in the struct are written, so an edit leaves the post's other
    // members as they were.
    for (auto m : doc.select_nodes("/methodCall/params/param[4]/value/struct/member")) {
        const std::string name = AllText(m.node().child("name"));
        const pugi::xml_node value = m.node().child("value");
        const std::string text = ValueText(value);
        if (name == "title") {
            p.title = text;
        } else if (name == "description") {
            p.description = text;
        } else if (name == "dateCreated") {
            p.dateCreated = text;
        } else if (name == "date_created_gmt") {
            p.dateCreatedGmt = text;
        } else if (name == "categories") {
            // Cleared first so that an edit replaces the list; without this the new names would be
            // added to the old ones.
            p.categories.clear();
            for (auto v : value.select_nodes("array/data/value")) p.categories.push_back(ValueText(v.node()));
        } else if (name == "mt_keywords") {
            p.keywords = text;
        } else if (name == "mt_excerpt") {
            p.excerpt = text;
        } else {
            p.otherMembers[name] = text;
        }
    }
    // WordPress's order: date_created_gmt, else dateCreated (read in the blog's zone, UTC here).
    if (!p.dateCreatedGmt.empty()) {
        // A text IsoTime cannot read gives 0, the same as no date, and dateCreated is not tried in
        // its place.
        p.date = IsoTime(p.dateCreatedGmt);
    } else if (!p.dateCreated.empty()) {
        p.date = IsoTime(p.dateCreated);
    }
}

}  // namespace

std::string FakeXmlRpcBlog::Handle(const std::string& body, bool& loseAnswer) {
    pugi::xml_document doc;
    if (!doc.load_string(body.c_str())) return Fault(-32700, "parse error. not well formed");
    std::string method = doc.select_node("/methodCall/methodName").node().text().get();
    // Checked before the login and before any change, so a listed method fails even with wrong
    // credentials and leaves the blog untouched.
    if (auto f = faultFor.find(method); f != faultFor.end()) return Fault(500, f->second);
    const bool postMethod = method == "mt.setPostCategories" || method == "mt.publishPost";
    // blogger.* methods lead with an application key.
    const int shift = method == "blogger.deletePost" ? 1 : 0;
    // Most calls lead with one ID, then user and password at indexes 1 and 2. blogger.deletePost
    // has the key at 0 and the post ID at 1, which moves them to 2 and 3.
    std::string user = ParamText(doc, 1 + shift);
    std::string pass = ParamText(doc, 2 + shift);
    if (user != login_ || pass != password_) return Fault(403, "Incorrect username or password.");
    // Held until the return, because find hands out pointers into posts_ and a newPost on another
    // thread could move the vector's storage.
    std::lock_guard<std::mutex> lock(postsMutex_);
    const std::time_t now = std::time(nullptr);
    // Published now: kept back when dated after the server's clock (WordPress's rule), or held back
    // in the status the blog holds new posts in.
    auto publish = [&](Post& p) {
        // The date must be in the post before this runs. A post dated exactly now, or with no date
        // (0), is not future. holdAs is copied, so changing it later does not affect posts already
        // published.
        p.published = true;
        p.future = p.date > now;
        p.heldAs = holdAs;
    };
    // The post of the ID in parameter `index`; nullptr for one the blog does not have.
    auto find = [&](int index) -> Post* {
        // Text that is no number becomes 0 and is turned down; "3" is posts_[2]. A post in the
        // trash is still found, and only one deleted for good is not.
        const std::size_t id = std::strtoul(ParamText(doc, index).c_str(), nullptr, 10);
        if (id == 0 || id > posts_.size() || posts_[id - 1].gone) return nullptr;
        return &posts_[id - 1];
    };
    if (method == "metaWeblog.newPost") {
        Post p;
        p.request = body;
        TakeMembers(doc, p);
        p.publishFlag = IsTrue(ParamText(doc, 4));
        if (p.publishFlag) publish(p);
        // The ID answered is the size after this push, so the first post is 1. The post is stored
        // before loseNewPostAnswer is read, so it exists even when its ID never reaches the
        // client.
        posts_.push_back(p);
        loseAnswer = loseNewPostAnswer;
        return Answer("<string>" + std::to_string(posts_.size()) + "</string>");
    }
    if (method == "metaWeblog.newMediaObject") {
        Media media;
        for (auto m : doc.select_nodes("/methodCall/params/param[4]/value/struct/member")) {
            const std::string name = AllText(m.node().child("name"));
            const std::string text = ValueText(m.node().child("value"));
            if (name == "name") media.name = text;
            if (name == "type") media.type = text;
            if (name == "bits") media.bytes = Base64Length(text);
        }
        // Refused before anything is stored, so a failed upload uses up no ID.
        if (media.name.empty() || media.bytes == 0) return Fault(500, "Could not write file " + media.name);
        const std::size_t id = 901 + uploads_.size();
        // The file keeps its name where it is a plain one; the library renames any other.
        const bool plain = std::all_of(media.name.begin(), media.name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        });
        // The extension starts at the last dot: as the first upload, "my photo.jpg" has a space
        // and becomes "media-901.jpg", and a name without a dot gets no extension. media.name
        // keeps the name as sent.
        const auto dot = media.name.rfind('.');
        const std::string file =
            plain ? media.name
                  : "media-" + std::to_string(id) + (dot == std::string::npos ? "" : media.name.substr(dot));
        media.url = Base() + "/wp-content/uploads/" + file;
        uploads_.push_back(media);
        return Answer("<struct><member><name>id</name><value><string>" + std::to_string(id) +
                      "</string></value></member><member><name>file</name><value><string>" + EscapeMarkup(file) +
                      "</string></value></member><member><name>url</name><value><string>" + EscapeMarkup(media.url) +
                      "</string></value></member><member><name>type</name><value><string>" + EscapeMarkup(media.type) +
                      "</string></value></member></struct>");
    }
    if (method == "mt.getCategoryList") {
        std::string v = "<array><data>\n";
        // The ID is put in as given to AddCategory. A client that undoes only the XML escaping of
        // a name still has one level left.
        for (const auto& [id, name] : categories_) {
            v += "  <value><struct>\n  <member><name>categoryId</name><value><int>" + id +
                 "</int></value></member>\n  <member><name>parentId</name><value><int>0</int></value></member>\n"
                 "  <member><name>categoryName</name><value><string>" +
                 EscapeMarkup(EscapeMarkup(name)) + "</string></value></member>\n</struct></value>\n";
        }
        return Answer(v + "</data></array>");
    }
    if (postMethod) {
        Post* p = find(0);
        if (!p) return Fault(404, "Invalid post ID.");
        if (method == "mt.setPostCategories") {
            // Takes the first categoryId found in the call; any further ones are ignored, and a
            // call with none leaves the field empty.
            p->categoryId = doc.select_node("//member[name='categoryId']/value").node().first_child().text().get();
            return Answer("<boolean>1</boolean>");
        }
        publish(*p);
        return Answer("<int>" + ParamText(doc, 0) + "</int>");
    }
    if (method == "metaWeblog.getPost") {
        const Post* p = find(0);
        if (!p) return Fault(404, "Invalid post ID.");
        const std::string id = ParamText(doc, 0);
        // As WordPress answers: a post kept back is "publish" here too, told apart only by its date
        // after the server's clock (the Date header).
        const std::string status = !p->published ? "draft" : !p->heldAs.empty() ? p->heldAs : "publish";
        std::string date;
        // An undated post gets no date member at all. Otherwise the number is written in UTC in
        // the form IsoTime reads, so 86400 becomes "19700102T00:00:00".
        if (p->date > 0) {
            const std::time_t t = static_cast<std::time_t>(p->date);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char text[32];
            std::strftime(text, sizeof text, "%Y%m%dT%H:%M:%S", &tm);
            date = std::string("<member><name>date_created_gmt</name><value><dateTime.iso8601>") + text +
                   "</dateTime.iso8601></value></member>";
        }
        return Answer("<struct>" + date + "<member><name>postid</name><value><string>" + id +
                      "</string></value></member><member><name>title</name><value><string>" + EscapeMarkup(p->title) +
                      "</string></value></member><member><name>link</name><value><string>" + Base() + "/?p=" + id +
                      "</string></value></member><member><name>post_status</name><value><string>" + status +
                      "</string></value></member></struct>");
    }
    if (method == "blogger.deletePost") {
        Post* p = find(1);
        if (!p) return Fault(404, "Sorry, no such post.");
        // WordPress trashes a post, and deletes for good one already in the trash.
        if (p->trashed) p->gone = true;
        // Set after the test above; the other way round, the first call would already delete for
        // good. A third call gets the 404 fault.
        p->trashed = true;
        return Answer("<boolean>1</boolean>");
    }
    if (method == "metaWeblog.editPost") {
        Post* p = find(0);
        if (!p) return Fault(404, "Invalid post ID.");
        // Comes before publish, which compares the new date with the clock.
        TakeMembers(doc, *p);
        // WordPress publishes or unpublishes by the flag.
        if (IsTrue(ParamText(doc, 4))) {
            publish(*p);
        } else {
            // heldAs may keep its old value, but getPost looks at published first and answers
            // "draft".
            p->published = false;
            p->future = false;
        }
        ++p->edits;
        return Answer("<boolean>1</boolean>");
    }
    // Reached only with the right login; with a wrong one an unknown method gets the 403 fault.
    return Fault(-32601, "server error. requested method " + method + " does not exist.");
}

}  // namespace velkarin::test
