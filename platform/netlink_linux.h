#pragma once

// Reading the kernel's routing tables over rtnetlink: shared by the address
// listing and the address watch, private to this folder.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <sys/socket.h>
#include <vector>

#include "platform/descriptor.h"

namespace pelorus::platform::netlink {

enum class DumpResult { Done, Interrupted, Failed };

// A dump request: the header followed by the family-specific message.
template <typename Body>
struct DumpRequest {
    nlmsghdr header;
    Body body;
};

// Where a dump stands after one of its datagrams.
enum class DumpStep { More, Done, Interrupted, Failed };

// One datagram of the reply to dump request `sequence`: each whole message of
// it handed to `visit` up to the dump's end or an error. `interrupted` gathers
// the kernel's word that the table changed during the dump.
inline DumpStep WalkDumpDatagram(const char* data, std::size_t size, std::uint32_t sequence,
                                 bool& interrupted,
                                 const std::function<void(const nlmsghdr&)>& visit) {
    // Signed: a last message that is not padded to the alignment takes the
    // count below zero, where the walk stops, instead of wrapping it. The
    // test is NLMSG_OK's, with its comparisons between like types.
    std::int64_t remaining = static_cast<std::int64_t>(size);
    const auto whole = [&remaining](const nlmsghdr* message) {
        return remaining >= static_cast<std::int64_t>(sizeof(nlmsghdr)) &&
               message->nlmsg_len >= sizeof(nlmsghdr) &&
               static_cast<std::int64_t>(message->nlmsg_len) <= remaining;
    };
    for (auto* message = reinterpret_cast<const nlmsghdr*>(data); whole(message);
         remaining -= static_cast<std::int64_t>(NLMSG_ALIGN(message->nlmsg_len)),
               message = reinterpret_cast<const nlmsghdr*>(reinterpret_cast<const char*>(message) +
                                                           NLMSG_ALIGN(message->nlmsg_len))) {
        if (message->nlmsg_seq != sequence) continue;
        if ((message->nlmsg_flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
        if (message->nlmsg_type == NLMSG_DONE) {
            return interrupted ? DumpStep::Interrupted : DumpStep::Done;
        }
        if (message->nlmsg_type == NLMSG_ERROR) return DumpStep::Failed;
        visit(*message);
    }
    return DumpStep::More;
}

// One dump of `type`, each message handed to `visit`. A dump the kernel
// marks as interrupted (the table changed meanwhile) is reported so; the
// caller asks again.
template <typename Body>
inline DumpResult Dump(std::uint16_t type, const Body& body, std::uint32_t sequence,
                       const std::function<void(const nlmsghdr&)>& visit) {
    const Fd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket.get() < 0) return DumpResult::Failed;

    DumpRequest<Body> request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.body = body;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return DumpResult::Failed;
    }

    bool interrupted = false;
    // Large enough for any one datagram of a dump (the kernel fills a page or two).
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        sockaddr_nl sender{};
        iovec part{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(socket.get(), &header, 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            return DumpResult::Failed;
        }
        // A cut datagram has lost messages of the dump; what is left of it
        // cannot be trusted to describe the tables.
        if ((header.msg_flags & MSG_TRUNC) != 0) return DumpResult::Failed;
        // Any local process may send to this socket; only the kernel speaks for
        // the tables.
        if (header.msg_namelen < sizeof sender || sender.nl_family != AF_NETLINK ||
            sender.nl_pid != 0) {
            continue;
        }
        switch (WalkDumpDatagram(buffer.data(), static_cast<std::size_t>(received), sequence,
                                 interrupted, visit)) {
            case DumpStep::More:
                break;
            case DumpStep::Done:
                return DumpResult::Done;
            case DumpStep::Interrupted:
                return DumpResult::Interrupted;
            case DumpStep::Failed:
                return DumpResult::Failed;
        }
        if (received == 0) return DumpResult::Failed;
    }
}

template <typename Body>
inline bool DumpWithRetry(std::uint16_t type, const Body& body,
                          const std::function<void()>& restart,
                          const std::function<void(const nlmsghdr&)>& visit) {
    for (std::uint32_t attempt = 1; attempt <= 5; ++attempt) {
        restart();
        switch (Dump(type, body, attempt, visit)) {
            case DumpResult::Done:
                return true;
            case DumpResult::Failed:
                return false;
            case DumpResult::Interrupted:
                break;
        }
    }
    return false;
}

// NLMSG_DATA casts away const in the old style.
template <typename Fixed>
const Fixed* Body(const nlmsghdr& message) {
    return reinterpret_cast<const Fixed*>(reinterpret_cast<const char*>(&message) +
                                          NLMSG_ALIGN(sizeof(nlmsghdr)));
}

// RTA_DATA and RTA_NEXT cast away const as well.
inline const void* AttributeData(const rtattr* attribute) {
    return reinterpret_cast<const char*>(attribute) + RTA_LENGTH(0);
}

inline const rtattr* NextAttribute(const rtattr* attribute, int& length) {
    const auto step = static_cast<int>(RTA_ALIGN(attribute->rta_len));
    length -= step;
    return reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(attribute) + step);
}

// The attributes that follow a message's fixed part, by type.
template <typename Fixed>
std::map<unsigned short, const rtattr*> Attributes(const nlmsghdr& message) {
    std::map<unsigned short, const rtattr*> found;
    if (message.nlmsg_len < NLMSG_LENGTH(sizeof(Fixed))) return found;
    const auto* fixed = Body<Fixed>(message);
    auto length = static_cast<int>(message.nlmsg_len - NLMSG_LENGTH(sizeof(Fixed)));
    const auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(fixed) +
                                                            NLMSG_ALIGN(sizeof(Fixed)));
    for (; RTA_OK(attribute, length); attribute = NextAttribute(attribute, length)) {
        found.emplace(attribute->rta_type, attribute);
    }
    return found;
}

template <typename Value>
bool AttributeValue(const std::map<unsigned short, const rtattr*>& attributes, unsigned short type,
                    Value& out) {
    const auto it = attributes.find(type);
    if (it == attributes.end() || RTA_PAYLOAD(it->second) < sizeof(Value)) return false;
    std::memcpy(&out, AttributeData(it->second), sizeof(Value));
    return true;
}

// Each whole message of a datagram, in order. Signed: a last message that is
// not padded to the alignment takes the count below zero, where the walk
// stops, instead of wrapping it.
inline void ForEachMessage(const void* data, std::size_t size,
                           const std::function<void(const nlmsghdr&)>& visit) {
    auto remaining = static_cast<std::int64_t>(size);
    const char* at = static_cast<const char*>(data);
    while (remaining >= static_cast<std::int64_t>(sizeof(nlmsghdr))) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(at);
        if (message->nlmsg_len < sizeof(nlmsghdr) ||
            static_cast<std::int64_t>(message->nlmsg_len) > remaining) {
            return;
        }
        visit(*message);
        const auto step = static_cast<std::int64_t>(NLMSG_ALIGN(message->nlmsg_len));
        remaining -= step;
        at += step;
    }
}

}  // namespace pelorus::platform::netlink
