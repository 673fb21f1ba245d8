/*
 * Runs an HTTP server on its own thread and keeps a copy of each request for the test to inspect.
 * One hook before routing counts the request and applies the delay; another after routing records
 * it. A derived class registers its handlers and then calls Start, which returns once the server
 * is running.
 */
#include "fakes/fake_server.h"
#include "platform/text.h"

#include <chrono>
#include <stdexcept>

namespace velkarin::test {

// Works character by character in a single pass, so the ampersand of an entity just written is not
// escaped again. Single quotes stay as they are, so attributes must use double quotes.
std::string EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out.push_back(c);
    }
    return out;
}

FakeServer::FakeServer() {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        const int now = ++inFlight_;
        int most = maxInFlight_.load();
        // A failed exchange reloads most, so the loop ends once this thread has stored its count
        // or another has stored one at least as high.
        while (now > most && !maxInFlight_.compare_exchange_weak(most, now)) {
        }
        if (const int delay = answerDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Recorded before the answer is written (the logger runs after it), so a client that has its
    // answer always finds its request in the record.
    server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r;
        r.method = req.method;
        r.target = req.target;
        r.body = req.body;
        r.userAgent = req.get_header_value("User-Agent");
        r.headers = req.headers;
        r.at = std::chrono::steady_clock::now();
        --inFlight_;
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(r));
    });
}

FakeServer::~FakeServer() { Stop(); }

void FakeServer::Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() >= end) {
            // Joins the listening thread before the exception leaves.
            Stop();
            throw std::runtime_error("the loopback stand-in did not start listening within 10 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FakeServer::Stop() {
    // Makes a second call, or one without a successful Start, do nothing.
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

std::string FakeServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakeServer::BaseFor(const std::string& host) const {
    return "http://" + host + ".localhost:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void FakeServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

}  // namespace velkarin::test
