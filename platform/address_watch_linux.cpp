#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <net/if.h>
#include <string>
#include <vector>

#include "platform/address_watch.h"
#include "platform/netlink_linux.h"

namespace pelorus::platform {

namespace {

using netlink::Attributes;
using netlink::AttributeValue;
using netlink::Body;

// The bytes of an address or gateway attribute, whatever the family.
std::string AttributeBytes(const std::map<unsigned short, const rtattr*>& attributes,
                           unsigned short type) {
    const auto it = attributes.find(type);
    if (it == attributes.end()) return {};
    const auto* data = static_cast<const char*>(netlink::AttributeData(it->second));
    return std::string(data, RTA_PAYLOAD(it->second));
}

std::string Key(std::initializer_list<std::uint64_t> numbers, const std::string& bytes) {
    std::string key;
    for (const std::uint64_t number : numbers) key += std::to_string(number) + "/";
    return key + bytes;
}

// Whether the set changed: `present` says whether `key` belongs in it now.
bool Update(std::set<std::string>& set, const std::string& key, bool present) {
    return present ? set.insert(key).second : set.erase(key) > 0;
}

}  // namespace

bool AddressEvents::Feed(const void* data, std::size_t size) {
    bool relevant = false;
    netlink::ForEachMessage(data, size, [&](const nlmsghdr& message) {
        // Every message is taken in, also after a relevant one: the state must
        // stay whole for the next datagram.
        if (Message(&message)) relevant = true;
    });
    return relevant;
}

bool AddressEvents::Message(const void* raw) {
    const auto& message = *static_cast<const nlmsghdr*>(raw);
    // A link not heard of yet counts as up: better a run too many than none.
    const auto linkIsUp = [this](int index) {
        const auto it = linkUp_.find(index);
        return it == linkUp_.end() || it->second;
    };
    switch (message.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK: {
            if (message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return false;
            const auto* link = Body<ifinfomsg>(message);
            if (message.nlmsg_type == RTM_DELLINK) {
                linkUp_.erase(link->ifi_index);
                return false;
            }
            const unsigned int wanted = IFF_UP | IFF_RUNNING;
            const bool up = (link->ifi_flags & wanted) == wanted;
            const auto before = linkUp_.find(link->ifi_index);
            const bool cameUp = up && (before == linkUp_.end() || !before->second);
            linkUp_[link->ifi_index] = up;
            return cameUp;
        }
        case RTM_NEWADDR:
        case RTM_DELADDR: {
            if (message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return false;
            const auto* header = Body<ifaddrmsg>(message);
            const auto attributes = Attributes<ifaddrmsg>(message);
            // With a peer, IFA_ADDRESS is the peer's and IFA_LOCAL our own.
            std::string bytes = AttributeBytes(attributes, IFA_LOCAL);
            if (bytes.empty()) bytes = AttributeBytes(attributes, IFA_ADDRESS);
            if (bytes.empty()) return false;
            // The 8-bit field lacks the newer flags; the attribute has them all.
            std::uint32_t flags = header->ifa_flags;
            AttributeValue(attributes, IFA_FLAGS, flags);
            const std::uint32_t unusable =
                IFA_F_TEMPORARY | IFA_F_TENTATIVE | IFA_F_DEPRECATED | IFA_F_DADFAILED;
            const bool usable = message.nlmsg_type == RTM_NEWADDR &&
                                header->ifa_scope == RT_SCOPE_UNIVERSE && (flags & unusable) == 0;
            const auto index = static_cast<int>(header->ifa_index);
            // Known state is kept up to date even on a link that is down; its
            // coming up is what counts then.
            const bool changed =
                Update(addresses_, Key({header->ifa_family, header->ifa_index}, bytes), usable);
            return changed && linkIsUp(index);
        }
        case RTM_NEWROUTE:
        case RTM_DELROUTE: {
            if (message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
            const auto* route = Body<rtmsg>(message);
            if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return false;
            const auto attributes = Attributes<rtmsg>(message);
            std::uint32_t table = route->rtm_table;
            AttributeValue(attributes, RTA_TABLE, table);
            if (table != RT_TABLE_MAIN) return false;
            std::uint32_t metric = 0;
            AttributeValue(attributes, RTA_PRIORITY, metric);
            std::int32_t link = 0;
            if (!AttributeValue(attributes, RTA_OIF, link)) {
                const auto hops = attributes.find(RTA_MULTIPATH);
                if (hops != attributes.end() && RTA_PAYLOAD(hops->second) >= sizeof(rtnexthop)) {
                    link = static_cast<const rtnexthop*>(netlink::AttributeData(hops->second))
                               ->rtnh_ifindex;
                }
            }
            const std::string key =
                Key({route->rtm_family, static_cast<std::uint32_t>(link), metric},
                    AttributeBytes(attributes, RTA_GATEWAY));
            const bool changed = Update(defaultRoutes_, key, message.nlmsg_type == RTM_NEWROUTE);
            return changed && linkIsUp(link);
        }
        default:
            return false;
    }
}

AddressWatch::AddressWatch() {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd_ < 0) return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                      RTMGRP_IPV6_ROUTE;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Subscribed first: a change between the dumps and the first read then
    // shows in both, and the known state makes the second count for nothing.
    ReadPresentState();
}

AddressWatch::~AddressWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void AddressWatch::ReadPresentState() {
    events_ = AddressEvents{};
    const auto take = [&](const nlmsghdr& message) { events_.Feed(&message, message.nlmsg_len); };
    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    netlink::DumpWithRetry(
        RTM_GETLINK, link, [] {}, take);
    ifaddrmsg address{};
    address.ifa_family = AF_UNSPEC;
    netlink::DumpWithRetry(
        RTM_GETADDR, address, [] {}, take);
    rtmsg route{};
    route.rtm_family = AF_UNSPEC;
    netlink::DumpWithRetry(
        RTM_GETROUTE, route, [] {}, take);
}

bool AddressWatch::Drain() {
    if (fd_ < 0) return false;
    bool relevant = false;
    // One datagram holds a few messages; the kernel sends none larger than a
    // page or two. The count bounds one call under a flood: what is left
    // wakes the caller again.
    std::vector<char> buffer(64 * 1024);
    for (int datagrams = 0; datagrams < 256; ++datagrams) {
        sockaddr_nl sender{};
        iovec part{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd_, &header, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOBUFS) {
                // The kernel dropped messages: what is known may be stale, and
                // anything may have changed.
                ReadPresentState();
                relevant = true;
                continue;
            }
            return relevant;  // EAGAIN: nothing more waits
        }
        // Any local process may send to this socket; only the kernel speaks
        // for the tables.
        if (header.msg_namelen < sizeof sender || sender.nl_pid != 0) continue;
        if ((header.msg_flags & MSG_TRUNC) != 0) {
            relevant = true;
            continue;
        }
        if (events_.Feed(buffer.data(), static_cast<std::size_t>(received))) relevant = true;
    }
    return true;  // more waits than one call reads: assume the worst
}

}  // namespace pelorus::platform
