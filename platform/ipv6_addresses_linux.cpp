// The machine's IPv6 addresses over rtnetlink: the flags that tell a privacy
// or deprecated address apart are not in getifaddrs.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <net/if.h>
#include <sys/socket.h>
#include <vector>

#include "platform/ipv6_addresses.h"

namespace pelorus::platform {

namespace {

class NetlinkSocket {
public:
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    ~NetlinkSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

enum class DumpResult { Done, Interrupted, Failed };

// A dump request: the header followed by the family-specific message.
template <typename Body>
struct DumpRequest {
    nlmsghdr header;
    Body body;
};

// One dump of `type`, each message handed to `visit`. A dump the kernel
// marks as interrupted (the table changed meanwhile) is reported so; the
// caller asks again.
template <typename Body>
DumpResult Dump(std::uint16_t type, const Body& body, std::uint32_t sequence,
                const std::function<void(const nlmsghdr&)>& visit) {
    NetlinkSocket socket;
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
        // Signed: a last message that is not padded to the alignment takes the
        // count below zero, where the walk stops, instead of wrapping it. The
        // test is NLMSG_OK's, with its comparisons between like types.
        std::int64_t remaining = static_cast<std::int64_t>(received);
        const auto whole = [&remaining](const nlmsghdr* message) {
            return remaining >= static_cast<std::int64_t>(sizeof(nlmsghdr)) &&
                   message->nlmsg_len >= sizeof(nlmsghdr) &&
                   static_cast<std::int64_t>(message->nlmsg_len) <= remaining;
        };
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); whole(message);
             remaining -= static_cast<std::int64_t>(NLMSG_ALIGN(message->nlmsg_len)),
                   message = reinterpret_cast<nlmsghdr*>(reinterpret_cast<char*>(message) +
                                                         NLMSG_ALIGN(message->nlmsg_len))) {
            if (message->nlmsg_seq != sequence) continue;
            if ((message->nlmsg_flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
            if (message->nlmsg_type == NLMSG_DONE) {
                return interrupted ? DumpResult::Interrupted : DumpResult::Done;
            }
            if (message->nlmsg_type == NLMSG_ERROR) return DumpResult::Failed;
            visit(*message);
        }
        if (received == 0) return DumpResult::Failed;
    }
}

template <typename Body>
bool DumpWithRetry(std::uint16_t type, const Body& body, const std::function<void()>& restart,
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
const void* AttributeData(const rtattr* attribute) {
    return reinterpret_cast<const char*>(attribute) + RTA_LENGTH(0);
}

const rtattr* NextAttribute(const rtattr* attribute, int& length) {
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

}  // namespace

std::optional<Ipv6Interfaces> ListIpv6Addresses() {
    std::map<int, bool> interfaceUp;
    ifinfomsg linkRequest{};
    linkRequest.ifi_family = AF_UNSPEC;
    const bool links = DumpWithRetry(
        RTM_GETLINK, linkRequest, [&] { interfaceUp.clear(); },
        [&](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWLINK ||
                message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
                return;
            }
            const auto* link = Body<ifinfomsg>(message);
            const unsigned int wanted = IFF_UP | IFF_RUNNING;
            interfaceUp[link->ifi_index] = (link->ifi_flags & wanted) == wanted;
        });
    if (!links) return std::nullopt;

    Ipv6Interfaces result;
    ifaddrmsg addressRequest{};
    addressRequest.ifa_family = AF_INET6;
    const bool addresses = DumpWithRetry(
        RTM_GETADDR, addressRequest, [&] { result.addresses.clear(); },
        [&](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWADDR ||
                message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) {
                return;
            }
            const auto* header = Body<ifaddrmsg>(message);
            if (header->ifa_family != AF_INET6) return;
            const auto attributes = Attributes<ifaddrmsg>(message);
            Ipv6Address address;
            // With a peer, IFA_ADDRESS is the peer's and IFA_LOCAL our own.
            if (!AttributeValue(attributes, IFA_LOCAL, address.bytes) &&
                !AttributeValue(attributes, IFA_ADDRESS, address.bytes)) {
                return;
            }
            // The 8-bit field lacks the newer flags (IFA_F_MANAGETEMPADDR and up).
            std::uint32_t flags = header->ifa_flags;
            AttributeValue(attributes, IFA_FLAGS, flags);
            ifa_cacheinfo lifetimes{};
            if (AttributeValue(attributes, IFA_CACHEINFO, lifetimes)) {
                address.preferredLifetime = lifetimes.ifa_prefered;
            }
            address.interfaceIndex = static_cast<int>(header->ifa_index);
            const auto up = interfaceUp.find(address.interfaceIndex);
            address.interfaceUp = up != interfaceUp.end() && up->second;
            address.temporary = (flags & IFA_F_TEMPORARY) != 0;
            address.deprecated = (flags & IFA_F_DEPRECATED) != 0;
            address.tentative = (flags & IFA_F_TENTATIVE) != 0;
            address.dadFailed = (flags & IFA_F_DADFAILED) != 0;
            address.permanent = (flags & IFA_F_PERMANENT) != 0;
            result.addresses.push_back(address);
        });
    if (!addresses) return std::nullopt;

    std::uint32_t bestMetric = 0;
    rtmsg routeRequest{};
    routeRequest.rtm_family = AF_INET6;
    const bool routes = DumpWithRetry(
        RTM_GETROUTE, routeRequest,
        [&] {
            result.defaultRouteInterface = 0;
            bestMetric = 0;
        },
        [&](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWROUTE ||
                message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
                return;
            }
            const auto* route = Body<rtmsg>(message);
            if (route->rtm_family != AF_INET6 || route->rtm_dst_len != 0 ||
                route->rtm_type != RTN_UNICAST) {
                return;
            }
            const auto attributes = Attributes<rtmsg>(message);
            std::uint32_t table = route->rtm_table;
            AttributeValue(attributes, RTA_TABLE, table);
            if (table != RT_TABLE_MAIN) return;
            std::uint32_t metric = 0;
            AttributeValue(attributes, RTA_PRIORITY, metric);
            std::int32_t interface = 0;
            if (!AttributeValue(attributes, RTA_OIF, interface)) {
                // A route over several next hops: the first one's interface.
                const auto hops = attributes.find(RTA_MULTIPATH);
                if (hops == attributes.end() || RTA_PAYLOAD(hops->second) < sizeof(rtnexthop)) {
                    return;
                }
                interface =
                    static_cast<const rtnexthop*>(AttributeData(hops->second))->rtnh_ifindex;
            }
            if (interface <= 0) return;
            if (result.defaultRouteInterface == 0 || metric < bestMetric) {
                result.defaultRouteInterface = interface;
                bestMetric = metric;
            }
        });
    if (!routes) return std::nullopt;
    return result;
}

}  // namespace pelorus::platform
