#pragma once

#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace pelorus::test {

/// A TCP socket bound to `host` (dotted IPv4) at `port` (0: a free one the
/// system picks), listening with `backlog` unless it is negative: the
/// descriptor (-1 when there is none) and the port it got.
inline std::pair<int, int> BindTcp(const char* host, int port, int backlog) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (backlog >= 0) listen(fd, backlog);
    return {fd, ntohs(address.sin_port)};
}

// A scripted HTTP server on 127.0.0.1 and an ephemeral port: it answers the
// n-th connection with the n-th raw response and closes it, recording each
// request head. Gives up waiting for a client after a few seconds.
class LocalHttpServer {
public:
    /// Listens on `host` (dotted) and `port`; port 0 picks a free one.
    explicit LocalHttpServer(std::vector<std::string> responses, const char* host = "127.0.0.1",
                             int port = 0)
        : responses_(std::move(responses)) {
        std::tie(listener_, port_) = BindTcp(host, port, 4);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer() {
        Join();
        close(listener_);
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    /// Waits until every scripted response went out (or the wait gave up).
    const std::vector<std::string>& Requests() {
        Join();
        return requests_;
    }

    /// A port on 127.0.0.1 where nothing listens.
    static int ClosedPort() {
        const auto [probe, port] = BindTcp("127.0.0.1", 0, -1);
        close(probe);
        return port;
    }

private:
    static std::size_t ContentLength(const std::string& head) {
        std::string lower;
        for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) return 0;
        return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
    }

    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    void Serve() {
        for (const std::string& response : responses_) {
            pollfd waiter{listener_, POLLIN, 0};
            if (poll(&waiter, 1, 5000) <= 0) return;
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string request;
            char chunk[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                request.append(chunk, static_cast<std::size_t>(got));
            }
            // A body (PATCH, POST) is part of the request as recorded.
            const std::size_t headEnd = request.find("\r\n\r\n");
            const std::size_t wanted =
                headEnd == std::string::npos
                    ? 0
                    : headEnd + 4 + ContentLength(request.substr(0, headEnd));
            while (request.size() < wanted) {
                ssize_t got = recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                request.append(chunk, static_cast<std::size_t>(got));
            }
            requests_.push_back(request);
            std::size_t sent = 0;
            while (sent < response.size()) {
                ssize_t put =
                    send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<std::size_t>(put);
            }
            shutdown(client, SHUT_WR);
            // Let the client read everything before the socket goes away.
            while (recv(client, chunk, sizeof chunk, 0) > 0) {
            }
            close(client);
        }
    }

    std::vector<std::string> responses_;
    std::vector<std::string> requests_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

/// A complete response with the body's length and a closing connection.
inline std::string HttpResponse(const std::string& status, const std::string& body,
                                const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

}  // namespace pelorus::test
