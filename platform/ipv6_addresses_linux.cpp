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
