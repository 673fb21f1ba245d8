/*
 * Accepts loopback connections and relays each one to a backend port, rewriting the first request
 * line so that its target keeps only one plain "?". The constructor binds and starts the accept
 * thread, which starts one relay thread per connection. A relay reads the request line, records
 * the target as it came, sends the rewritten head on and then copies bytes both ways until one
 * side ends. One mutex guards the recorded targets and the list of relays; the atomic stop flag is
 * looked at between waits of at most 100 ms.
 */
#include "fakes/raw_target_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velkarin::test {

namespace {

// send may take only part of the buffer, so the rest is sent in further rounds. MSG_NOSIGNAL turns
// a closed peer into a false result; without it SIGPIPE would end the test process.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Waits up to 100 ms for data on fd; false when nothing came.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 100) > 0;
}

}  // namespace

RawTargetFront::RawTargetFront(int backendPort) : backendPort_(backendPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname writes the chosen one back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

RawTargetFront::~RawTargetFront() {
    stop_ = true;
    // Joined before the socket is closed and the list is taken: from here on nobody polls
    // listenFd_ or adds a relay.
    acceptor_.join();
    ::close(listenFd_);
    std::vector<std::thread> relays;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out so that the joins run without the mutex, which a relay may still need to
        // record its target.
        relays.swap(relays_);
    }
    for (auto& t : relays) t.join();
}

std::vector<std::string> RawTargetFront::RawTargets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

void RawTargetFront::Accept() {
    while (!stop_) {
        if (!Readable(listenFd_)) continue;
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        relays_.emplace_back([this, client] { Relay(client); });
    }
}

void RawTargetFront::Relay(int client) {
    std::string head;
    char buf[8192];
    while (!stop_ && head.find("\r\n") == std::string::npos) {
        if (!Readable(client)) continue;
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = head.find("\r\n");
    const std::size_t s1 = head.find(' ');
    const std::size_t s2 = s1 == std::string::npos ? std::string::npos : head.find(' ', s1 + 1);
    // Both spaces must lie in the first line; a space found only in a later header does not count.
    if (lineEnd == std::string::npos || s2 == std::string::npos || s2 > lineEnd) {
        ::close(client);
        return;
    }
    std::string target = head.substr(s1 + 1, s2 - s1 - 1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(target);
    }
    std::string mended;
    bool seenQuery = false;
    for (char c : target) {
        // "/a?b=c?d" becomes "/a?b=c%3Fd".
        if (c == '?' && seenQuery) {
            mended += "%3F";
            continue;
        }
        seenQuery = seenQuery || c == '?';
        mended.push_back(c);
    }
    // The tail from s2 on carries the HTTP version and whatever headers or body bytes came with
    // the line.
    head = head.substr(0, s1 + 1) + mended + head.substr(s2);

    int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(backendPort_));
    if (backend < 0 || ::connect(backend, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        !SendAll(backend, head.data(), head.size())) {
        if (backend >= 0) ::close(backend);
        ::close(client);
        return;
    }
    // Both ways until the server closes the connection after its answer.
    bool open = true;
    while (open && !stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
            // p[1 - i] is the opposite side. An end or error on either side ends both directions.
            if (n <= 0 || !SendAll(p[1 - i].fd, buf, static_cast<std::size_t>(n))) open = false;
        }
    }
    ::close(backend);
    ::close(client);
}

}  // namespace velkarin::test
