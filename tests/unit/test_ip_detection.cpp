#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>

#include "core/app_state.h"
#include "update/ip_detection.h"
#include "update/provider_presets.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

// The expression alone, without the block check ExtractPublicIpv4 adds after it.
bool PatternMatches(const std::string& text) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(PublicIpv4Pattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF, &errorCode, &errorOffset, nullptr);
    EXPECT_NE(code, nullptr) << "does not compile at offset " << errorOffset;
    if (code == nullptr) return false;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const int found = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                  0, match, nullptr);
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    return found > 0;
}

TEST(PublicIpv4Pattern, IsTheFullExpression) {
    const struct {
        const char* text;
        bool matches;
    } cases[] = {
        {"1.2.3.4", true},
        {"255.255.255.254", true},
        {"1.2.3.4\n", true},  // "$" also before a final line end
        {"110.10.127.1", true},
        {"172.15.0.1", true},
        {"172.32.0.1", true},
        {"192.169.0.1", true},
        // Left to the block check: the expression passes them.
        {"100.64.0.1", true},
        {"169.254.1.1", true},
        {"224.0.0.1", true},
        // Private, loopback, "this network" and broadcast addresses.
        {"10.0.0.1", false},
        {"127.0.0.1", false},
        {"0.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.1", false},
        {"192.168.1.1", false},
        {"1.2.3.255", false},
        // Anything but exactly four decimal octets.
        {"01.2.3.4", false},
        {"256.1.1.1", false},
        {"1.2.3.2555", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {" 1.2.3.4", false},
        {"1.2.3.4\r\n", false},
        {"1.2.3.4\n\n", false},
        {"ip=1.2.3.4", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PatternMatches(c.text), c.matches) << c.text;
}

TEST(ExtractPublicIpv4, AcceptsExactlyOnePublicDottedAddress) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"1.2.3.4\n", "1.2.3.4"},
        {"172.32.0.1", "172.32.0.1"},
        {"172.15.255.254", "172.15.255.254"},
        {"192.169.1.1", "192.169.1.1"},
        {"100.63.255.254", "100.63.255.254"},
        {"100.128.0.1", "100.128.0.1"},
        {"169.253.1.1", "169.253.1.1"},
        {"192.0.1.1", "192.0.1.1"},
        {"198.17.255.254", "198.17.255.254"},
        {"198.20.0.1", "198.20.0.1"},
        {"223.255.255.254", "223.255.255.254"},
        // The documentation blocks stay: no real service answers with them.
        {"192.0.2.1", "192.0.2.1"},
        {"198.51.100.23", "198.51.100.23"},
        {"203.0.113.7", "203.0.113.7"},
        {"11.0.0.1", "11.0.0.1"},
        {"9.10.0.0", "9.10.0.0"},
        {"1.2.3.4\r\n", ""},
        {"1.2.3.4\n\n", ""},
        {" 1.2.3.4", ""},
        {"1.2.3.4 ", ""},
        {"<html><body>1.2.3.4</body></html>", ""},
        {"ip=1.2.3.4", ""},
        {"1.2.3.4\n5.6.7.8", ""},
        {"10.1.2.3", ""},
        {"127.0.0.1", ""},
        {"0.1.2.3", ""},
        // No machine is reached under these from the internet.
        {"100.64.0.1", ""},
        {"100.127.255.254", ""},
        {"169.254.1.1", ""},
        {"192.0.0.9", ""},
        {"198.18.0.1", ""},
        {"198.19.255.254", ""},
        {"224.0.0.1", ""},
        {"239.255.255.250", ""},
        {"240.0.0.1", ""},
        {"255.255.255.254", ""},
        {"192.168.1.1", ""},
        {"172.16.0.1", ""},
        {"172.31.255.1", ""},
        {"1.2.3.255", ""},
        {"01.2.3.4", ""},
        {"1.02.3.4", ""},
        {"1.2.3.2555", ""},
        {"256.1.1.1", ""},
        {"1.2.3", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractPublicIpv4(c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}

// A port where nothing listens on 127/8 refuses at once, so these stay fast.
constexpr const char* kRefusingHttp = "http://127.83.47.1";
constexpr const char* kRefusingHttps = "https://127.83.47.2/text";

TEST(IsServiceReachable, FalseForARefusedConnectionOrAnUnresolvableHost) {
    EXPECT_FALSE(IsServiceReachable(kRefusingHttp));
    EXPECT_FALSE(IsServiceReachable(kRefusingHttps));
    EXPECT_FALSE(IsServiceReachable("http:///path"));
    EXPECT_FALSE(IsServiceReachable(""));
}

TEST(DetectOnlineIp, NoServiceAnsweringLeavesTheEarlierAddress) {
    std::string onlineIp = "198.51.100.20";
    EXPECT_FALSE(DetectOnlineIp({kRefusingHttp, kRefusingHttps}, "Pelorus/18.5", onlineIp));
    EXPECT_EQ(onlineIp, "198.51.100.20");
}

TEST(LookupHostAddress, DottedTextIsTakenAsItIsAndFailureGivesZeros) {
    EXPECT_EQ(LookupHostAddress("1.2.3.4"), "1.2.3.4");
    EXPECT_EQ(LookupHostAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(LookupHostAddress(""), "0.0.0.0");
}

TEST(IpServiceList, FiveHttpsServicesWithTheFirstOnTheFirstProvidersDomain) {
    auto services = IpServiceList();
    ASSERT_EQ(services.size(), 5u);
    for (std::size_t i = 0; i < services.size(); ++i) {
        SCOPED_TRACE(services[i]);
        EXPECT_TRUE(services[i].starts_with("https://"));
        std::string rest = services[i].substr(services[i].find("://") + 3);
        EXPECT_EQ(rest.find(':'), std::string::npos);
        EXPECT_EQ(rest.find('?'), std::string::npos);
        EXPECT_FALSE(rest.ends_with("/"));
        EXPECT_EQ(rest.find('/') != std::string::npos, i == 4);
    }
    EXPECT_TRUE(services[4].ends_with("/text"));
    ASSERT_TRUE(ProviderTable().at(0).builtIn);
    EXPECT_TRUE(services[0].ends_with("." + std::string(ProviderTable().at(0).domains.at(0))));
}

// The end-to-end harness impersonates these hosts; it reads them from its
// own list, which must not drift from the program's.
TEST(IpServiceList, MatchesTheHostsTheEndToEndHarnessServes) {
    auto hostsFile =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "e2e" / "netlab" / "hosts.py";
    std::ifstream in(hostsFile);
    ASSERT_TRUE(in) << hostsFile;
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();

    std::vector<std::string> services;
    std::regex service(R"re(\("(https?)", "([^"]+)", "([^"]*)"\))re");
    for (std::sregex_iterator it(text.begin(), text.end(), service), end; it != end; ++it) {
        services.push_back((*it)[1].str() + "://" + (*it)[2].str() + (*it)[3].str());
    }
    EXPECT_EQ(services, IpServiceList());

    std::vector<std::string> providers;
    std::regex provider(R"re(\("([^"]+)", "([^"]+)", "([^"]+)", (True|False)\))re");
    for (std::sregex_iterator it(text.begin(), text.end(), provider), end; it != end; ++it) {
        providers.push_back((*it)[1].str() + " http://" + (*it)[2].str() + (*it)[3].str() +
                            ((*it)[4].str() == "True" ? " ssl" : ""));
    }
    std::vector<std::string> program;
    for (const ProviderPreset& row : ProviderTable()) {
        if (!row.builtIn) continue;
        program.push_back(std::string(row.domains.at(0)) + " " + std::string(row.ipv4Url) +
                          (row.ssl ? " ssl" : ""));
    }
    EXPECT_EQ(providers, program);

    std::smatch fallback;
    ASSERT_TRUE(
        std::regex_search(text, fallback, std::regex(R"re(DEFAULT_TEMPLATE = "([^"]+)")re")));
    EXPECT_EQ(fallback[1].str(), DefaultUpdateTemplate);
}

}  // namespace
}  // namespace pelorus
