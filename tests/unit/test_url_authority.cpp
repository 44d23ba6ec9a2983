#include <gtest/gtest.h>
#include <string>

#include "update/url_authority.h"

namespace pelorus {
namespace {

// The inputs the preset lookup, the hold's provider, the masked user part and
// the echo services' probe each read an authority from, odd ones included.
TEST(AuthorityOf, SplitsUserInfoHostAndPortAsWritten) {
    struct Case {
        const char* url;
        const char* userInfo;
        bool hasUserInfo;
        const char* hostAndPort;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"https://www.ddnss.de/upd.php?user=u", "", false, "www.ddnss.de", "www.ddnss.de", ""},
        {"http://u:p@Update.Example:8080?x=1", "u:p", true, "Update.Example:8080", "Update.Example",
         "8080"},
        {"http://localhost#frag", "", false, "localhost", "localhost", ""},
        {"https://<U>:<P>@dynupdate.no-ip.com/nic/update?h=<H>", "<U>:<P>", true,
         "dynupdate.no-ip.com", "dynupdate.no-ip.com", ""},
        // A password holding '@': the host begins after the last one.
        {"https://u:p@ss@host.example/x", "u:p@ss", true, "host.example", "host.example", ""},
        // An '@' in the query is not the authority's.
        {"https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&x=a@b", "", false, "www.ddnss.de",
         "www.ddnss.de", ""},
        {"http://[::1]:8080/update", "", false, "[::1]:8080", "[::1]", "8080"},
        {"http://[::1]/update", "", false, "[::1]", "[::1]", ""},
        {"http://127.0.0.1:4711", "", false, "127.0.0.1:4711", "127.0.0.1", "4711"},
        {"https://wtfismyip.com/text", "", false, "wtfismyip.com", "wtfismyip.com", ""},
        // Without a scheme the authority starts at the beginning.
        {"update.dedyn.io/?hostname=<H>", "", false, "update.dedyn.io", "update.dedyn.io", ""},
        {"http:///path", "", false, "", "", ""},
        {"http://u@/x", "u", true, "", "", ""},
        {"", "", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlAuthority parts = AuthorityOf(c.url);
        EXPECT_EQ(parts.userInfo, c.userInfo);
        EXPECT_EQ(parts.hasUserInfo, c.hasUserInfo);
        EXPECT_EQ(parts.hostAndPort, c.hostAndPort);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
    }
}

}  // namespace
}  // namespace pelorus
