// Takes the kernel's routing messages as netlink_fuzz reads them: the link,
// IPv6 address and IPv6 route dumps, then the events of the next few seconds,
// each datagram as received. Writes them to FILE in the fuzz target's form, and
// the same once more to FILE.cut with the last event datagram cut inside its
// last message. Not run by the tests: a tool to renew the seeds.
//
//   netlink_seed_capture FILE [SECONDS]
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

void Append(std::string& out, int where, const std::string& datagram) {
    const std::size_t length = std::min<std::size_t>(datagram.size(), 0xFFFF);
    out += static_cast<char>(where);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += datagram.substr(0, length);
}

std::string Receive(int socket) {
    std::vector<char> buffer(64 * 1024);
    const ssize_t received = ::recv(socket, buffer.data(), buffer.size(), 0);
    if (received <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(received));
}

bool Ends(const std::string& datagram) {
    for (std::size_t at = 0; datagram.size() - at >= sizeof(nlmsghdr);) {
        nlmsghdr header{};
        std::memcpy(&header, datagram.data() + at, sizeof header);
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) return true;
        if (header.nlmsg_len < sizeof header) return true;
        at += NLMSG_ALIGN(header.nlmsg_len);
        if (at > datagram.size()) return true;
    }
    return false;
}

template <typename Body>
bool Dump(std::uint16_t type, const Body& body, int where, std::string& out) {
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) return false;
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body = body;
    if (::send(socket, &request, sizeof request, 0) < 0) return false;
    for (;;) {
        const std::string datagram = Receive(socket);
        if (datagram.empty()) break;
        Append(out, where, datagram);
        if (Ends(datagram)) break;
    }
    ::close(socket);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SECONDS]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    const int watch = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                      RTMGRP_IPV6_ROUTE;
    if (watch < 0 || ::bind(watch, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("netlink");
        return 1;
    }

    std::string out;
    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    ifaddrmsg address{};
    address.ifa_family = AF_INET6;
    rtmsg route{};
    route.rtm_family = AF_INET6;
    if (!Dump(RTM_GETLINK, link, 0, out) || !Dump(RTM_GETADDR, address, 1, out) ||
        !Dump(RTM_GETROUTE, route, 2, out)) {
        std::perror("dump");
        return 1;
    }

    std::string last;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd wait{watch, POLLIN, 0};
        if (::poll(&wait, 1, 200) <= 0) continue;
        last = Receive(watch);
        if (!last.empty()) Append(out, 3, last);
    }
    std::ofstream(argv[1], std::ios::binary) << out;
    if (last.size() > sizeof(nlmsghdr)) {
        // The last datagram again, its last message short of a few bytes.
        Append(out, 3, last.substr(0, last.size() - 6));
        std::ofstream(std::string(argv[1]) + ".cut", std::ios::binary) << out;
    }
    std::printf("%zu bytes\n", out.size());
    return 0;
}
