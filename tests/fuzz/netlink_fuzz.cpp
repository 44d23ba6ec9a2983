// Feeds arbitrary routing messages to the two readers of the kernel's tables:
// the IPv6 address listing (link, address and route dumps) and the address
// watch (events as they come, in datagrams that may end in a cut message).
//
// An input is a row of datagrams, each one byte that says where it goes (its
// value modulo 4: the link, address or route dump, or the watch), two bytes of
// length (little-endian) and the datagram. The seeds were taken from a
// machine with SLAAC and privacy addresses by netlink_seed_capture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <net/if.h>
#include <string>
#include <vector>

#include "platform/address_watch.h"
#include "platform/ipv6_addresses.h"
#include "update/ipv6_address.h"

namespace {

// The dumps' requests are numbered as the listing's first attempt numbers them.
constexpr std::uint32_t kSequence = 1;

struct Input {
    pelorus::platform::Ipv6DumpReplies dumps;
    std::vector<std::string> events;
};

Input Split(const std::uint8_t* data, std::size_t size) {
    Input input;
    std::size_t at = 0;
    while (at + 3 <= size) {
        const int where = data[at] % 4;
        std::size_t length = data[at + 1] | (std::size_t{data[at + 2]} << 8);
        at += 3;
        length = std::min(length, size - at);
        std::string datagram(reinterpret_cast<const char*>(data + at), length);
        at += length;
        switch (where) {
            case 0:
                input.dumps.links.push_back(std::move(datagram));
                break;
            case 1:
                input.dumps.addresses.push_back(std::move(datagram));
                break;
            case 2:
                input.dumps.routes.push_back(std::move(datagram));
                break;
            default:
                input.events.push_back(std::move(datagram));
                break;
        }
    }
    return input;
}

nlmsghdr Header(const std::string& bytes, std::size_t at) {
    nlmsghdr header{};
    std::memcpy(&header, bytes.data() + at, sizeof header);
    return header;
}

// The whole messages of a datagram, each copied on its own; a cut last one
// is not among them.
std::vector<std::string> Messages(const std::string& datagram) {
    std::vector<std::string> messages;
    std::size_t at = 0;
    while (datagram.size() - at >= sizeof(nlmsghdr)) {
        const nlmsghdr header = Header(datagram, at);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - at) break;
        messages.push_back(datagram.substr(at, header.nlmsg_len));
        at += NLMSG_ALIGN(header.nlmsg_len);
        if (at > datagram.size()) break;
    }
    return messages;
}

// Whether each link is up and running by the last word of the link dump,
// read message by message up to the dump's end.
std::map<int, bool> LinksUp(const std::vector<std::string>& datagrams) {
    std::map<int, bool> up;
    for (const std::string& datagram : datagrams) {
        for (const std::string& message : Messages(datagram)) {
            const nlmsghdr header = Header(message, 0);
            if (header.nlmsg_seq != kSequence) continue;
            if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) return up;
            if (header.nlmsg_type != RTM_NEWLINK ||
                message.size() < NLMSG_LENGTH(sizeof(ifinfomsg)))
                continue;
            ifinfomsg link{};
            std::memcpy(&link, message.data() + NLMSG_HDRLEN, sizeof link);
            up[link.ifi_index] =
                (link.ifi_flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING);
        }
    }
    return up;
}

void CheckListing(const pelorus::platform::Ipv6DumpReplies& dumps) {
    const auto listing = pelorus::platform::ReadIpv6Dumps(dumps, kSequence);
    if (!listing) return;
    const std::map<int, bool> up = LinksUp(dumps.links);
    for (const pelorus::platform::Ipv6Address& address : listing->addresses) {
        const auto link = up.find(address.interfaceIndex);
        const bool linkUp = link != up.end() && link->second;
        // An address is on a link that is up exactly when the link dump says so.
        if (address.interfaceUp != linkUp) std::abort();
    }
    if (listing->defaultRouteInterface < 0) std::abort();
    // What would be published is usable, public and on a link that is up.
    if (const auto picked = pelorus::PickIpv6Address(*listing)) {
        const auto link = up.find(picked->interfaceIndex);
        if (link == up.end() || !link->second || !picked->interfaceUp || picked->temporary ||
            picked->deprecated || picked->tentative || picked->dadFailed ||
            !pelorus::IsPublicIpv6(picked->bytes)) {
            std::abort();
        }
    }
}

// A link message that says `index` is down.
std::string LinkDown(std::int32_t index) {
    std::string message(NLMSG_LENGTH(sizeof(ifinfomsg)), '\0');
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(message.size());
    header.nlmsg_type = RTM_NEWLINK;
    ifinfomsg link{};
    link.ifi_index = index;
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + NLMSG_HDRLEN, &link, sizeof link);
    return message;
}

bool Feed(pelorus::platform::AddressEvents& events, const std::string& bytes) {
    return events.Feed(bytes.data(), bytes.size());
}

void CheckWatch(const std::vector<std::string>& datagrams) {
    // One watch takes the datagrams whole, the other message by message: both
    // must see the same, or a message after a relevant one was not taken in.
    pelorus::platform::AddressEvents whole;
    pelorus::platform::AddressEvents single;
    for (const std::string& datagram : datagrams) {
        bool relevant = false;
        for (const std::string& message : Messages(datagram)) {
            const nlmsghdr header = Header(message, 0);
            if ((header.nlmsg_type == RTM_NEWADDR || header.nlmsg_type == RTM_DELADDR) &&
                message.size() >= NLMSG_LENGTH(sizeof(ifaddrmsg))) {
                // Whatever happens on a link that is down does not count.
                ifaddrmsg address{};
                std::memcpy(&address, message.data() + NLMSG_HDRLEN, sizeof address);
                pelorus::platform::AddressEvents down = single;
                Feed(down, LinkDown(static_cast<std::int32_t>(address.ifa_index)));
                if (Feed(down, message)) std::abort();
            }
            if (Feed(single, message)) relevant = true;
            // A message that repeats what is known counts for nothing.
            pelorus::platform::AddressEvents again = single;
            if (Feed(again, message)) std::abort();
        }
        if (Feed(whole, datagram) != relevant) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = Split(data, size);
    CheckListing(input.dumps);
    CheckWatch(input.events);
    return 0;
}
