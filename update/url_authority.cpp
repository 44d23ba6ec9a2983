#include "update/url_authority.h"

namespace pelorus {

// Not libcurl's URL API: it refuses a user part holding '@' and text without
// a scheme, both of which a template the user typed may be, and the callers
// want the parts as written.
UrlAuthority AuthorityOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view authority = url.substr(scheme == std::string_view::npos ? 0 : scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    UrlAuthority parts;
    parts.hostAndPort = authority;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        parts.userInfo = authority.substr(0, at);
        parts.hasUserInfo = true;
        parts.hostAndPort = authority.substr(at + 1);
    }
    const std::string_view rest = parts.hostAndPort;
    std::size_t colon = std::string_view::npos;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            colon = close + 1;
        }
    } else {
        colon = rest.find(':');
    }
    parts.host = rest.substr(0, colon);
    if (colon != std::string_view::npos) parts.port = rest.substr(colon + 1);
    return parts;
}

}  // namespace pelorus
