#pragma once

#include <string_view>

namespace pelorus {

/// The authority of a URL or URL template, each part as written (no case
/// folding, no decoding). Placeholders such as <H> may stand anywhere.
struct UrlAuthority {
    /// Before the last '@' (a password may hold '@'); empty without one.
    std::string_view userInfo;
    bool hasUserInfo = false;
    /// After the user info: the host and port as written.
    std::string_view hostAndPort;
    /// A bracketed IPv6 address keeps its brackets.
    std::string_view host;
    /// After the host's ':'; empty without one.
    std::string_view port;
};

/// The authority of `url`: from after its first "://" (or its start, without
/// one) to its first '/', '?' or '#'.
UrlAuthority AuthorityOf(std::string_view url);

}  // namespace pelorus
