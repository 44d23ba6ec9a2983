// The machine's IPv6 addresses over rtnetlink: the flags that tell a privacy
// or deprecated address apart are not in getifaddrs.
#include <cstdint>
#include <map>
#include <net/if.h>

#include "platform/ipv6_addresses.h"
#include "platform/netlink_linux.h"

namespace pelorus::platform {

using netlink::AttributeData;
using netlink::Attributes;
using netlink::AttributeValue;
using netlink::Body;
using netlink::DumpWithRetry;

namespace {

// Builds the listing from the messages of the three dumps, links first.
class Ipv6Listing {
public:
    void RestartLinks() { interfaceUp_.clear(); }
    void RestartAddresses() { result_.addresses.clear(); }
    void RestartRoutes() {
        result_.defaultRouteInterface = 0;
        bestMetric_ = 0;
    }
    const Ipv6Interfaces& Result() const { return result_; }

    void Link(const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWLINK ||
            message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
            return;
        }
        const auto* link = Body<ifinfomsg>(message);
        const unsigned int wanted = IFF_UP | IFF_RUNNING;
        interfaceUp_[link->ifi_index] = (link->ifi_flags & wanted) == wanted;
    }

    void Address(const nlmsghdr& message) {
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
        const auto up = interfaceUp_.find(address.interfaceIndex);
        address.interfaceUp = up != interfaceUp_.end() && up->second;
        address.temporary = (flags & IFA_F_TEMPORARY) != 0;
        address.deprecated = (flags & IFA_F_DEPRECATED) != 0;
        address.tentative = (flags & IFA_F_TENTATIVE) != 0;
        address.dadFailed = (flags & IFA_F_DADFAILED) != 0;
        address.permanent = (flags & IFA_F_PERMANENT) != 0;
        result_.addresses.push_back(address);
    }

    void Route(const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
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
            interface = static_cast<const rtnexthop*>(AttributeData(hops->second))->rtnh_ifindex;
        }
        if (interface <= 0) return;
        if (result_.defaultRouteInterface == 0 || metric < bestMetric_) {
            result_.defaultRouteInterface = interface;
            bestMetric_ = metric;
        }
    }

private:
    std::map<int, bool> interfaceUp_;
    Ipv6Interfaces result_;
    std::uint32_t bestMetric_ = 0;
};

// One dump's datagrams as received: whether they end it whole.
bool WalkDump(const std::vector<std::string>& datagrams, std::uint32_t sequence,
              const std::function<void(const nlmsghdr&)>& visit) {
    bool interrupted = false;
    for (const std::string& datagram : datagrams) {
        switch (netlink::WalkDumpDatagram(datagram.data(), datagram.size(), sequence, interrupted,
                                          visit)) {
            case netlink::DumpStep::More:
                break;
            case netlink::DumpStep::Done:
                return true;
            case netlink::DumpStep::Interrupted:
            case netlink::DumpStep::Failed:
                return false;
        }
    }
    return false;
}

}  // namespace

std::optional<Ipv6Interfaces> ListIpv6Addresses() {
    Ipv6Listing listing;
    ifinfomsg linkRequest{};
    linkRequest.ifi_family = AF_UNSPEC;
    if (!DumpWithRetry(
            RTM_GETLINK, linkRequest, [&] { listing.RestartLinks(); },
            [&](const nlmsghdr& message) { listing.Link(message); })) {
        return std::nullopt;
    }
    ifaddrmsg addressRequest{};
    addressRequest.ifa_family = AF_INET6;
    if (!DumpWithRetry(
            RTM_GETADDR, addressRequest, [&] { listing.RestartAddresses(); },
            [&](const nlmsghdr& message) { listing.Address(message); })) {
        return std::nullopt;
    }
    rtmsg routeRequest{};
    routeRequest.rtm_family = AF_INET6;
    if (!DumpWithRetry(
            RTM_GETROUTE, routeRequest, [&] { listing.RestartRoutes(); },
            [&](const nlmsghdr& message) { listing.Route(message); })) {
        return std::nullopt;
    }
    return listing.Result();
}

std::optional<Ipv6Interfaces> ReadIpv6Dumps(const Ipv6DumpReplies& replies,
                                            std::uint32_t sequence) {
    Ipv6Listing listing;
    if (!WalkDump(replies.links, sequence, [&](const nlmsghdr& m) { listing.Link(m); }) ||
        !WalkDump(replies.addresses, sequence, [&](const nlmsghdr& m) { listing.Address(m); }) ||
        !WalkDump(replies.routes, sequence, [&](const nlmsghdr& m) { listing.Route(m); })) {
        return std::nullopt;
    }
    return listing.Result();
}

}  // namespace pelorus::platform
