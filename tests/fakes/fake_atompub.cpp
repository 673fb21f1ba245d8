#include "fakes/fake_atompub.h"

#include <pugixml.hpp>

namespace velkarin::test {

namespace {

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
    unsigned bits = 0, value = 0;
    for (char c : header.substr(6)) {
        if (c == '=') break;
        auto d = kDigits.find(c);
        if (d == std::string::npos) return {};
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
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        if (BasicCredentials(req.get_header_value("Authorization")) != user_ + ":" + apiKey_) {
            std::lock_guard<std::mutex> lock(entriesMutex_);
            ++refused_;
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"AtomPub\"");
            res.set_content("Unauthorized", "text/plain");
            return;
        }
        Entry e;
        e.collection = req.path;
        e.contentType = req.get_header_value("Content-Type");
        e.raw = req.body;
        pugi::xml_document doc;
        pugi::xml_node entry;
        if (doc.load_buffer(req.body.data(), req.body.size())) entry = doc.child("entry");
        if (!entry || std::string(entry.attribute("xmlns").value()) != "http://www.w3.org/2005/Atom" ||
            std::string(entry.attribute("xmlns:app").value()) != "http://www.w3.org/2007/app") {
            res.status = 400;
            res.set_content("Invalid entry", "text/plain");
            return;
        }
        e.title = entry.child("title").text().get();
        e.author = entry.child("author").child("name").text().get();
        e.content = entry.child("content").text().get();
        e.contentTypeAttr = entry.child("content").attribute("type").value();
        for (pugi::xml_node c : entry.children("category")) e.categories.push_back(c.attribute("term").value());
        e.draft = entry.child("app:control").child("app:draft").text().get();
        e.cdata = HoldsCdata(entry);
        std::size_t n;
        {
            std::lock_guard<std::mutex> lock(entriesMutex_);
            entries_.push_back(e);
            n = entries_.size();
        }
        const std::string member = Base() + req.path + "/" + std::to_string(n);
        std::string href = alternateHref;
        if (auto at = href.find("{n}"); at != std::string::npos) href.replace(at, 3, std::to_string(n));
        const bool livedoor = req.path.rfind("/atompub/", 0) == 0;
        res.status = answerStatus ? answerStatus : livedoor ? 200 : 201;
        res.set_header("Location", member);
        std::string answer =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:app=\"http://www.w3.org/2007/app\">\n"
            "  <id>tag:example,2026:entry-" +
            std::to_string(n) +
            "</id>\n"
            "  <link rel=\"edit\" href=\"" +
            EscapeMarkup(member) + "\"/>\n";
        if (!href.empty()) {
            answer += "  <link rel=\"alternate\" type=\"text/html\" href=\"" + EscapeMarkup(href) + "\"/>\n";
        }
        answer += "  <title>" + EscapeMarkup(e.title) + "</title>\n</entry>\n";
        res.set_content(answer, "application/atom+xml; type=entry; charset=utf-8");
    };
    Http().Post(R"(/([^/]+)/([^/]+)/atom/entry)", handler);
    Http().Post(R"(/atompub/([^/]+)/article)", handler);
    Start();
    alternateHref = Base() + "/entry/{n}";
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
