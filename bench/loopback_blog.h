#pragma once
// A loopback blog for the loop benchmarks: it answers each XML-RPC call the way WordPress shapes it
// (one category, 日記; every new post ID 42), after `answerAfter` when one is given.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace velkarin::bench {

class LoopbackBlog {
public:
    explicit LoopbackBlog(std::chrono::milliseconds answerAfter = std::chrono::milliseconds(0)) {
        server_.Post("/xmlrpc.php", [answerAfter](const httplib::Request& req, httplib::Response& res) {
            if (answerAfter.count() > 0) std::this_thread::sleep_for(answerAfter);
            std::string value = "<boolean>1</boolean>";
            if (req.body.find("metaWeblog.newPost") != std::string::npos) {
                value = "<string>42</string>";
            } else if (req.body.find("mt.getCategoryList") != std::string::npos) {
                value =
                    "<array><data><value><struct><member><name>categoryId</name><value><string>1</string></value>"
                    "</member><member><name>categoryName</name><value><string>日記</string></value></member>"
                    "</struct></value></data></array>";
            }
            res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><params><param><value>" + value +
                                "</value></param></params></methodResponse>",
                            // A type this server does not compress: compressing each small answer would
                            // cost it more than everything measured here.
                            "application/xml; charset=UTF-8");
        });
        // Header and body go out as they are written, and a connection serves the whole run, as
        // a tuned server does; httplib's defaults (Nagle, five requests a connection) would make
        // the blog, not the client, the thing measured.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(100000);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackBlog() {
        server_.stop();
        thread_.join();
    }
    LoopbackBlog(const LoopbackBlog&) = delete;
    LoopbackBlog& operator=(const LoopbackBlog&) = delete;
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/xmlrpc.php"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace velkarin::bench
