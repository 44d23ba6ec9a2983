#include <gtest/gtest.h>

#include "core/app_state.h"
#include "support/fake_frontend.h"
#include "support/local_http_server.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

using test::FakeFrontend;
using test::HttpResponse;
using test::LocalHttpServer;

TEST(PercentEncode, KeepsUnreservedCharactersAndEncodesEveryOtherByte) {
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"myhost.example", "myhost.example"},
        {"a b&c=d#e?f/g+h%i", "a%20b%26c%3Dd%23e%3Ff%2Fg%2Bh%25i"},
        {"<P>", "%3CP%3E"},
        {"pässwörd", "p%C3%A4ssw%C3%B6rd"},
        {"\x01\x7f\xff", "%01%7F%FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentEncode(c.value), c.expected) << "value: " << c.value;
    }
}

struct BuildUpdateUrlTest : ::testing::Test {
    AppState state;
    void SetUp() override {
        state.hostName = "home.dnshome.de";
        state.userName = "user";
        state.password = "secret";
        state.onlineIp = "203.0.113.7";
    }
};

TEST_F(BuildUpdateUrlTest, FillsEveryOccurrenceAndLeavesTheTemplateAlone) {
    state.updateUrlTemplate = "https://x/u?h=<H>&u=<U>&p=<P>&i=<I>&again=<H>&lower=<h>";
    BuildUpdateUrl(state);
    EXPECT_EQ(state.updateUrl,
              "https://x/u?h=home.dnshome.de&u=user&p=secret&i=203.0.113.7&again=home.dnshome.de"
              "&lower=<h>");
    EXPECT_EQ(state.updateUrlTemplate, "https://x/u?h=<H>&u=<U>&p=<P>&i=<I>&again=<H>&lower=<h>");
}

TEST_F(BuildUpdateUrlTest, TheIpv6PlaceholderTakesTheEncodedIpv6Address) {
    state.onlineIp6 = "2a01:4f8:10:20::1";
    state.updateUrlTemplate = "http://x/?ip=<I>&ip6=<I6>&again=<I6>&lower=<i6>";
    BuildUpdateUrl(state);
    EXPECT_EQ(state.updateUrl,
              "http://x/?ip=203.0.113.7&ip6=2a01%3A4f8%3A10%3A20%3A%3A1"
              "&again=2a01%3A4f8%3A10%3A20%3A%3A1&lower=<i6>");
    // A value that looks like the placeholder is never expanded.
    state.userName = "<I6>";
    state.updateUrlTemplate = "http://x/?u=<U>";
    BuildUpdateUrl(state);
    EXPECT_EQ(state.updateUrl, "http://x/?u=%3CI6%3E");
}

TEST_F(BuildUpdateUrlTest, ValuesAreEncodedAndNeverExpandedAgain) {
    state.hostName = "evil<P>";
    state.userName = "a&b=<I>";
    state.password = "p w#";
    state.updateUrlTemplate = "http://x/?h=<H>&u=<U>&p=<P>";
    BuildUpdateUrl(state);
    EXPECT_EQ(state.updateUrl, "http://x/?h=evil%3CP%3E&u=a%26b%3D%3CI%3E&p=p%20w%23");
}

TEST_F(BuildUpdateUrlTest, AnAddressKeyInTheUrlLeavesTheOnlineAddress) {
    state.updateUrlTemplate = "http://x/upd?host=<H>&myip=<I>";
    BuildUpdateUrl(state);
    EXPECT_EQ(state.updateUrl, "http://x/upd?host=home.dnshome.de&myip=203.0.113.7");
    EXPECT_EQ(state.onlineIp, "203.0.113.7");

    state.updateUrlTemplate = "";
    BuildUpdateUrl(state);
    EXPECT_EQ(state.updateUrl, "");
}

TEST(CleanServerReply, DropsLineEndsAndKeepsOnlyTheFirstBoldPart) {
    struct Case {
        const char* reply;
        const char* expected;
    };
    const Case cases[] = {
        {"good 203.0.113.7\r\n", "good 203.0.113.7"},
        {"line one\nline two\r\n", "line oneline two"},
        {"a\r\rb\n\nc", "abc"},
        {"<html><p>Status:</p>\n<b>nochg</b> and <b>more</b></html>", "nochg"},
        {"<b>good\r\n 1.2.3.4</b>", "good 1.2.3.4"},
        {"<b>no end", ""},
        {"</b>before<b>", ""},
        {"<B>upper</B>", "<B>upper</B>"},
        {"401 Unauthorized", "401 Unauthorized"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanServerReply(c.reply), c.expected) << "reply: " << c.reply;
    }
}

TEST(SafeServerReply, MasksThePasswordInEveryFormAndBlanksControlCharacters) {
    const std::string pw = "p&s #x/";  // sent as p%26s%20%23x%2F
    const struct {
        std::string password, reply, shown;
    } cases[] = {
        {pw, "good 1.2.3.4", "good 1.2.3.4"},
        {pw, "badauth for p&s #x/", "badauth for ********"},
        {pw, "GET /upd.php?user=u&pwd=p%26s%20%23x%2F&host=h",
         "GET /upd.php?user=u&pwd=********&host=h"},
        {pw, "pwd=p%26s%20%23x%2F or p%26s%20%23x%2f", "pwd=******** or ********"},
        {pw, "echo: p&s #\r\nx/", "echo: ********"},  // joined by removing the line end
        // Masked before the cut at "<b>", which would otherwise keep a piece of it.
        {"a<b>c", "echo a<b>c</b>", "echo ********</b>"},
        {pw, "a\x1b[31mred\x07\tb\x7f\xc2\x9b", "a [31mred \tb  "},
        {pw, "ümlaut \xc2\xa0kept", "ümlaut \xc2\xa0kept"},  // a no-break space is no control
        {"", "nothing to mask", "nothing to mask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(SafeServerReply(c.reply, c.password), c.shown);
    }
}

TEST(SendUpdate, RequestsTheBuiltUrlAndStoresTheCleanedReply) {
    LocalHttpServer server({HttpResponse("401 Unauthorized", "<html>\r\n<b>badauth</b>\r\n</html>"),
                            HttpResponse("200 OK", "")});
    AppState state;
    InitAppState(state);
    state.userName = "me";
    state.password = "a&b c";
    state.hostName = "home.ddnss.de";
    state.updateUrlTemplate = server.Url("/upd.php?user=<U>&pwd=<P>&host=<H>");
    BuildUpdateUrl(state);
    EXPECT_TRUE(SendUpdate(state));
    EXPECT_EQ(state.serverReply, "badauth");

    // An empty body is no reply: the earlier reply text stays.
    EXPECT_FALSE(SendUpdate(state));
    EXPECT_EQ(state.serverReply, "badauth");

    const auto& requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("GET /upd.php?user=me&pwd=a%26b%20c&host=home.ddnss.de "))
        << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: Pelorus/18.5\r\n"), std::string::npos);
}

struct ProviderFormTest : ::testing::Test {
    AppState state;
    FakeFrontend ui;
    void SetUp() override {
        InitAppState(state);
        state.frontend = &ui;
    }
};

TEST_F(ProviderFormTest, HostNameChoosesTheFirstMatchingProvider) {
    struct Case {
        const char* host;
        const char* url;
        bool ssl;
        const char* status;
    };
    const Case cases[] = {
        {"home.dnshome.de", "https://www.dnshome.de/upd.php?username=<U>&password=<P>&hostname=<H>",
         true, "  Anbieter-URL gefunden:  dnshome.de"},
        {"box.dyndnss.net", "http://dyndnss.net/?user=<U>&pass=<P>&domain=<H>&updater=other", false,
         "  Anbieter-URL gefunden:  dyndnss.net"},
        {"MY.DDNSS.DE", "https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>", true,
         "  Anbieter-URL gefunden:  ddnss.de"},
        {"ddnss.de.dnshome.de",
         "https://www.dnshome.de/upd.php?username=<U>&password=<P>&hostname=<H>", true,
         "  Anbieter-URL gefunden:  dnshome.de"},
        {"myhost.example", "http://localhost/update?hostname=<H>", false, "  "},
        {"", "http://localhost/update?hostname=<H>", false, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        ui.fields[FormField::HostName] = c.host;
        ui.fields[FormField::UpdateUrl] = "https://hand.edited/?x=1";
        ui.ssl = !c.ssl;
        ui.statusHistory.clear();
        FindProviderTemplate(state);
        EXPECT_EQ(ui.fields[FormField::UpdateUrl], c.url);
        EXPECT_EQ(ui.ssl, c.ssl);
        EXPECT_EQ(ui.statusText, c.status);
        EXPECT_EQ(ui.statusHistory.front(), "  ");  // cleared first
    }
}

TEST_F(ProviderFormTest, SslBoxSwitchesEverySchemeInTheField) {
    const std::string plain = "http://a.example/u?back=http://b.example/&x=HTTP://c";
    const std::string secure = "https://a.example/u?back=https://b.example/&x=HTTP://c";
    ui.fields[FormField::UpdateUrl] = plain;
    ui.ssl = true;
    ApplySslScheme(state);
    EXPECT_EQ(ui.fields[FormField::UpdateUrl], secure);
    ApplySslScheme(state);
    EXPECT_EQ(ui.fields[FormField::UpdateUrl], secure);
    ui.ssl = false;
    ApplySslScheme(state);
    EXPECT_EQ(ui.fields[FormField::UpdateUrl], plain);
}

}  // namespace
}  // namespace pelorus
