#pragma once
// A loopback HTTP server for the tests: it listens on a free port of 127.0.0.1, serves the
// handlers a stand-in registers and records every request it received.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"

namespace velkarin::test {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string body;
    std::string userAgent;
    httplib::Headers headers;
    // When the stand-in had answered it.
    std::chrono::steady_clock::time_point at;
    // The value of a header ("" when absent); names match without regard to case.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// An answer that turns a request away before the stand-in does anything (a busy or failing
// server): its status, and a Retry-After header when not empty.
struct RefusalAnswer {
    int status = 503;
    std::string retryAfter;
};

// Escapes text for the stand-ins' markup (element text and quoted attribute values).
std::string EscapeMarkup(const std::string& text);

class FakeServer {
public:
    FakeServer();
    virtual ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Starts listening; call after the handlers are registered.
    void Start();
    void Stop();

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string Base() const;
    // "http://HOST.localhost:PORT" — a service's domain that still reaches this server.
    std::string BaseFor(const std::string& host) const;

    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

    httplib::Server& Http() { return server_; }

    // When not 0, every request is answered only after this many milliseconds, as a slow blog's.
    std::atomic<int> answerDelayMs{0};
    // The most requests the stand-in was handling at one moment (from reading one to answering it).
    int MaxInFlight() const { return maxInFlight_.load(); }

private:
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace velkarin::test
