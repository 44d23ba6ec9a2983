#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "update/ipv6_address.h"

namespace pelorus {
namespace {

using platform::Ipv6Address;
using platform::Ipv6Interfaces;
using platform::kForeverLifetime;

std::array<std::uint8_t, 16> Bytes(const char* text) {
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(inet_pton(AF_INET6, text, bytes.data()), 1) << text;
    return bytes;
}

TEST(IsPublicIpv6, GlobalUnicastOutsideTheSpecialRanges) {
    struct Case {
        const char* address;
        bool publishable;
    };
    const Case cases[] = {
        {"2a01:4f8:10:20::5", true},
        {"2001:470::1", true},   // just beside Teredo and ORCHID
        {"2001:0:1::1", false},  // Teredo 2001::/32
        {"2001:1::1", true},     // the next /32
        {"2001:db8::1", false},  // documentation
        {"2001:db9::1", true},
        {"3fff::1", false},           // documentation, 3fff::/20
        {"3fff:1000::1", true},       // right after it
        {"2002:c000:204::1", false},  // 6to4
        {"2001:10::1", false},        // ORCHID
        {"2001:2f::1", false},        // ORCHIDv2, end of 2001:20::/28
        {"2001:30::1", true},
        {"3fff:ffff::1", true},
        {"4000::1", false},  // outside 2000::/3
        {"1fff:ffff::1", false},
        {"fd12:3456::5", false},  // unique local
        {"fe80::1", false},       // link-local
        {"::1", false},
        {"::ffff:198.51.100.1", false},
        {"ff02::1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPublicIpv6(Bytes(c.address)), c.publishable) << c.address;
    }
}

// One address of the table below; the defaults are a usable SLAAC address.
struct Row {
    const char* address;
    int interfaceIndex = 2;
    bool up = true;
    bool temporary = false;
    bool deprecated = false;
    bool tentative = false;
    bool dadFailed = false;
    bool permanent = false;
    std::uint32_t preferred = 14400;
};

Ipv6Address Make(const Row& row) {
    Ipv6Address address;
    address.bytes = Bytes(row.address);
    address.interfaceIndex = row.interfaceIndex;
    address.interfaceUp = row.up;
    address.temporary = row.temporary;
    address.deprecated = row.deprecated;
    address.tentative = row.tentative;
    address.dadFailed = row.dadFailed;
    address.permanent = row.permanent;
    address.preferredLifetime = row.preferred;
    return address;
}

TEST(PickIpv6Address, FollowsTheRuleWhateverTheKernelsOrder) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        int defaultRouteInterface;
        const char* expected;  // "" for none
    };
    const Case cases[] = {
        {"no address at all", {}, 2, ""},
        {"only addresses that must never be published",
         {{"fe80::1"},
          {.address = "fd12:3456::5", .permanent = true, .preferred = kForeverLifetime},
          {.address = "2a01:4f8:10:20::a", .temporary = true},
          {.address = "2a01:4f8:10:20::b", .deprecated = true},
          {.address = "2a01:4f8:10:20::f", .permanent = true, .preferred = 0},
          {.address = "2a01:4f8:10:20::c", .tentative = true},
          {.address = "2a01:4f8:10:20::d", .dadFailed = true},
          {.address = "2a01:4f8:10:20::e", .up = false},
          {.address = "2001:db8::1", .permanent = true},
          {"2002:c000:204::1"}},
         2,
         ""},
        {"the stable SLAAC address, not the newer temporary one",
         {{.address = "2a01:4f8:10:20:1::", .temporary = true, .preferred = 86400},
          {"2a01:4f8:10:20:5cfd:25ff:fe8f:400"},
          {.address = "fd12:3456::5", .permanent = true}},
         2,
         "2a01:4f8:10:20:5cfd:25ff:fe8f:400"},
        {"the default route's interface beats a permanent address elsewhere",
         {{.address = "2a01:4f8:99::1",
           .interfaceIndex = 3,
           .permanent = true,
           .preferred = kForeverLifetime},
          {.address = "2a01:4f8:10:20::7", .interfaceIndex = 2, .preferred = 60}},
         2,
         "2a01:4f8:10:20::7"},
        {"without a usable address on the default route's interface, another one",
         {{.address = "2a01:4f8:10:20::7", .interfaceIndex = 2, .temporary = true},
          {.address = "2a01:4f8:99::1", .interfaceIndex = 3}},
         2,
         "2a01:4f8:99::1"},
        {"without a default route every interface counts alike",
         {{.address = "2a01:4f8:99::1", .interfaceIndex = 3, .permanent = true},
          {.address = "2a01:4f8:10:20::7", .interfaceIndex = 2}},
         0,
         "2a01:4f8:99::1"},
        {"permanent (static, DHCPv6) before SLAAC on the same interface",
         {{.address = "2a01:4f8:10:20::ffff", .preferred = kForeverLifetime},
          {.address = "2a01:4f8:10:20::9", .permanent = true, .preferred = 100}},
         2,
         "2a01:4f8:10:20::9"},
        {"then the longest preferred lifetime, forever the longest",
         {{.address = "2a01:4f8:10:20::1", .preferred = 3600},
          {.address = "2a01:4f8:10:21::2", .preferred = kForeverLifetime},
          {.address = "2a01:4f8:10:22::3", .preferred = 86400}},
         2,
         "2a01:4f8:10:21::2"},
        {"then the lowest address",
         {{"2a01:4f8:10:20::b"}, {"2a01:4f8:10:20::a"}, {"2a01:4f8:10:20::1:0"}},
         2,
         "2a01:4f8:10:20::a"},
    };
    for (const Case& c : cases) {
        // Any order the kernel lists them in gives the same pick.
        for (bool reversed : {false, true}) {
            Ipv6Interfaces interfaces;
            interfaces.defaultRouteInterface = c.defaultRouteInterface;
            for (const Row& row : c.rows) interfaces.addresses.push_back(Make(row));
            if (reversed) {
                std::reverse(interfaces.addresses.begin(), interfaces.addresses.end());
            }
            const auto picked = PickIpv6Address(interfaces);
            EXPECT_EQ(picked ? FormatIpv6(picked->bytes) : std::string(), c.expected)
                << c.what << (reversed ? " (reversed)" : "");
        }
    }
}

TEST(FormatIpv6, CanonicalTextForm) {
    EXPECT_EQ(FormatIpv6(Bytes("2A01:04F8:0010:0020:0000:0000:0000:0001")), "2a01:4f8:10:20::1");
    EXPECT_EQ(FormatIpv6(Bytes("2a01:0:0:1:0:0:0:1")), "2a01:0:0:1::1");
}

TEST(LookupHostAddress6, LiteralWithoutLookupAndUnknownNameGivesTheUnspecifiedAddress) {
    EXPECT_EQ(LookupHostAddress6("2A01:4F8:0:0::1"), "2a01:4f8::1");
    EXPECT_EQ(LookupHostAddress6(""), "::");
}

}  // namespace
}  // namespace pelorus
