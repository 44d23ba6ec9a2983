#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "app/watch_mode.h"
#include "core/run_pacing.h"
#include "platform/address_watch.h"

namespace {

using pelorus::RunPacing;
using pelorus::platform::AddressEvents;

// One routing message as the kernel lays it out: header, fixed part, attributes.
class Message {
public:
    template <typename Fixed>
    Message(std::uint16_t type, const Fixed& fixed) {
        nlmsghdr header{};
        header.nlmsg_type = type;
        Append(&header, sizeof header);
        Append(&fixed, sizeof fixed);
    }

    Message& Attribute(std::uint16_t type, const void* data, std::size_t size) {
        rtattr attribute{};
        attribute.rta_type = type;
        attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        Append(&attribute, sizeof attribute);
        Append(data, size);
        return *this;
    }
    template <typename Value>
    Message& Attribute(std::uint16_t type, const Value& value) {
        return Attribute(type, &value, sizeof value);
    }

    // In 32-bit words, aligned as the kernel's datagrams are.
    std::vector<std::uint32_t> Bytes() const {
        std::vector<std::uint32_t> words((bytes_.size() + 3) / 4);
        if (words.empty()) return words;  // not reached: there is always a header
        std::memcpy(words.data(), bytes_.data(), bytes_.size());
        words[offsetof(nlmsghdr, nlmsg_len) / 4] = static_cast<std::uint32_t>(bytes_.size());
        return words;
    }

private:
    // Grows the buffer to its aligned size first and copies into what is already there: the
    // buffer is never written past its size, and no copy runs through an empty range.
    void Append(const void* data, std::size_t size) {
        const std::size_t end = bytes_.size();
        bytes_.resize(NLMSG_ALIGN(end + size));
        if (size != 0) std::memcpy(bytes_.data() + end, data, size);
    }

    std::vector<std::uint8_t> bytes_;
};

bool Feed(AddressEvents& events, const Message& message) {
    const auto words = message.Bytes();
    return events.Feed(words.data(), words.size() * 4);
}

constexpr int kLink = 2;
constexpr std::uint8_t kGlobal6[16] = {0x2a, 0x01, 0x04, 0xf8, 0, 0x10, 0, 0x20,
                                       0,    0,    0,    0,    0, 0,    0, 5};
constexpr std::uint8_t kGateway6[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

Message Link(std::uint16_t type, int index, unsigned flags) {
    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    link.ifi_index = index;
    link.ifi_flags = flags;
    return Message(type, link);
}

Message Address(std::uint16_t type, std::uint32_t flags, std::uint8_t scope = RT_SCOPE_UNIVERSE,
                int index = kLink, std::uint8_t last = 5) {
    ifaddrmsg address{};
    address.ifa_family = AF_INET6;
    address.ifa_prefixlen = 64;
    address.ifa_flags = static_cast<std::uint8_t>(flags);  // the field keeps the low bits only
    address.ifa_scope = scope;
    address.ifa_index = static_cast<std::uint32_t>(index);
    std::uint8_t bytes[16];
    std::memcpy(bytes, kGlobal6, sizeof bytes);
    bytes[15] = last;
    Message message(type, address);
    message.Attribute(IFA_ADDRESS, bytes, sizeof bytes).Attribute(IFA_FLAGS, flags);
    return message;
}

Message Route(std::uint16_t type, std::uint8_t family, std::uint8_t dstLen,
              std::uint32_t table = RT_TABLE_MAIN) {
    rtmsg route{};
    route.rtm_family = family;
    route.rtm_dst_len = dstLen;
    route.rtm_table =
        static_cast<std::uint8_t>(table < 256 ? table : std::uint32_t{RT_TABLE_UNSPEC});
    route.rtm_type = RTN_UNICAST;
    Message message(type, route);
    message.Attribute(RTA_TABLE, table).Attribute(RTA_OIF, kLink);
    if (family == AF_INET6) {
        message.Attribute(RTA_GATEWAY, kGateway6, sizeof kGateway6);
    } else {
        const std::uint8_t gateway[4] = {192, 168, 1, 1};
        message.Attribute(RTA_GATEWAY, gateway, sizeof gateway);
    }
    return message;
}

constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

TEST(AddressEvents, TellsWhatMayMoveThePublishedAddressFromTheRest) {
    struct Case {
        const char* name;
        std::vector<Message> before;  // the known state
        Message message;
        bool relevant;
    };
    const Case cases[] = {
        {"a new global address", {}, Address(RTM_NEWADDR, IFA_F_PERMANENT), true},
        {"a global address removed", {Address(RTM_NEWADDR, 0)}, Address(RTM_DELADDR, 0), true},
        {"the same address again (lifetimes refreshed)",
         {Address(RTM_NEWADDR, 0)},
         Address(RTM_NEWADDR, 0),
         false},
        {"a temporary address", {}, Address(RTM_NEWADDR, IFA_F_TEMPORARY), false},
        {"a temporary address expiring",
         {Address(RTM_NEWADDR, IFA_F_TEMPORARY)},
         Address(RTM_DELADDR, IFA_F_TEMPORARY),
         false},
        {"a tentative address", {}, Address(RTM_NEWADDR, IFA_F_TENTATIVE), false},
        {"duplicate-address detection over",
         {Address(RTM_NEWADDR, IFA_F_TENTATIVE)},
         Address(RTM_NEWADDR, 0),
         true},
        {"a deprecated address", {}, Address(RTM_NEWADDR, IFA_F_DEPRECATED), false},
        {"a known address deprecated",
         {Address(RTM_NEWADDR, 0)},
         Address(RTM_NEWADDR, IFA_F_DEPRECATED),
         true},
        // Only in the attribute: the 8-bit field cannot hold it.
        {"stable privacy flag beyond 8 bits", {}, Address(RTM_NEWADDR, IFA_F_MANAGETEMPADDR), true},
        {"a link-local address", {}, Address(RTM_NEWADDR, 0, RT_SCOPE_LINK), false},
        {"a host-scope address", {}, Address(RTM_NEWADDR, 0, RT_SCOPE_HOST), false},
        {"an address on a link that is down",
         {Link(RTM_NEWLINK, kLink, IFF_UP)},
         Address(RTM_NEWADDR, 0),
         false},
        {"an address on a link that is up",
         {Link(RTM_NEWLINK, kLink, kUp)},
         Address(RTM_NEWADDR, 0),
         true},
        {"a link coming up", {Link(RTM_NEWLINK, kLink, 0)}, Link(RTM_NEWLINK, kLink, kUp), true},
        {"a link getting its carrier",
         {Link(RTM_NEWLINK, kLink, IFF_UP)},
         Link(RTM_NEWLINK, kLink, kUp),
         true},
        {"a link already up",
         {Link(RTM_NEWLINK, kLink, kUp)},
         Link(RTM_NEWLINK, kLink, kUp),
         false},
        {"a link going down",
         {Link(RTM_NEWLINK, kLink, kUp)},
         Link(RTM_NEWLINK, kLink, IFF_UP),
         false},
        {"a default IPv6 route", {}, Route(RTM_NEWROUTE, AF_INET6, 0), true},
        {"a default IPv4 route", {}, Route(RTM_NEWROUTE, AF_INET, 0), true},
        {"a default route removed",
         {Route(RTM_NEWROUTE, AF_INET, 0)},
         Route(RTM_DELROUTE, AF_INET, 0),
         true},
        {"the default route again",
         {Route(RTM_NEWROUTE, AF_INET6, 0)},
         Route(RTM_NEWROUTE, AF_INET6, 0),
         false},
        {"a route to a network", {}, Route(RTM_NEWROUTE, AF_INET6, 64), false},
        {"a default route of another table", {}, Route(RTM_NEWROUTE, AF_INET6, 0, 1000), false},
        {"a default route over a link that is down",
         {Link(RTM_NEWLINK, kLink, 0)},
         Route(RTM_NEWROUTE, AF_INET6, 0),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressEvents events;
        for (const Message& known : c.before) Feed(events, known);
        EXPECT_EQ(Feed(events, c.message), c.relevant);
    }
}

TEST(AddressEvents, ReadsEveryMessageOfADatagramAndStopsAtACutOne) {
    // A temporary address, then a new global one: the second counts.
    auto first = Address(RTM_NEWADDR, IFA_F_TEMPORARY, RT_SCOPE_UNIVERSE, kLink, 7).Bytes();
    const auto second = Address(RTM_NEWADDR, 0).Bytes();
    std::vector<std::uint32_t> datagram = first;
    datagram.insert(datagram.end(), second.begin(), second.end());
    AddressEvents events;
    EXPECT_TRUE(events.Feed(datagram.data(), datagram.size() * 4));

    // A message longer than what came is not read at all.
    AddressEvents cut;
    EXPECT_FALSE(cut.Feed(second.data(), second.size() * 4 - 4));
    EXPECT_FALSE(cut.Feed(second.data(), 3));
}

TEST(RunPacing, WaitsForQuietAndSpacesRuns) {
    using std::chrono::seconds;
    const RunPacing::Clock::time_point t0{};
    RunPacing pacing;
    EXPECT_FALSE(pacing.Due());
    // A burst: due once it has been quiet for the quiet period.
    pacing.Event(t0);
    pacing.Event(t0 + seconds(1));
    EXPECT_EQ(pacing.Due(), t0 + seconds(1) + RunPacing::kQuiet);
    pacing.Started(t0 + seconds(3));
    EXPECT_FALSE(pacing.Due());
    // An event soon after a run waits for the spacing, and is not lost.
    pacing.Event(t0 + seconds(10));
    EXPECT_EQ(pacing.Due(), t0 + seconds(3) + RunPacing::kSpacing);
    // Long after: the quiet period alone.
    pacing.Started(t0 + seconds(63));
    pacing.Event(t0 + seconds(200));
    EXPECT_EQ(pacing.Due(), t0 + seconds(200) + RunPacing::kQuiet);
}

TEST(RunPacing, AStreamOfEventsPutsTheRunOffTenSecondsAtMost) {
    using std::chrono::milliseconds;
    const RunPacing::Clock::time_point t0{};
    RunPacing pacing;
    // An event every 0.75 s for 150 s, never quiet for long; the clock looked
    // at in quarter seconds, as a loop waking for the due time would.
    std::vector<milliseconds> runs;
    for (milliseconds t{0}; t <= milliseconds(150'000); t += milliseconds(250)) {
        if (t.count() % 750 == 0) pacing.Event(t0 + t);
        if (const auto due = pacing.Due(); due && *due <= t0 + t) {
            pacing.Started(t0 + t);
            runs.push_back(t);
        }
    }
    // The first 10 s after the first event, then one per spacing.
    EXPECT_EQ(runs, (std::vector<milliseconds>{milliseconds(10'000), milliseconds(70'000),
                                               milliseconds(130'000)}));
}

TEST(WatchMinutes, TakesWholeMinutesFromOneToADay) {
    EXPECT_EQ(pelorus::WatchMinutes(""), 10);
    EXPECT_EQ(pelorus::WatchMinutes("1"), 1);
    EXPECT_EQ(pelorus::WatchMinutes("1440"), 1440);
    for (const char* bad : {"0", "1441", "-5", "5m", "99999", " 5"}) {
        EXPECT_EQ(pelorus::WatchMinutes(bad), std::nullopt) << bad;
    }
}

}  // namespace
