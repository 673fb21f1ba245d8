#pragma once
// A loopback front for a FakeServer that lets request targets through whose query holds a further
// "?" (a return address written out plainly, as some services expect): cpp-httplib refuses such a
// request line, so the front writes every "?" after the first as "%3F" before passing the request
// on, and keeps the target as it was sent. The server behind must close each connection after one
// request (set_keep_alive_max_count(1)), so that every request arrives on a connection of its own.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkarin::test {

class RawTargetFront {
public:
    explicit RawTargetFront(int backendPort);
    ~RawTargetFront();
    RawTargetFront(const RawTargetFront&) = delete;
    RawTargetFront& operator=(const RawTargetFront&) = delete;

    int Port() const { return port_; }
    // The request targets exactly as the client sent them.
    std::vector<std::string> RawTargets() const;

private:
    void Accept();
    void Relay(int client);

    int backendPort_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::vector<std::string> targets_;
};

}  // namespace velkarin::test
