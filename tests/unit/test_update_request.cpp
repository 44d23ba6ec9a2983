#include <chrono>
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "support/local_http_server.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

using test::HttpResponse;
using test::LocalHttpServer;

// Encoding goes byte by byte, so "ä", two bytes in UTF-8, becomes "%C3%A4". The last row covers
// bytes at the edges: a control character, DEL, and 0xFF, which is negative where char is signed
// and must still give two hex digits.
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
    Config config{.host = "home.dnshome.de", .user = "user", .password = "secret"};
    std::string onlineIp = "203.0.113.7";
    std::string onlineIp6;
    // Reads the members at the moment of the call, so a test may change the template or a value
    // and build again.
    std::string Build() { return BuildUpdateUrl(config, onlineIp, onlineIp6); }
};

// Placeholders are case-sensitive: <h> stays in the URL as it is. The template itself must survive
// unchanged, because later runs fill it again with a new address.
TEST_F(BuildUpdateUrlTest, FillsEveryOccurrenceAndLeavesTheTemplateAlone) {
    config.updateUrl = "https://x/u?h=<H>&u=<U>&p=<P>&i=<I>&again=<H>&lower=<h>";
    EXPECT_EQ(Build(),
              "https://x/u?h=home.dnshome.de&u=user&p=secret&i=203.0.113.7&again=home.dnshome.de"
              "&lower=<h>");
    EXPECT_EQ(config.updateUrl, "https://x/u?h=<H>&u=<U>&p=<P>&i=<I>&again=<H>&lower=<h>");
}

// The colons of the address are encoded as %3A, and <I6> must not be mistaken for <I> followed by
// other text.
TEST_F(BuildUpdateUrlTest, TheIpv6PlaceholderTakesTheEncodedIpv6Address) {
    onlineIp6 = "2a01:4f8:10:20::1";
    config.updateUrl = "http://x/?ip=<I>&ip6=<I6>&again=<I6>&lower=<i6>";
    EXPECT_EQ(Build(),
              "http://x/?ip=203.0.113.7&ip6=2a01%3A4f8%3A10%3A20%3A%3A1"
              "&again=2a01%3A4f8%3A10%3A20%3A%3A1&lower=<i6>");
    // A value that looks like the placeholder is never expanded.
    config.user = "<I6>";
    config.updateUrl = "http://x/?u=<U>";
    EXPECT_EQ(Build(), "http://x/?u=%3CI6%3E");
}

TEST_F(BuildUpdateUrlTest, ValuesAreEncodedAndNeverExpandedAgain) {
    // Each value contains placeholder text. Encoding turns "<P>" into "%3CP%3E", so the password
    // cannot slip into the host field, and the "&" and "=" in the user name cannot start a new
    // parameter.
    config.host = "evil<P>";
    config.user = "a&b=<I>";
    config.password = "p w#";
    config.updateUrl = "http://x/?h=<H>&u=<U>&p=<P>";
    EXPECT_EQ(Build(), "http://x/?h=evil%3CP%3E&u=a%26b%3D%3CI%3E&p=p%20w%23");
}

TEST_F(BuildUpdateUrlTest, AnAddressKeyInTheUrlLeavesTheOnlineAddress) {
    config.updateUrl = "http://x/upd?host=<H>&myip=<I>";
    EXPECT_EQ(Build(), "http://x/upd?host=home.dnshome.de&myip=203.0.113.7");
    EXPECT_EQ(onlineIp, "203.0.113.7");

    // An empty template stays empty; there is no default URL at this level.
    config.updateUrl = "";
    EXPECT_EQ(Build(), "");
}

TEST(CleanServerReply, DropsLineEndsAndKeepsOnlyTheFirstBoldPart) {
    struct Case {
        const char* reply;
        const char* expected;
    };
    // Line ends vanish without a blank in their place, so "line one\nline two" runs together. Once
    // a <b> is found, only the text up to the next </b> counts: with no end tag after it the
    // result is empty, not the rest of the reply. Tags in upper case are not recognised, and that
    // reply is kept whole.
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

// Line ends are removed first, so a password split across two lines is whole again when the
// masking looks for it. The bold part is cut after that: in "echo a<b>c</b>" the masking consumes
// the only <b>, nothing is left to cut at, and the closing tag stays. Both hex spellings of the
// encoded form, %2F and %2f, are covered. An empty password must mask nothing.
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

// Echoes seen from providers: a form that decodes the query and encodes it
// again, a page that escapes it, a page that lists the request's headers.
TEST(SafeServerReply, MasksThePasswordAsFormsPagesAndTheAuthorizationHeaderSpellIt) {
    const struct {
        std::string password, reply, shown;
    } cases[] = {
        {"my pass&word", "badauth my+pass%26word", "badauth ********"},
        {"m\xC3\xBC pass", "echo m%c3%bc+pass", "echo ********"},
        {"my pass&word", "<td>my pass&amp;word</td>", "<td>********</td>"},
        {"<it's \"x\">",
         "&lt;it&#039;s &quot;x&quot;&gt; &lt;it's \"x\"&gt; &lt;it&#x27;s \"x\"&gt;",
         "******** ******** ********"},
        {"a+b", "a+b a%2Bb", "******** ********"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(SafeServerReply(c.reply, c.password), c.shown);
    }
    // The base64 of "me:pw", with its padding and without.
    EXPECT_EQ(SafeServerReply("Basic bWU6cHc= or bWU6cHc", "pw", "", "me:pw"),
              "Basic ******** or ********");
}

TEST(SendUpdate, APageListingTheRequestsHeadersShowsNoBasicAuthentication) {
    // "me:my pass&word" as libcurl sends it for the user part of the URL.
    const std::string header = "Authorization: Basic bWU6bXkgcGFzcyZ3b3Jk";
    LocalHttpServer server({HttpResponse("401 Unauthorized", "badauth\n" + header + "\n")});
    const std::string url = "http://me:my%20pass%26word@" + server.Url("/nic/update").substr(7);
    EXPECT_EQ(BasicAuthPair(url), "me:my pass&word");
    EXPECT_EQ(BasicAuthPair(server.Url("/nic/update")), "");
    EXPECT_EQ(SendUpdate(url, "Pelorus/18.5", "my pass&word"),
              "badauthAuthorization: Basic ********");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find(header + "\r\n"), std::string::npos)
        << server.Requests()[0];
}

TEST(SendUpdate, RequestsTheBuiltUrlAndStoresTheCleanedReply) {
    LocalHttpServer server({HttpResponse("401 Unauthorized", "<html>\r\n<b>badauth</b>\r\n</html>"),
                            HttpResponse("200 OK", "")});
    const Config config{.host = "home.ddnss.de",
                        .updateUrl = server.Url("/upd.php?user=<U>&pwd=<P>&host=<H>"),
                        .user = "me",
                        .password = "a&b c"};
    std::string onlineIp;
    const std::string url = BuildUpdateUrl(config, onlineIp, "");
    EXPECT_EQ(SendUpdate(url, "Pelorus/18.5", config.password), "badauth");

    // An empty body is no reply.
    EXPECT_EQ(SendUpdate(url, "Pelorus/18.5", config.password), std::nullopt);

    const auto& requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("GET /upd.php?user=me&pwd=a%26b%20c&host=home.ddnss.de "))
        << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: Pelorus/18.5\r\n"), std::string::npos);
}

// An error status without a body is turned into the text "HTTP" and its number, which gives
// ClassifyReply and the status line something to work with. A 204 is a success with nothing in it
// and counts as no reply. The optional last argument hands back the status and the Retry-After
// value.
TEST(SendUpdate, AnErrorStatusWithoutABodyIsAReplyASuccessWithoutOneIsNot) {
    LocalHttpServer server({HttpResponse("401 Unauthorized", ""),
                            HttpResponse("503 Service Unavailable", "", "Retry-After: 90\r\n"),
                            HttpResponse("204 No Content", "")});
    UpdateAnswer answer;
    EXPECT_EQ(SendUpdate(server.Url("/a"), "Pelorus/18.5", "", &answer), "HTTP 401");
    EXPECT_EQ(answer.httpStatus, 401);
    EXPECT_EQ(SendUpdate(server.Url("/b"), "Pelorus/18.5", "", &answer), "HTTP 503");
    EXPECT_EQ(answer.retryAfter, "90");
    EXPECT_EQ(SendUpdate(server.Url("/c"), "Pelorus/18.5", "", &answer), std::nullopt);
}

TEST(ClassifyReply, TheProvidersTroubleWaitsGoodOrNochgIsAcceptedAnythingElseRefused) {
    const struct {
        long status;
        const char* reply;
        ReplyKind kind;
    } cases[] = {
        {200, "good 203.0.113.7", ReplyKind::Accepted},
        {200, "nochg 203.0.113.7", ReplyKind::Accepted},
        // An error page has accepted nothing, whatever words it holds.
        {401, "<html>nochg</html>", ReplyKind::Refused},
        {404, "<p>The page is gone for good</p>", ReplyKind::Refused},
        {399, "good", ReplyKind::Accepted},
        {503, "good", ReplyKind::TryLater},  // the status wins over the body
        {500, "HTTP 500", ReplyKind::TryLater},
        {599, "", ReplyKind::TryLater},
        {429, "slow down", ReplyKind::TryLater},
        {200, "911", ReplyKind::TryLater},
        {200, " 911 server trouble", ReplyKind::TryLater},
        {200, "dnserr", ReplyKind::TryLater},
        {200, "9111", ReplyKind::Refused},
        {200, "dnserror", ReplyKind::Refused},
        {200, "badauth 911", ReplyKind::Refused},
        {200, "badauth", ReplyKind::Refused},
        {200, "nohost", ReplyKind::Refused},
        {200, "abuse", ReplyKind::Refused},
        {401, "HTTP 401", ReplyKind::Refused},
        {403, "HTTP 403", ReplyKind::Refused},
        {404, "not found", ReplyKind::Refused},
        {430, "", ReplyKind::Refused},
        {600, "", ReplyKind::Refused},
        {200, "", ReplyKind::Refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyReply(c.status, c.reply), c.kind) << c.status << " " << c.reply;
    }
}

// Cleaning joins lines into words no provider sent and cuts a page at "<b>":
// a reply is judged as it came, one line (one host name) at a time.
TEST(ClassifyReply, EachLineIsJudgedAsItCameAndDisagreeingLinesAskForLater) {
    const struct {
        long status;
        const char* reply;
        ReplyKind kind;
    } cases[] = {
        {200, "911\n911", ReplyKind::TryLater},  // joined: "911911", a refusal
        {200, "good 203.0.113.7\r\ngood 203.0.113.7\r\n", ReplyKind::Accepted},
        {200, "good 203.0.113.7\n911", ReplyKind::TryLater},
        {200, "nochg 203.0.113.7\r\n\r\n dnserr\r\n", ReplyKind::TryLater},
        {200, "badauth\n911", ReplyKind::TryLater},
        {200, "badauth\nbadauth", ReplyKind::Refused},
        {200, "good 203.0.113.7\nnohost", ReplyKind::Refused},  // one host name refused
        {200, "good 203.0.113.7\nbadauthority", ReplyKind::Accepted},
        {200, "\n\n  good\n", ReplyKind::Accepted},
        {200, "<b>good", ReplyKind::Accepted},  // cleaned: the empty text
        {200, "<html>\r\n<body><b>nochg</b></body>\r\n</html>", ReplyKind::Accepted},
        {401, "<html>\r\n<b>badauth</b>\r\n</html>", ReplyKind::Refused},
        {200, "<html>\r\n<b>911</b>\r\n</html>", ReplyKind::TryLater},  // its bold part
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyReply(c.status, c.reply), c.kind) << c.status << " " << c.reply;
    }
}

TEST(ClassifyProviderReply, AnOwnTemplatesWordsComeAfterAPresetsAndBeforeTheGeneralRule) {
    const std::string own = "https://dyn.example.net/update?host=h&key=k";
    const std::string duck = "https://www.duckdns.org/update?domains=h&token=t";
    const std::string dynu = "https://u:p@api.dynu.com/nic/update?hostname=h";
    const std::string updated = "Updated 1 host(s) myhost.example.net to 203.0.113.7";
    const struct {
        const std::string& url;
        long status;
        std::string reply;
        const char* good;
        const char* bad;
        ReplyKind kind;
    } cases[] = {
        {own, 200, updated, "", "", ReplyKind::Refused},  // the general rule alone
        {own, 200, updated, "Updated", "", ReplyKind::Accepted},
        {own, 200, updated, " OK ,Updated,", "", ReplyKind::Accepted},
        {own, 200, "OK 203.0.113.7", " OK ,Updated,", "", ReplyKind::Accepted},
        {own, 200, "Updated: 2 host(s)", "Updated", "", ReplyKind::Refused},  // a whole word
        {own, 404, updated, "Updated", "", ReplyKind::Refused},
        {own, 503, updated, "Updated", "", ReplyKind::TryLater},
        {own, 200, updated + "\n911", "Updated", "", ReplyKind::TryLater},
        {own, 200, "nochg", "Updated", "", ReplyKind::Accepted},  // unnamed: the general rule
        {own, 200, "Error: no good token", "", "Error:", ReplyKind::Refused},
        {own, 200, "Error: no good token", "", "", ReplyKind::Accepted},
        {own, 200, "Updated", "Updated", "Updated", ReplyKind::Refused},
        {duck, 200, updated, "Updated", "", ReplyKind::Refused},  // the provider's words first
        {duck, 200, "OK\n203.0.113.7\n\nUPDATED", "", "", ReplyKind::Accepted},  // verbose=true
        {duck, 200, "OK\nKO", "", "", ReplyKind::Refused},
        {dynu, 200, updated, "Updated", "", ReplyKind::Accepted},  // it names no words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + std::to_string(c.status) + " " + c.reply + " GOOD=" + c.good +
                     " BAD=" + c.bad);
        EXPECT_EQ(ClassifyProviderReply(c.url, c.status, c.reply, c.good, c.bad), c.kind);
    }
}

TEST(HoldSeconds, RetryAfterWhenUsableElseByTheReply) {
    const std::int64_t now = 1797249600;  // Mon, 14 Dec 2026 12:00:00 GMT
    const struct {
        const char* retryAfter;
        const char* reply;
        std::int64_t seconds;
    } cases[] = {
        {"", "HTTP 503", 300},
        {"", "Service Unavailable", 300},
        {"", "911", 1800},
        {"", "dnserr", 1800},
        {"", "good 203.0.113.7\n911", 1800},  // any line
        {"120", "HTTP 429", 120},
        {" 45 ", "911", 45},  // the provider's own number wins
        {"0", "HTTP 503", 0},
        {"Mon, 14 Dec 2026 12:10:00 GMT", "HTTP 503", 600},
        {"Mon, 14 Dec 2026 11:00:00 GMT", "HTTP 503", 0},      // already past
        {"Tue, 15 Dec 2026 13:00:00 GMT", "HTTP 503", 86400},  // at most a day
        {"99999999999999999999999", "HTTP 503", 86400},
        {"soon", "HTTP 503", 300},
        {"-5", "911", 1800},
        {"1.5", "HTTP 503", 300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HoldSeconds({503, c.retryAfter, ""}, c.reply, now), c.seconds)
            << "Retry-After: " << c.retryAfter;
    }
}

TEST(ProviderOf, IsTheHostAndPortWithoutTheUserPart) {
    // The key names a provider however its URL is written: the host is put in lower case, a port
    // is kept, and user part, path, query and fragment are dropped.
    EXPECT_EQ(ProviderOf("https://www.ddnss.de/upd.php?user=u"), "www.ddnss.de");
    EXPECT_EQ(ProviderOf("http://u:p@Update.Example:8080?x=1"), "update.example:8080");
    EXPECT_EQ(ProviderOf("http://localhost#frag"), "localhost");
    EXPECT_EQ(ProviderOf(""), "");
}

// A reply is limited to 64 KiB, but its cleaning must not rely on that: the
// old in-place replacement took seconds for a megabyte of line ends.
TEST(SafeServerReply, TheUserOfTheUrlsUserPartIsMaskedLikeThePassword) {
    // Only the part before the "@" of the host counts. The last URL has both <U> and an "@", but
    // in its query, so the user name there is not treated as a login.
    EXPECT_TRUE(UserPartHoldsUser("https://<U>:<P>@dynupdate.no-ip.com/nic/update?h=<H>"));
    EXPECT_FALSE(UserPartHoldsUser("https://<H>:<P>@update.dedyn.io/?hostname=<H>"));
    EXPECT_FALSE(UserPartHoldsUser("https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&x=a@b"));
    // The password first: a user name inside it does not leave the rest.
    EXPECT_EQ(SafeServerReply("badauth me@x.org:mepass me%40x.org", "mepass", "me@x.org"),
              "badauth ********:******** ********");
}

TEST(SafeServerReply, TakesLinearTime) {
    // Four MiB of line ends and 200000 echoed passwords are the two inputs where removing or
    // replacing in place would move the rest of the text each time.
    const std::string lineEnds(std::size_t{4} * 1024 * 1024, '\n');
    std::string echoes;
    for (int i = 0; i < 200000; ++i) echoes += "pw=s3cret&";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SafeServerReply(lineEnds + "good", "s3cret"), "good");
    // Each "pw=s3cret&" becomes "pw=********&", which is 3+8+1 = 12 characters.
    EXPECT_EQ(SafeServerReply(echoes, "s3cret").size(), 200000u * 12);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A wide margin for slow machines; quadratic work on these sizes would go far beyond it.
    EXPECT_LT(seconds, 5.0);
}

TEST(ProviderTemplate, HostNameChoosesTheFirstMatchingProvider) {
    struct Case {
        const char* host;
        const char* url;
        bool ssl;
        const char* status;
    };
    const Case cases[] = {
        {"home.dnshome.de", "https://www.dnshome.de/upd.php?username=<U>&password=<P>&hostname=<H>",
         true, "Anbieter-URL gefunden:  dnshome.de"},
        {"box.dyndnss.net", "http://dyndnss.net/?user=<U>&pass=<P>&domain=<H>&updater=other", false,
         "Anbieter-URL gefunden:  dyndnss.net"},
        {"MY.DDNSS.DE", "https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>", true,
         "Anbieter-URL gefunden:  ddnss.de"},
        {"ddnss.de.dnshome.de",
         "https://www.dnshome.de/upd.php?username=<U>&password=<P>&hostname=<H>", true,
         "Anbieter-URL gefunden:  dnshome.de"},
        // The three rows come first, then the presets by whole domain labels.
        {"home.ddnss.de.duckdns.org", "https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>",
         true, "Anbieter-URL gefunden:  ddnss.de"},
        {"Home.DuckDNS.org", "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>", true,
         "Anbieter-URL gefunden:  Duck DNS"},
        {"home.dedyn.io",
         "https://<H>:<P>@update.dedyn.io/?hostname=<H>&myipv4=<I>&myipv6=preserve", true,
         "Anbieter-URL gefunden:  deSEC"},
        {"mydedyn.io", "http://localhost/update?hostname=<H>", false, ""},
        // A list is looked up by its first name.
        {"Home.DuckDNS.org, vpn.example.net",
         "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>", true,
         "Anbieter-URL gefunden:  Duck DNS"},
        {"vpn.example.net ,home.duckdns.org", "http://localhost/update?hostname=<H>", false, ""},
        {"myhost.example", "http://localhost/update?hostname=<H>", false, ""},
        {"", "http://localhost/update?hostname=<H>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Config config{.name = "name",
                      .host = c.host,
                      .updateUrl = "https://hand.edited/?x=1",
                      .user = "user",
                      .password = "pw",
                      .ssl = !c.ssl,
                      .timer = true};
        EXPECT_EQ(FindProviderTemplate(config), c.status);
        EXPECT_EQ(config, (Config{.name = "name",
                                  .host = c.host,
                                  .updateUrl = c.url,
                                  .user = "user",
                                  .password = "pw",
                                  .ssl = c.ssl,
                                  .timer = true}));
    }
}

TEST(ProviderTemplate, TheSslSettingSwitchesEverySchemeInTheTemplate) {
    const std::string plain = "http://a.example/u?back=http://b.example/&x=HTTP://c";
    const std::string secure = "https://a.example/u?back=https://b.example/&x=HTTP://c";
    Config config{.updateUrl = plain, .ssl = true};
    ApplySslScheme(config);
    EXPECT_EQ(config.updateUrl, secure);
    ApplySslScheme(config);
    EXPECT_EQ(config.updateUrl, secure);
    config.ssl = false;
    ApplySslScheme(config);
    EXPECT_EQ(config.updateUrl, plain);
}

TEST(ProviderTemplate, AHostOfNoProviderGivesBackTheOwnTemplateAsItWas) {
    const OwnTemplate own{"https://<U>:<P>@dyn.example.net/u?h=<H>&back=http://b/", true};
    Config config{.name = "name",
                  .host = "home.example.net",
                  .updateUrl = "https://www.duckdns.org/update?x",
                  .user = "u",
                  .password = "pw",
                  .ssl = true};
    EXPECT_EQ(FindProviderTemplate(config, own), "");
    EXPECT_EQ(config.updateUrl, own.updateUrl);  // not even the query's scheme rewritten
    EXPECT_TRUE(config.ssl);
    // A provider's host name still picks the provider; no own template: the default.
    config.host = "home.ddnss.de";
    EXPECT_EQ(FindProviderTemplate(config, own), "Anbieter-URL gefunden:  ddnss.de");
    config.host = "home.example.net";
    EXPECT_EQ(FindProviderTemplate(config, OwnTemplate{"", true}), "");
    EXPECT_EQ(config.updateUrl, DefaultUpdateTemplate);
    EXPECT_FALSE(config.ssl);
}

// Both modes send a loaded file as this makes it: an https template is never
// turned into http, whatever the SSL line says.
TEST(LoadedScheme, AnHttpsTemplateChecksTheBoxAndNothingIsDowngraded) {
    struct Case {
        const char* stored;
        bool sslLine;
        const char* sent;
        bool ssl;
    };
    const Case cases[] = {
        {"https://<U>:<P>@dyn.example.net/nic/update", false,
         "https://<U>:<P>@dyn.example.net/nic/update", true},
        {"HTTPS://dyn.example.net/", false, "HTTPS://dyn.example.net/", true},
        {"https://a.example/?back=http://b.example/", false,
         "https://a.example/?back=https://b.example/", true},
        {"http://a.example/?back=https://b.example/", false,
         "http://a.example/?back=https://b.example/", false},
        {"http://a.example/", true, "https://a.example/", true},
        {"http://a.example/", false, "http://a.example/", false},
        {"", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Config config{.updateUrl = c.stored, .ssl = c.sslLine};
        ApplyLoadedScheme(config);
        EXPECT_EQ(config.updateUrl, c.sent);
        EXPECT_EQ(config.ssl, c.ssl);
    }
}

}  // namespace
}  // namespace pelorus
