/*
 * Answers the blog and picture services' HTTP requests from memory, so a test can upload pictures,
 * post entries and then read back what arrived. The constructor registers a handler for each
 * address and starts the server last. An upload passes its credential check, is stored in
 * pictures_ and gets an address under /pictures/, which the GET handler later resolves to the same
 * element. Handlers run on server threads while the test reads through Pictures, Articles and
 * Refused, so mutex_ guards the lists, the nonces and the refusal count. It is not recursive: the
 * helper lambdas lock it themselves and must be called without it.
 */
#include "fakes/fake_picture_blogs.h"
#include "platform/text.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <pugixml.hpp>

#include <regex>

namespace velkarin::test {

namespace {

// Whitespace is dropped first, so base64 wrapped over several lines decodes too. A length that is
// not a multiple of four, or characters OpenSSL rejects, give an empty string, which callers
// cannot tell from empty input.
std::string Base64Decode(const std::string& text) {
    std::string clean;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) clean.push_back(c);
    }
    if (clean.size() % 4 != 0) return {};
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts three bytes for each four characters, padding included, so each
    // trailing "=" is taken off again. "TQ==" gives n = 3, and the two signs bring it down to 1,
    // the single byte "M".
    std::size_t size = static_cast<std::size_t>(n);
    if (!clean.empty() && clean.back() == '=') --size;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    // Rounds up to whole groups of three bytes: a 20-byte SHA-1 digest needs 4 * (22 / 3) = 28
    // characters. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
    // terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return out;
}

// Another scheme or a missing header gives an empty string. That can never equal the user, colon
// and key it is compared with, since that text holds at least the colon.
std::string BasicCredentials(const std::string& header) {
    if (header.rfind("Basic ", 0) != 0) return {};
    return Base64Decode(header.substr(6));
}

std::string TokenField(const std::string& token, const std::string& name) {
    std::smatch m;
    // Matches the name directly followed by an equals sign and a quote, so looking for Username
    // skips the leading word UsernameToken. An absent field reads as empty.
    if (std::regex_search(token, m, std::regex(name + "=\"([^\"]*)\""))) return m[1];
    return {};
}

}  // namespace

FakePictureBlogs::FakePictureBlogs(std::string user, std::string apiKey)
    : user_(std::move(user)), apiKey_(std::move(apiKey)) {
    // The handlers below copy this lambda and the next one ([=, this]), because both are locals of
    // the constructor and the handlers run long after it has returned.
    auto refuse = [this](httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++refused_;
        res.status = 401;
        res.set_content("Unauthorized", "text/plain");
    };
    // The number is taken and the picture appended under one lock, so parallel uploads cannot
    // share an address. The first picture gets /pictures/1.
    auto addPicture = [this](Picture p) {
        std::lock_guard<std::mutex> lock(mutex_);
        p.address = Base() + "/pictures/" + std::to_string(pictures_.size() + 1);
        pictures_.push_back(p);
        return p.address;
    };

    Http().Post(R"(/atompub/([^/]+)/image)", [=, this](const httplib::Request& req, httplib::Response& res) {
        if (BasicCredentials(req.get_header_value("Authorization")) != user_ + ":" + apiKey_) return refuse(res);
        // Comes after the credential check and before addPicture, so this refusal neither raises
        // refused_ nor leaves a picture behind. An empty refusedPicture switches it off.
        if (!refusedPicture.empty() && req.get_header_value("Slug") == refusedPicture) {
            res.status = refusedStatus;
            res.set_content("<html><body>refused</body></html>", "text/html");
            return;
        }
        const std::string address =
            addPicture({"livedoor", req.get_header_value("Content-Type"), req.get_header_value("Slug"), req.body, {}});
        res.status = 201;
        res.set_content(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<entry xmlns=\"http://www.w3.org/2005/Atom\">\n"
            "  <title>" +
                EscapeMarkup(req.get_header_value("Slug")) + "</title>\n  <content type=\"" +
                EscapeMarkup(req.get_header_value("Content-Type")) + "\" src=\"" + EscapeMarkup(address) +
                "\"/>\n</entry>\n",
            "application/atom+xml; type=entry; charset=utf-8");
    });

    Http().Post("/atom/post", [=, this](const httplib::Request& req, httplib::Response& res) {
        // WSSE only: PasswordDigest = base64(sha1(nonce + created + API key)), each nonce once.
        const std::string token = req.get_header_value("X-WSSE");
        const std::string nonce = Base64Decode(TokenField(token, "Nonce"));
        const std::string created = TokenField(token, "Created");
        // The digest covers the decoded bytes of the nonce, not its base64 text, followed by the
        // Created text exactly as sent.
        const std::string material = nonce + created + apiKey_;
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
        const std::string expected = Base64Encode(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
        bool reused;
        {
            // Looking up and recording the nonce under one lock keeps two simultaneous requests
            // from both passing with it. It is recorded before the other checks, so a request
            // refused for another reason uses its nonce up as well.
            std::lock_guard<std::mutex> lock(mutex_);
            reused = std::find(nonces_.begin(), nonces_.end(), nonce) != nonces_.end();
            nonces_.push_back(nonce);
        }
        if (req.get_header_value("Authorization") != "WSSE profile=\"UsernameToken\"" ||
            token.rfind("UsernameToken ", 0) != 0 || TokenField(token, "Username") != user_ || nonce.empty() ||
            created.empty() || reused || TokenField(token, "PasswordDigest") != expected) {
            return refuse(res);
        }
        pugi::xml_document doc;
        pugi::xml_node entry;
        // When parsing fails, entry stays a null node. pugixml answers lookups on a null node with
        // null nodes and empty values, so the check below turns that case into the 400 answer too.
        if (doc.load_buffer(req.body.data(), req.body.size())) entry = doc.child("entry");
        pugi::xml_node content = entry.child("content");
        if (!entry || std::string(entry.attribute("xmlns").value()) != "http://purl.org/atom/ns#" ||
            std::string(content.attribute("mode").value()) != "base64") {
            res.status = 400;
            res.set_content("Invalid entry", "text/plain");
            return;
        }
        const std::string address = addPicture({"fotolife",
                                                content.attribute("type").value(),
                                                entry.child("title").text().get(),
                                                Base64Decode(content.text().get()),
                                                {}});
        res.status = 201;
        res.set_header("Location", Base() + "/atom/edit/1");
        res.set_content(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<entry xmlns=\"http://purl.org/atom/ns#\" xmlns:hatena=\"http://www.hatena.ne.jp/info/xmlns#\">\n"
            "  <title>" +
                EscapeMarkup(entry.child("title").text().get()) +
                "</title>\n"
                "  <hatena:syntax>f:id:" +
                user_ +
                ":20261217010203j:image</hatena:syntax>\n"
                "  <hatena:imageurl>" +
                EscapeMarkup(address) + "</hatena:imageurl>\n</entry>\n",
            "application/x.atom+xml; charset=utf-8");
    });

    // Serves the article addresses of both blog services. The stored request path is what tells a
    // test which one was posted to.
    auto article = [=, this](const httplib::Request& req, httplib::Response& res) {
        if (BasicCredentials(req.get_header_value("Authorization")) != user_ + ":" + apiKey_) return refuse(res);
        pugi::xml_document doc;
        doc.load_buffer(req.body.data(), req.body.size());
        std::size_t n;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            articles_.push_back({req.path, doc.child("entry").child("content").text().get()});
            // Read under the same lock as the append, so the number in the answered link is the
            // article's position in Articles(), counted from 1.
            n = articles_.size();
        }
        res.status = 201;
        res.set_content(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<entry xmlns=\"http://www.w3.org/2005/Atom\">\n"
            "  <link rel=\"alternate\" type=\"text/html\" href=\"" +
                Base() + "/entry/" + std::to_string(n) + "\"/>\n</entry>\n",
            "application/atom+xml; type=entry; charset=utf-8");
    };
    Http().Post(R"(/atompub/([^/]+)/article)", article);
    Http().Post(R"(/([^/]+)/([^/]+)/atom/entry)", article);

    Http().Get(R"(/pictures/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t n = std::stoul(req.matches[1]);
        // Addresses count from 1 and the vector from 0, hence n - 1 below; 0 and numbers past the
        // last picture get 404.
        if (n == 0 || n > pictures_.size()) {
            res.status = 404;
            return;
        }
        res.set_content(pictures_[n - 1].bytes, pictures_[n - 1].contentType);
    });
    // Must stay last: requests can arrive as soon as it returns, and the addresses handed out need
    // the port it binds.
    Start();
}

std::vector<FakePictureBlogs::Picture> FakePictureBlogs::Pictures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
}

std::vector<FakePictureBlogs::Article> FakePictureBlogs::Articles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return articles_;
}

int FakePictureBlogs::Refused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

}  // namespace velkarin::test
