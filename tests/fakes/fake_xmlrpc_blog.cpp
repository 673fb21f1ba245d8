#include "fakes/fake_xmlrpc_blog.h"
#include "platform/text.h"

#include <pugixml.hpp>

#include <ctime>

namespace velkarin::test {

namespace {

std::string Fault(int code, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <fault>\n    <value>\n      <struct>\n"
           "        <member>\n          <name>faultCode</name>\n          <value><int>" +
           std::to_string(code) +
           "</int></value>\n        </member>\n        <member>\n          <name>faultString</name>\n"
           "          <value><string>" +
           EscapeMarkup(text) +
           "</string></value>\n        </member>\n      </struct>\n    </value>\n  </fault>\n</methodResponse>\n";
}

std::string Answer(const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <params>\n    <param>\n      <value>\n      " +
           value + "\n      </value>\n    </param>\n  </params>\n</methodResponse>\n";
}

std::string ParamText(const pugi::xml_document& doc, int index) {
    auto params = doc.select_nodes("/methodCall/params/param");
    if (index >= static_cast<int>(params.size())) return {};
    return params[static_cast<std::size_t>(index)].node().child("value").first_child().text().get();
}

}  // namespace

FakeXmlRpcBlog::FakeXmlRpcBlog(std::string login, std::string password)
    : login_(std::move(login)), password_(std::move(password)) {
    auto endpoint = [this](const httplib::Request& req, httplib::Response& res) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        res.set_header("Date", date);
        bool lose = false;
        std::string answer = Handle(req.body, lose);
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
    Start();
}

std::vector<FakeXmlRpcBlog::Post> FakeXmlRpcBlog::Posts() const {
    std::lock_guard<std::mutex> lock(postsMutex_);
    return posts_;
}

std::string FakeXmlRpcBlog::Handle(const std::string& body, bool& loseAnswer) {
    pugi::xml_document doc;
    if (!doc.load_string(body.c_str())) return Fault(-32700, "parse error. not well formed");
    std::string method = doc.select_node("/methodCall/methodName").node().text().get();
    if (auto f = faultFor.find(method); f != faultFor.end()) return Fault(500, f->second);
    const bool postMethod = method == "mt.setPostCategories" || method == "mt.publishPost";
    // blogger.* methods lead with an application key.
    const int shift = method == "blogger.deletePost" ? 1 : 0;
    std::string user = ParamText(doc, 1 + shift);
    std::string pass = ParamText(doc, 2 + shift);
    if (user != login_ || pass != password_) return Fault(403, "Incorrect username or password.");
    std::lock_guard<std::mutex> lock(postsMutex_);
    if (method == "metaWeblog.newPost") {
        Post p;
        for (auto m : doc.select_nodes("/methodCall/params/param[4]/value/struct/member")) {
            std::string name = m.node().child("name").text().get();
            std::string value = m.node().child("value").child("string").text().get();
            if (name == "title") p.title = value;
            if (name == "description") p.description = value;
            if (name == "date_created_gmt") {
                std::tm tm{};
                const std::string text = m.node().child("value").child("dateTime.iso8601").text().get();
                if (strptime(text.c_str(), "%Y%m%dT%H:%M:%SZ", &tm)) p.date = timegm(&tm);
            }
        }
        posts_.push_back(p);
        loseAnswer = loseNewPostAnswer;
        return Answer("<string>" + std::to_string(posts_.size()) + "</string>");
    }
    if (method == "mt.getCategoryList") {
        std::string v = "<array><data>\n";
        for (const auto& [id, name] : categories_) {
            v += "  <value><struct>\n  <member><name>categoryId</name><value><int>" + id +
                 "</int></value></member>\n  <member><name>parentId</name><value><int>0</int></value></member>\n"
                 "  <member><name>categoryName</name><value><string>" +
                 EscapeMarkup(EscapeMarkup(name)) + "</string></value></member>\n</struct></value>\n";
        }
        return Answer(v + "</data></array>");
    }
    if (postMethod) {
        std::size_t id = std::strtoul(ParamText(doc, 0).c_str(), nullptr, 10);
        if (id == 0 || id > posts_.size()) return Fault(404, "Invalid post ID.");
        Post& p = posts_[id - 1];
        if (method == "mt.setPostCategories") {
            p.categoryId = doc.select_node("//member[name='categoryId']/value").node().first_child().text().get();
            return Answer("<boolean>1</boolean>");
        }
        p.published = true;
        // WordPress's rule: kept back when dated after the server's clock.
        p.future = p.date > std::time(nullptr);
        return Answer("<int>" + std::to_string(id) + "</int>");
    }
    if (method == "metaWeblog.getPost") {
        std::size_t id = std::strtoul(ParamText(doc, 0).c_str(), nullptr, 10);
        if (id == 0 || id > posts_.size()) return Fault(404, "Invalid post ID.");
        const Post& p = posts_[id - 1];
        // As WordPress answers: a post kept back is "publish" here too, told apart only by its date
        // after the server's clock (the Date header).
        const std::string status = p.published ? "publish" : "draft";
        std::string date;
        if (p.date > 0) {
            const std::time_t t = static_cast<std::time_t>(p.date);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char text[32];
            std::strftime(text, sizeof text, "%Y%m%dT%H:%M:%S", &tm);
            date = std::string("<member><name>date_created_gmt</name><value><dateTime.iso8601>") + text +
                   "</dateTime.iso8601></value></member>";
        }
        return Answer("<struct>" + date + "<member><name>postid</name><value><string>" + std::to_string(id) +
                      "</string></value></member><member><name>title</name><value><string>" + EscapeMarkup(p.title) +
                      "</string></value></member><member><name>link</name><value><string>" + Base() + "/?p=" +
                      std::to_string(id) + "</string></value></member><member><name>post_status</name><value><string>" +
                      status + "</string></value></member></struct>");
    }
    if (method == "metaWeblog.editPost" || method == "blogger.deletePost") {
        std::size_t id = std::strtoul(ParamText(doc, shift).c_str(), nullptr, 10);
        if (id == 0 || id > posts_.size() || posts_[id - 1].trashed) return Fault(404, "Invalid post ID.");
        Post& p = posts_[id - 1];
        if (method == "blogger.deletePost") {
            p.trashed = true;
            return Answer("<boolean>1</boolean>");
        }
        for (auto m : doc.select_nodes("/methodCall/params/param[4]/value/struct/member")) {
            std::string name = m.node().child("name").text().get();
            std::string value = m.node().child("value").child("string").text().get();
            if (name == "title") p.title = value;
            if (name == "description") p.description = value;
        }
        ++p.edits;
        return Answer("<boolean>1</boolean>");
    }
    return Fault(-32601, "server error. requested method " + method + " does not exist.");
}

}  // namespace velkarin::test
