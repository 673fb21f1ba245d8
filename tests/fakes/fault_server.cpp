/*
 * Listens on a loopback port and answers each request with one chosen kind of failure. The accept
 * thread gives every connection its own worker, which runs Serve: read one request, ask answer_
 * for a body, then act out fault_. Since workers run side by side, answer_ may be called from
 * several threads at once. The waits look at stopping_ at least every 100 ms, which lets the
 * destructor join the threads before it closes the sockets.
 */
#include "fakes/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace velkarin::test {

// There is no default case, so a compiler can warn when a new Fault has no name here. The "?" is
// left for a value outside the enum.
const char* FaultName(Fault f) {
    switch (f) {
        case Fault::Silence: return "Silence";
        case Fault::CloseMidBody: return "CloseMidBody";
        case Fault::Delay: return "Delay";
        case Fault::Http500Html: return "Http500Html";
        case Fault::HtmlNotXml: return "HtmlNotXml";
        case Fault::XmlRpcFault: return "XmlRpcFault";
        case Fault::Redirect: return "Redirect";
        case Fault::WrongEncoding: return "WrongEncoding";
        case Fault::EndlessBody: return "EndlessBody";
    }
    return "?";
}

// Kept by hand: a new Fault has to be added here as well as in FaultName and Serve, or tests that
// loop over this list pass it by.
std::vector<Fault> AllFaults() {
    return {Fault::Silence,     Fault::CloseMidBody, Fault::Delay,         Fault::Http500Html, Fault::HtmlNotXml,
            Fault::XmlRpcFault, Fault::Redirect,     Fault::WrongEncoding, Fault::EndlessBody};
}

namespace {

bool SendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, so the loop goes on from what is done. MSG_NOSIGNAL
        // turns a client that has gone away into an error return; without it SIGPIPE could end the
        // whole test process.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one request (headers and a Content-Length body); returns all of it.
std::string ReadRequest(int fd, const std::atomic<bool>& stopping) {
    std::string data;
    char buf[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t want = 0;
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // The short timeout brings the loop back to look at stopping. When stopped or cut off
        // early, the function returns what has arrived, which may be nothing.
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        if (headerEnd == std::string::npos) {
            // Searches all the data so far, since the blank line may be split between two reads.
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                // Header names may come in any case, so a lower-case copy is searched. The 15
                // below is the length of "content-length:"; strtoul skips the space after it and
                // stops at the line's end.
                std::string lower = data.substr(0, headerEnd);
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                auto cl = lower.find("content-length:");
                if (cl != std::string::npos) want = std::strtoul(lower.c_str() + cl + 15, nullptr, 10);
            }
        }
        // The 4 is the blank line's own bytes: headers ending at 100 with a length of 20 need 124
        // bytes. Without a Content-Length, want is 0 and the headers alone complete the request.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + want) break;
    }
    return data;
}

// "Connection: close" tells the client not to send a second request here, as Serve reads just one
// per connection.
std::string Response(const std::string& status, const std::string& type, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

FaultServer::FaultServer(Fault fault, std::string body, int delayMs)
    : FaultServer(
          fault, [body](const std::string&, const std::string&) { return body; }, delayMs) {}

FaultServer::FaultServer(Fault fault, Answer answer, int delayMs)
    : fault_(fault), answer_(std::move(answer)), delayMs_(delayMs) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers can run side by side; getsockname then
    // tells which one it was.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0) {
        throw std::runtime_error("fault server cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket listens and port_ is known.
    acceptThread_ = std::thread([this] {
        while (!stopping_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // Only this thread touches clients_ and workers_ until the destructor has joined it,
            // so they need no lock. The socket stays open after Serve returns, so its number
            // cannot go to another connection while it is listed here.
            clients_.push_back(client);
            workers_.emplace_back([this, client] { Serve(client); });
        }
    });
}

FaultServer::~FaultServer() {
    // The order matters. Joining the accept thread first means the lists no longer grow; shutdown
    // wakes a worker stuck in send; and the sockets are closed only after the joins, so no worker
    // uses a number the system has given out again.
    stopping_ = true;
    acceptThread_.join();
    for (int c : clients_) ::shutdown(c, SHUT_RDWR);
    for (auto& w : workers_) w.join();
    for (int c : clients_) ::close(c);
    ::close(listenFd_);
}

void FaultServer::Serve(int client) {
    std::string request = ReadRequest(client, stopping_);
    // A client that connected and sent nothing is not counted as a request.
    if (request.empty()) return;
    ++requests_;
    const std::string requestLine = request.substr(0, request.find("\r\n"));
    const auto headerEnd = request.find("\r\n\r\n");
    // Called for every fault, even those that send a body of their own, so a callback that records
    // requests sees them all.
    const std::string body_ = answer_(requestLine, headerEnd == std::string::npos ? "" : request.substr(headerEnd + 4));
    // Sleeps in slices of 20 ms, so a long delay does not hold up the destructor.
    auto sleepMs = [this](int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    switch (fault_) {
        // Keeps the connection open without sending a byte until the server is destroyed, so the
        // client has to give up by itself.
        case Fault::Silence:
            while (!stopping_) sleepMs(100);
            return;
        // A body of 200 bytes is announced as 1200 and cut after 100. The extra 1000 leaves the
        // answer short even when the body is empty.
        case Fault::CloseMidBody: {
            std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body_.size() + 1000) +
                "\r\n\r\n";
            SendAll(client, head + body_.substr(0, body_.size() / 2));
            ::shutdown(client, SHUT_RDWR);
            return;
        }
        case Fault::Delay:
            sleepMs(delayMs_);
            SendAll(client, Response("200 OK", "text/xml; charset=UTF-8", body_));
            return;
        case Fault::Http500Html:
            SendAll(client, Response("500 Internal Server Error", "text/html",
                                     "<html><body><h1>Internal Server Error</h1></body></html>"));
            return;
        // The status is a success and the br is never closed, so a client finds out only when it
        // parses the body as XML.
        case Fault::HtmlNotXml:
            SendAll(client, Response("200 OK", "text/html", "<html><body><p>Maintenance<br></body></html>"));
            return;
        case Fault::XmlRpcFault:
            SendAll(client,
                    Response("200 OK", "text/xml",
                             "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                             "<member><name>faultCode</name><value><int>500</int></value></member>"
                             "<member><name>faultString</name><value><string>Injected fault</string></value></member>"
                             "</struct></value></fault></methodResponse>"));
            return;
        case Fault::Redirect:
            // A request already under /redirected gets the real body, which ends the chain after
            // one hop. The hop arrives as a request of its own and is counted too.
            if (requestLine.find("/redirected") == std::string::npos) {
                // The same path and query under /redirected.
                std::string target = requestLine.substr(requestLine.find(' ') + 1);
                // Cuts off the protocol version: "POST /rpc?x=1 HTTP/1.1" leads to
                // "/redirected/rpc?x=1".
                target = target.substr(0, target.find(' '));
                SendAll(client, "HTTP/1.1 302 Found\r\nLocation: /redirected" + target +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            } else {
                SendAll(client, Response("200 OK", "text/xml; charset=UTF-8", body_));
            }
            return;
        case Fault::WrongEncoding:
            // "日本" in Shift_JIS under a UTF-8 declaration: invalid UTF-8.
            SendAll(client, Response("200 OK", "text/xml",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel>"
                                     "<title>\x93\xFA\x96{</title></channel></rss>"));
            return;
        case Fault::EndlessBody: {
            SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n");
            std::string chunk(64 * 1024, 'x');
            char size[32];
            // A chunk starts with its size in hexadecimal: 64 * 1024 bytes give "10000". The chunk
            // of size 0 that would end the body is never sent.
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            std::string piece = std::string(size) + chunk + "\r\n";
            // Ends when the client closes the connection or the server stops. If the client just
            // stops reading, send blocks until the destructor's shutdown makes it fail.
            while (!stopping_ && SendAll(client, piece)) {
            }
            return;
        }
    }
}

}  // namespace velkarin::test
