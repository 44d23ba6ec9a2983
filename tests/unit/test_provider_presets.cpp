#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "update/api_provider.h"
#include "update/dns_update.h"
#include "update/provider_presets.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A typo in a row (a host that is not the update host, a placeholder in the
// wrong family) would send updates astray or judge them by the wrong words.
TEST(ProviderPresets, EveryTemplateFitsItsRowAndItsFamily) {
    std::set<std::string_view> names;
    for (const ProviderPreset& preset : ProviderPresets()) {
        SCOPED_TRACE(std::string(preset.name));
        EXPECT_TRUE(names.insert(preset.name).second) << "name twice";
        EXPECT_TRUE(preset.docs.starts_with("https://"));
        ASSERT_FALSE(preset.ipv4Url.empty());
        const std::pair<std::string_view, AddressFamilies> templates[] = {
            {preset.ipv4Url, AddressFamilies::Ipv4},
            {preset.bothUrl, AddressFamilies::Ipv4AndIpv6},
            {preset.ipv6Url, AddressFamilies::Ipv6Only},
        };
        for (const auto& [url, family] : templates) {
            if (url.empty()) continue;
            SCOPED_TRACE(std::string(url));
            EXPECT_EQ(PresetForUpdateUrl(url), &preset);
            EXPECT_EQ(FamiliesOfTemplate(url), family);
            if (IsDnsTemplate(url)) {
                // The host is named in the message, the key by USER and PASS.
                EXPECT_TRUE(preset.updateHost.empty());
                EXPECT_FALSE(Has(url, "<H>") || Has(url, "<P>") || Has(url, "<U>"));
                // Once the user names the server and the zone, it is a template the run takes.
                const std::string filled =
                    ReplaceAll(ReplaceAll(std::string(url), "SERVER", "ns1.example.org"), "ZONE",
                               "example.org");
                EXPECT_TRUE(ParseDnsTemplate(filled, "home.example.org").value) << filled;
            } else if (const ApiProvider* api = ApiProviderFor(url)) {
                EXPECT_TRUE(Has(url, "<H>"));
                // The token goes in a header, never into the template.
                EXPECT_TRUE(preset.updateHost.empty());
                EXPECT_FALSE(Has(url, "<P>") || Has(url, "<U>"));
                EXPECT_TRUE(url.starts_with(api->scheme));
            } else {
                EXPECT_TRUE(Has(url, "<H>"));
                EXPECT_TRUE(url.starts_with("https://"));
                EXPECT_TRUE(Has(url, "<P>"));
            }
            // A family not published is never sent empty: some providers
            // delete the record of a family given without an address.
            EXPECT_FALSE(Has(url, "=&") || url.ends_with("="));
        }
        if (preset.judgedByStatus) {
            EXPECT_TRUE(preset.accepted.empty());
        }
    }
}

TEST(ProviderPresets, DesecKeepsTheFamilyNotPublished) {
    const ProviderPreset* desec = PresetForHostName("home.dedyn.io");
    ASSERT_NE(desec, nullptr);
    EXPECT_TRUE(Has(desec->ipv4Url, "myipv4=<I>&myipv6=preserve"));
    EXPECT_TRUE(Has(desec->ipv6Url, "myipv4=preserve&myipv6=<I6>"));
}

TEST(ProviderPresets, HostNamesSelectByWholeDomainLabels) {
    EXPECT_EQ(PresetForHostName("Home.DuckDNS.org")->name, "Duck DNS");
    EXPECT_EQ(PresetForHostName("a.b.dynv6.net")->name, "dynv6");
    EXPECT_EQ(PresetForHostName("x.spdns.eu")->name, "spDYN");
    EXPECT_EQ(PresetForHostName(" home.duckdns.org\t")->name, "Duck DNS");  // pasted
    for (const char* host : {"duckdns.org", "evilduckdns.org", "duckdns.org.example", ""}) {
        EXPECT_EQ(PresetForHostName(host), nullptr) << host;
    }
}

TEST(ClassifyProviderReply, APresetsWordsJudgeItsRepliesOtherHostsKeepTheGeneralRule) {
    const std::string duck = "https://www.duckdns.org/update?domains=h&token=t&ip=1.2.3.4";
    const std::string noIp = "https://me%40x.org:p%3A%40@dynupdate.no-ip.com/nic/update?x=1";
    const std::string dynv6 = "https://dynv6.com/api/update?zone=h&token=t";
    const std::string desec = "https://h:t@update.dedyn.io/?hostname=h";
    const std::string dynu = "https://u:p@api.dynu.com/nic/update?hostname=h";
    const std::string dyn = "https://u:p@members.dyndns.org/v3/update?hostname=h";
    const std::string other = "https://www.ddnss.de/upd.php?user=u";
    struct Case {
        const std::string& url;
        long status;
        const char* reply;
        ReplyKind kind;
    };
    const Case cases[] = {
        {duck, 200, "OK", ReplyKind::Accepted},
        {duck, 200, "KO", ReplyKind::Refused},
        {duck, 200, "good", ReplyKind::Refused},  // not a word of this provider
        {duck, 503, "OK", ReplyKind::TryLater},
        {"HTTPS://WWW.DUCKDNS.ORG/update?x", 200, "OK", ReplyKind::Accepted},
        {noIp, 200, "good 1.2.3.4", ReplyKind::Accepted},
        {noIp, 200, "nochg 1.2.3.4", ReplyKind::Accepted},
        {noIp, 200, "911", ReplyKind::TryLater},
        {noIp, 200, "badagent", ReplyKind::Refused},
        {noIp, 200, "goodbye", ReplyKind::Refused},
        {noIp, 429, "", ReplyKind::TryLater},
        // Trouble on the provider's side is no refusal: the address goes again later.
        {dyn, 200, "911", ReplyKind::TryLater},
        {dyn, 200, "dnserr", ReplyKind::TryLater},
        {dyn, 200, "badsys", ReplyKind::Refused},
        {desec, 200, "good", ReplyKind::Accepted},
        {desec, 401, "good", ReplyKind::Refused},
        {desec, 429, "HTTP 429", ReplyKind::TryLater},
        {dynv6, 200, "addresses unchanged", ReplyKind::Accepted},
        {dynv6, 401, "invalid authentication token", ReplyKind::Refused},
        {dynv6, 404, "", ReplyKind::Refused},
        {dynv6, 500, "", ReplyKind::TryLater},
        // No words documented: the general rule.
        {dynu, 200, "the update is good", ReplyKind::Accepted},
        {dynu, 200, "dnserr", ReplyKind::TryLater},
        {other, 200, "OK", ReplyKind::Refused},
        {other, 200, "good", ReplyKind::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + std::to_string(c.status) + " " + c.reply);
        EXPECT_EQ(ClassifyProviderReply(c.url, c.status, c.reply), c.kind);
    }
}

TEST(PresetUserAgent, TheProvidersFormFilledInElseTheUsualOne) {
    const ProviderPreset* noIp =
        PresetForUpdateUrl("https://<U>:<P>@dynupdate.no-ip.com/nic/update");
    const ProviderPreset* duck = PresetForHostName("home.duckdns.org");
    ASSERT_NE(noIp, nullptr);
    ASSERT_NE(duck, nullptr);
    EXPECT_EQ(PresetUserAgent(*noIp, "Pelorus/18.5", "18.5", "Linux_6.1.0"),
              "Pelorus Pelorus/Linux_6.1.0-18.5 maintainers@pelorus.example.org");
    EXPECT_EQ(PresetUserAgent(*duck, "Pelorus/18.5", "18.5", "Linux_6.1.0"), "Pelorus/18.5");
}

// The built-in rows share the table but not the presets' ways: the editor
// does not list them, their replies follow the general rule, and a host name
// that merely holds their domain selects them.
TEST(ProviderTable, TheBuiltInRowsComeFirstAndStayOutOfThePresets) {
    std::vector<std::string_view> presets;
    for (const ProviderPreset& preset : ProviderPresets()) presets.push_back(preset.name);
    std::vector<std::string_view> rest;
    std::size_t builtIn = 0;
    for (const ProviderPreset& row : ProviderTable()) {
        if (!row.builtIn) {
            rest.push_back(row.name);
            continue;
        }
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(rest.empty());
        ++builtIn;
        ASSERT_EQ(row.domains.size(), 1u);
        EXPECT_TRUE(row.ipv4Url.starts_with("http://"));
        EXPECT_EQ(PresetForUpdateUrl(row.ipv4Url), nullptr);
        EXPECT_EQ(PresetForHostName("home." + std::string(row.domains[0])), nullptr);
        std::string shouted = "HOME." + std::string(row.domains[0]) + ".example";
        for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(BuiltInProviderFor(shouted), &row);
    }
    EXPECT_EQ(builtIn, 3u);
    EXPECT_EQ(presets, rest);
}

// An API's template is known by its scheme alone; the scheme and SSL rules of
// update URLs must leave it as it is, and no host name may select it.
TEST(ProviderPresets, TheCloudflareRowIsKnownByItsSchemeAndSelectedByNoHostName) {
    const ProviderPreset* cloudflare =
        PresetForUpdateUrl("CloudFlare://home.example.org?a=1.2.3.4");
    ASSERT_NE(cloudflare, nullptr);
    EXPECT_EQ(cloudflare->name, "Cloudflare");
    EXPECT_TRUE(IsOfferedTemplate(cloudflare->bothUrl));
    for (const char* other : {"https://x.example/?back=cloudflare://h", "cloudflare:/h?a=<I>",
                              "ftp://h/?a=<I>", "https:///?a=<I>", "plain text"}) {
        EXPECT_EQ(PresetForUpdateUrl(other), nullptr) << other;
    }
    for (const char* host : {"home.example.org", "cloudflare.com", "x.cloudflare.com", ""}) {
        Config config;
        config.host = host;
        FindProviderTemplate(config);
        EXPECT_EQ(config.updateUrl, DefaultUpdateTemplate) << host;
    }
    for (const bool ssl : {true, false}) {
        Config config;
        config.updateUrl = std::string(cloudflare->bothUrl);
        config.ssl = ssl;
        EXPECT_EQ(SslOfScheme(config.updateUrl), std::nullopt);
        ApplyLoadedScheme(config);
        ApplySslScheme(config);
        EXPECT_EQ(config.updateUrl, cloudflare->bothUrl);
    }
}

}  // namespace
}  // namespace pelorus
