#pragma once
// A loopback HTTP server that misbehaves on purpose: per test it answers every request with one
// fault, so each HTTP-using operation can be shown to end cleanly under it.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velkarin::test {

enum class Fault {
    Silence,        // accepts, reads the request, never answers
    CloseMidBody,   // promises a body and closes half way
    Delay,          // answers well, but only after a delay
    Http500Html,    // HTTP 500 with an HTML page
    HtmlNotXml,     // 200 with HTML where XML was expected
    XmlRpcFault,    // 200 with an XML-RPC fault
    Redirect,       // 302 to another path of the same server, which then answers `body`
    WrongEncoding,  // the body is Shift_JIS bytes while the declaration says UTF-8
    EndlessBody,    // chunked body that never ends
};

const char* FaultName(Fault f);
std::vector<Fault> AllFaults();

class FaultServer {
public:
    // The good answer to a request (given its request line and body), served where a fault still
    // answers (Delay, Redirect) and used as the body that CloseMidBody cuts.
    using Answer = std::function<std::string(const std::string& requestLine, const std::string& body)>;
    FaultServer(Fault fault, Answer answer, int delayMs = 300);
    FaultServer(Fault fault, std::string body, int delayMs = 300);
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Requests() const { return requests_.load(); }

private:
    void Serve(int client);

    Fault fault_;
    Answer answer_;
    int delayMs_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread acceptThread_;
    std::vector<std::thread> workers_;
    std::vector<int> clients_;
};

}  // namespace velkarin::test
