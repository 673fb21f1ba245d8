/*
 * Answers AtomPub requests over loopback HTTP and keeps what each one carried, so a test can read
 * back what a client sent. The constructor builds the shared steps as lambdas: a request must pass
 * the credential check, then its body is parsed into an Entry, then it is stored and answered
 * through AnswerEntry. Entries are numbered from 1 by their place in one vector shared by both
 * collections. Handlers and the reading methods run on different threads, so the entries and the
 * refusal count are touched under entriesMutex_.
 */
#include "fakes/fake_atompub.h"
#include "platform/text.h"

#include <pugixml.hpp>

namespace velkarin::test {

namespace {

// Searches depth first and stops at the first hit. It relies on pugixml's default parsing, which
// keeps a CDATA section as a node of its own type instead of merging it into plain text.
bool HoldsCdata(const pugi::xml_node& node) {
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_cdata || HoldsCdata(child)) return true;
    }
    return false;
}

// "user:key" of a Basic Authorization header; empty when the header is no such thing.
std::string BasicCredentials(const std::string& header) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (header.rfind("Basic ", 0) != 0) return {};
    std::string out;
    // `bits` counts the decoded bits not yet written out, and `value` holds them in its low end.
    // For "YTpi", Y (24) and T (19) give 1555 with 12 bits waiting; shifting right by 4 yields 97,
    // "a", and leaves 4 bits for the next digit. The whole string decodes to "a:b".
    unsigned bits = 0, value = 0;
    for (char c : header.substr(6)) {
        if (c == '=') break;
        auto d = kDigits.find(c);
        if (d == std::string::npos) return {};
        // Bits already written out move up and finally drop off the unsigned value, which is
        // harmless because at most 12 low bits are still needed.
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace

FakeAtomPub::FakeAtomPub(std::string user, std::string apiKey) : user_(std::move(user)), apiKey_(std::move(apiKey)) {
    // Checks the credentials; false (the answer made) when they are wrong.
    auto authorized = [this](const httplib::Request& req, httplib::Response& res) {
        // A header that does not decode gives an empty string, which can never match because the
        // expected text holds at least the colon.
        if (BasicCredentials(req.get_header_value("Authorization")) == user_ + ":" + apiKey_) return true;
        std::lock_guard<std::mutex> lock(entriesMutex_);
        ++refused_;
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"AtomPub\"");
        res.set_content("Unauthorized", "text/plain");
        return false;
    };
    // Reads an entry as the services do; false (a 400 made) when it is none.
    auto parse = [](const httplib::Request& req, httplib::Response& res, Entry& e) {
        e.contentType = req.get_header_value("Content-Type");
        e.raw = req.body;
        pugi::xml_document doc;
        pugi::xml_node entry;
        // When the XML does not load, `entry` stays a null node and the next test turns it into a
        // 400.
        if (doc.load_buffer(req.body.data(), req.body.size())) entry = doc.child("entry");
        // pugixml does not resolve namespaces, so prefixes are compared as literal text: the entry
        // must bind exactly "app", and the lookups below use the same spelling.
        if (!entry || std::string(entry.attribute("xmlns").value()) != "http://www.w3.org/2005/Atom" ||
            std::string(entry.attribute("xmlns:app").value()) != "http://www.w3.org/2007/app") {
            res.status = 400;
            res.set_content("Invalid entry", "text/plain");
            return false;
        }
        // Looking up a child of a null node gives another null node, so an entry without
        // app:control simply reads as not scheduled, and its text below as empty.
        const pugi::xml_node scheduled = entry.child("app:control").child("hatenablog:scheduled");
        if (scheduled && std::string(entry.attribute("xmlns:hatenablog").value()) !=
                             "http://www.hatena.ne.jp/info/xmlns#hatenablog") {
            res.status = 400;
            res.set_content("Invalid entry: hatenablog prefix not bound", "text/plain");
            return false;
        }
        e.title = entry.child("title").text().get();
        e.author = entry.child("author").child("name").text().get();
        e.content = entry.child("content").text().get();
        e.contentTypeAttr = entry.child("content").attribute("type").value();
        // A PUT passes in a copy of the stored entry, so without this the new categories would be
        // appended to the old ones.
        e.categories.clear();
        for (pugi::xml_node c : entry.children("category")) e.categories.push_back(c.attribute("term").value());
        e.draft = entry.child("app:control").child("app:draft").text().get();
        e.scheduled = scheduled.text().get();
        e.updated = entry.child("updated").text().get();
        // Reading text gives the same string for CDATA and for escaped text, so the difference has
        // to be recorded separately.
        e.cdata = HoldsCdata(entry);
        return true;
    };
    // The two helpers are captured by value because they are locals of the constructor, while the
    // handlers go on running after it returns.
    auto create = [this, authorized, parse](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        Entry e;
        e.collection = req.path;
        if (!parse(req, res, e)) return;
        std::size_t n;
        {
            // Storing and numbering happen under one lock, so two posts at once cannot get the
            // same number. The answer below is then built from the local copy without the lock.
            std::lock_guard<std::mutex> lock(entriesMutex_);
            entries_.push_back(e);
            n = entries_.size();
        }
        const std::string member = Base() + req.path + "/" + std::to_string(n);
        const bool livedoor = req.path.rfind("/atompub/", 0) == 0;
        res.status = answerStatus ? answerStatus : livedoor ? 200 : 201;
        if (tellEditAddress) res.set_header("Location", member);
        // The entry is already recorded here, so a test can spoil the answer and still find the
        // post in Entries().
        if (!answerBody.empty()) {
            res.set_content(answerBody, "application/atom+xml; type=entry; charset=utf-8");
            return;
        }
        AnswerEntry(res, e, n, tellEditAddress ? member : std::string());
    };
    // A member: the collection's path, "/", the entry's number.
    auto member = [this, authorized, parse](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        const std::size_t n = std::stoul(req.matches[2].str());
        // A unique_lock, so that it can be released before the answer is built.
        std::unique_lock<std::mutex> lock(entriesMutex_);
        // The test for 0 comes first because n - 1 would wrap around. Numbers run across both
        // collections, so the path must match too: entry 2 posted to one collection is not found
        // under the other.
        if (n < 1 || n > entries_.size() || entries_[n - 1].deleted ||
            entries_[n - 1].collection != req.matches[1].str()) {
            res.status = goneStatus;
            res.set_content(goneStatus == 410 ? "Gone" : "Not Found", "text/plain");
            return;
        }
        Entry& stored = entries_[n - 1];
        if (req.method == "DELETE") {
            // The entry is marked, not erased, so the numbers of later entries stay valid.
            stored.deleted = true;
            res.status = 200;
            return;
        }
        if (req.method == "PUT") {
            // Parsing into a copy leaves the stored entry untouched when the new body is refused.
            // The copy also carries over the collection and the PUT count, which parse does not
            // set.
            Entry e = stored;
            if (!parse(req, res, e)) return;
            ++e.puts;
            stored = e;
        }
        // GET and a successful PUT both arrive here and answer with the entry as it now stands.
        const Entry copy = stored;
        lock.unlock();
        res.status = 200;
        AnswerEntry(res, copy, n, Base() + req.path);
    };
    Http().Post(R"(/([^/]+)/([^/]+)/atom/entry)", create);
    Http().Post(R"(/atompub/([^/]+)/article)", create);
    // Group 1 is the collection's path and group 2 the number, the order in which the member
    // handler reads them.
    for (const char* pattern : {R"((/[^/]+/[^/]+/atom/entry)/(\d+))", R"((/atompub/[^/]+/article)/(\d+))"}) {
        Http().Get(pattern, member);
        Http().Put(pattern, member);
        Http().Delete(pattern, member);
    }
    Start();
    alternateHref = Base() + "/entry/{n}";
}

// Writes the entry as Atom XML from the values it is given, without touching shared entries, so
// callers need no lock. An empty `member` leaves out the edit link.
void FakeAtomPub::AnswerEntry(httplib::Response& res, const Entry& e, std::size_t n, const std::string& member) {
    std::string href = alternateHref;
    if (auto at = href.find("{n}"); at != std::string::npos) href.replace(at, 3, std::to_string(n));
    std::string answer =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:app=\"http://www.w3.org/2007/app\""
        " xmlns:hatenablog=\"http://www.hatena.ne.jp/info/xmlns#hatenablog\">\n"
        "  <id>tag:example,2026:entry-" +
        std::to_string(n) + "</id>\n";
    if (!member.empty()) answer += "  <link rel=\"edit\" href=\"" + EscapeMarkup(member) + "\"/>\n";
    if (!href.empty()) {
        answer += "  <link rel=\"alternate\" type=\"text/html\" href=\"" + EscapeMarkup(href) + "\"/>\n";
    }
    answer += "  <title>" + EscapeMarkup(e.title) + "</title>\n";
    if (!e.updated.empty()) answer += "  <updated>" + EscapeMarkup(e.updated) + "</updated>\n";
    answer += "  <content type=\"text/html\">" + EscapeMarkup(e.content) + "</content>\n";
    for (const std::string& c : e.categories) answer += "  <category term=\"" + EscapeMarkup(c) + "\"/>\n";
    // An entry posted without a draft element is reported as "no".
    answer += "  <app:control><app:draft>" + EscapeMarkup(e.draft.empty() ? "no" : e.draft) + "</app:draft>";
    if (!e.scheduled.empty())
        answer += "<hatenablog:scheduled>" + EscapeMarkup(e.scheduled) + "</hatenablog:scheduled>";
    answer += "</app:control>\n</entry>\n";
    res.set_content(answer, "application/atom+xml; type=entry; charset=utf-8");
}

std::vector<FakeAtomPub::Entry> FakeAtomPub::Entries() const {
    std::lock_guard<std::mutex> lock(entriesMutex_);
    return entries_;
}

int FakeAtomPub::Refused() const {
    std::lock_guard<std::mutex> lock(entriesMutex_);
    return refused_;
}

}  // namespace velkarin::test
