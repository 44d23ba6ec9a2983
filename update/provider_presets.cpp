#include "update/provider_presets.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/text.h"
#include "update/ipv6_address.h"
#include "update/url_authority.h"

namespace pelorus {

namespace {

// The dyndns2 words as the providers below document them.
const std::vector<std::string_view> kGoodOrUnchanged = {"good", "nochg"};

// No-IP asks software clients for "Company NameOfProgram/OSVersion-ReleaseVersion
// contact"; Dyn for company, model and build. The contact is the maintainers'
// address of the Debian package.
constexpr std::string_view kNoIpAgent = "Pelorus Pelorus/<OS>-<V> maintainers@pelorus.example.org";
constexpr std::string_view kDynAgent = "Pelorus - Pelorus - <V>";

}  // namespace

const std::vector<ProviderPreset>& ProviderTable() {
    // Each preset rests on the provider's own page, named in `docs`; what that
    // page does not state (a family, the words, an interval) is left out.
    static const std::vector<ProviderPreset> table = {
        // The rows the program started with (builtIn); the presets follow.
        {
            .name = "dnshome.de",
            .updateHost = "www.dnshome.de",
            .domains = {"dnshome.de"},
            .ipv4Url = "http://www.dnshome.de/upd.php?username=<U>&password=<P>&hostname=<H>",
            .builtIn = true,
            .ssl = true,
        },
        {
            .name = "dyndnss.net",
            .updateHost = "dyndnss.net",
            .domains = {"dyndnss.net"},
            .ipv4Url = "http://dyndnss.net/?user=<U>&pass=<P>&domain=<H>&updater=other",
            .builtIn = true,
            .ssl = false,
        },
        {
            .name = "ddnss.de",
            .updateHost = "www.ddnss.de",
            .domains = {"ddnss.de"},
            .ipv4Url = "http://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>",
            .builtIn = true,
            .ssl = true,
        },
        {
            // "domains" takes the subname; the page says it need not carry
            // ".duckdns.org", so the full host name is accepted as well.
            .name = "Duck DNS",
            .updateHost = "www.duckdns.org",
            .domains = {"duckdns.org"},
            .ipv4Url = "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>",
            .bothUrl = "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>&ipv6=<I6>",
            .ipv6Url = "https://www.duckdns.org/update?domains=<H>&token=<P>&ipv6=<I6>",
            .accepted = {"OK"},
            .tryLater = {},
            .refused = {"KO"},
            .docs = "https://www.duckdns.org/ (the HTTP API page of its menu)",
            // "domains" takes a comma-separated list; "OK" or "KO" answers for all.
            .takesList = true,
        },
        {
            // A family left out of the query is deleted from the DNS: the one
            // not published is sent as "preserve". Basic auth with the host
            // name as user and the token as password. Two updates in two
            // minutes per domain (https://desec.readthedocs.io/en/latest/rate-limits.html).
            .name = "deSEC",
            .updateHost = "update.dedyn.io",
            .domains = {"dedyn.io"},
            .ipv4Url = "https://<H>:<P>@update.dedyn.io/?hostname=<H>&myipv4=<I>&myipv6=preserve",
            .bothUrl = "https://<H>:<P>@update.dedyn.io/?hostname=<H>&myipv4=<I>&myipv6=<I6>",
            .ipv6Url = "https://<H>:<P>@update.dedyn.io/?hostname=<H>&myipv4=preserve&myipv6=<I6>",
            .accepted = {"good"},
            .tryLater = {},
            .refused = {},
            .minIntervalSeconds = 60,
            .docs = "https://desec.readthedocs.io/en/latest/dyndns/update-api.html",
        },
        {
            // The page documents parameters but no reply texts; its operator
            // advises judging the HTTP status only.
            .name = "dynv6",
            .updateHost = "dynv6.com",
            .domains = {"dynv6.net"},
            .ipv4Url = "https://dynv6.com/api/update?zone=<H>&token=<P>&ipv4=<I>",
            .bothUrl = "https://dynv6.com/api/update?zone=<H>&token=<P>&ipv4=<I>&ipv6=<I6>",
            .ipv6Url = "https://dynv6.com/api/update?zone=<H>&token=<P>&ipv6=<I6>",
            .docs = "https://dynv6.com/docs/apis",
            .judgedByStatus = true,
        },
        {
            // 911: "Retry the update no sooner [than] 30 minutes", the hold after
            // 911 (https://www.noip.com/integrate/response). The IPv6 parameter's
            // name is not on the pages.
            .name = "No-IP",
            .updateHost = "dynupdate.no-ip.com",
            .ipv4Url = "https://<U>:<P>@dynupdate.no-ip.com/nic/update?hostname=<H>&myip=<I>",
            .accepted = kGoodOrUnchanged,
            .tryLater = {"911"},
            .refused = {"nohost", "badauth", "badagent", "!donator", "abuse"},
            .ownUserAgent = true,
            .docs = "https://www.noip.com/integrate/request",
            .userAgentForm = kNoIpAgent,
            // "hostname" takes a comma-separated list; results come in its order.
            .takesList = true,
        },
        {
            // Several addresses go comma-separated in "myip"; the words are those
            // of https://help.dyn.com/return-codes/ and of the policies page
            // (https://help.dyn.com/remote-access-api/policies), which also asks
            // for the user agent. "dnserr" and "911" are trouble on Dyn's side:
            // refusing them would keep the address unsent for good.
            .name = "Dyn",
            .updateHost = "members.dyndns.org",
            .ipv4Url = "https://<U>:<P>@members.dyndns.org/v3/update?hostname=<H>&myip=<I>",
            .bothUrl = "https://<U>:<P>@members.dyndns.org/v3/update?hostname=<H>&myip=<I>,<I6>",
            .ipv6Url = "https://<U>:<P>@members.dyndns.org/v3/update?hostname=<H>&myip=<I6>",
            .accepted = kGoodOrUnchanged,
            .tryLater = {"911", "dnserr"},
            .refused = {"notfqdn", "abuse", "nohost", "badagent", "badauth", "badsys"},
            .ownUserAgent = true,
            .docs = "https://help.dyn.com/remote-access-api/perform-update",
            .userAgentForm = kDynAgent,
            // Up to 20 names comma-separated in "hostname", a return code per line
            // in their order; one for the account's or the system's failure
            // (https://help.dyn.com/return-codes/).
            .takesList = true,
        },
        {
            // The page shows the request only; its reply words are not stated.
            .name = "Dynu",
            .updateHost = "api.dynu.com",
            .ipv4Url = "https://<U>:<P>@api.dynu.com/nic/update?hostname=<H>&myip=<I>",
            .docs = "https://www.dynu.com/DynamicDNS/IP-Update-Protocol",
        },
        {
            // "Maximum 3 updater requests within 10 sec": one a run stays within it.
            .name = "IPv64.net",
            .updateHost = "ipv64.net",
            .ipv4Url = "https://ipv64.net/nic/update?key=<P>&domain=<H>&ip=<I>",
            .bothUrl = "https://ipv64.net/nic/update?key=<P>&domain=<H>&ip=<I>&ip6=<I6>",
            .ipv6Url = "https://ipv64.net/nic/update?key=<P>&domain=<H>&ip6=<I6>",
            .docs = "https://ipv64.net/dyndns_updater_api",
        },
        {
            // Both families go comma-separated in "myip"; the page names no
            // IPv6-only form and no reply words.
            .name = "Variomedia",
            .updateHost = "dyndns.variomedia.de",
            .ipv4Url = "https://<U>:<P>@dyndns.variomedia.de/nic/update?hostname=<H>&myip=<I>",
            .bothUrl = "https://<U>:<P>@dyndns.variomedia.de/nic/update?hostname=<H>&myip=<I>,<I6>",
            .docs = "https://dyndns.variomedia.de",
        },
        {
            // Words from https://wiki.securepoint.de/index.php?title=SPDyn/R%C3%BCckgabecodes&uselang=en
            .name = "spDYN",
            .updateHost = "update.spdyn.de",
            .domains = {"spdns.de", "spdns.eu"},  // the host names of the page's examples
            .ipv4Url = "https://<U>:<P>@update.spdyn.de/nic/update?hostname=<H>&myip=<I>",
            .bothUrl = "https://<U>:<P>@update.spdyn.de/nic/update?hostname=<H>&myip=<I>,<I6>",
            .ipv6Url = "https://<U>:<P>@update.spdyn.de/nic/update?hostname=<H>&myip=<I6>",
            .accepted = kGoodOrUnchanged,
            .tryLater = {},
            .refused = {"abuse", "badauth", "!yours", "notfqdn", "nohost", "fatal"},
            .docs = "https://wiki.securepoint.de/index.php?title=SPDyn/Parameter&uselang=en",
            // dyndns2's list: its return codes have "numhost", more than 20 names
            // in one request.
            .takesList = true,
        },
        {
            // "wait at least 30 minutes until the next update"; IPv4 only, and
            // no reply words on the page.
            .name = "Key-Systems (domaindiscount24)",
            .updateHost = "dynamicdns.key-systems.net",
            .ipv4Url =
                "https://dynamicdns.key-systems.net/update.php?hostname=<H>&password=<P>&ip=<I>",
            .minIntervalSeconds = 30 * 60,
            .docs = "https://support.domaindiscount24.com/hc/en-gb/articles/"
                    "4409759444625-Dynamic-DNS",
        },
        {
            // An API, not an update URL (update/cloudflare_api.cpp): the token
            // is PASS and goes in a header. Any domain can live there, so no
            // host name selects it.
            .name = "Cloudflare",
            .updateHost = {},
            .ipv4Url = "cloudflare://<H>?a=<I>",
            .bothUrl = "cloudflare://<H>?a=<I>&aaaa=<I6>",
            .ipv6Url = "cloudflare://<H>?aaaa=<I6>",
            .docs = "https://developers.cloudflare.com/api/resources/dns/subresources/records/",
        },
        {
            // An update over RFC 2136 to the user's own name server
            // (update/dns_update.cpp): SERVER and ZONE are the user's to fill in,
            // USER is the TSIG key's name and PASS its base64 secret. Any domain
            // can live there, so no host name selects it.
            .name = "DNS-Server (RFC 2136)",
            .updateHost = {},
            .ipv4Url = "dns://SERVER/ZONE?a=<I>&ttl=60&alg=hmac-sha256",
            .bothUrl = "dns://SERVER/ZONE?a=<I>&aaaa=<I6>&ttl=60&alg=hmac-sha256",
            .ipv6Url = "dns://SERVER/ZONE?aaaa=<I6>&ttl=60&alg=hmac-sha256",
            .docs = "https://www.rfc-editor.org/rfc/rfc2136",
        },
    };
    return table;
}

const std::vector<ProviderPreset>& ProviderPresets() {
    static const std::vector<ProviderPreset> presets = [] {
        std::vector<ProviderPreset> rows;
        for (const ProviderPreset& row : ProviderTable()) {
            if (!row.builtIn) rows.push_back(row);
        }
        return rows;
    }();
    return presets;
}

const ProviderPreset* BuiltInProviderFor(std::string_view host) {
    for (const ProviderPreset& row : ProviderTable()) {
        if (row.builtIn && ContainsIgnoreAsciiCase(host, row.domains.front())) return &row;
    }
    return nullptr;
}

const ProviderPreset* PresetForHostName(std::string_view host) {
    // A pasted host name may bring blanks along; they are not part of it.
    const std::string lower = AsciiLower(TrimBlanksAndTabs(host));
    for (const ProviderPreset& preset : ProviderPresets()) {
        for (std::string_view domain : preset.domains) {
            if (lower.size() > domain.size() && lower.ends_with(domain) &&
                lower[lower.size() - domain.size() - 1] == '.') {
                return &preset;
            }
        }
    }
    return nullptr;
}

const ProviderPreset* PresetForUpdateUrl(std::string_view urlTemplate) {
    // An API's template is known by its scheme, which no update URL has.
    const std::size_t schemeEnd = urlTemplate.find("://");
    const auto schemeCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    };
    if (schemeEnd != std::string_view::npos && schemeEnd > 0 &&
        std::all_of(urlTemplate.begin(), urlTemplate.begin() + schemeEnd, schemeCharacter)) {
        const std::string scheme = AsciiLower(urlTemplate.substr(0, schemeEnd + 3));
        if (scheme != "http://" && scheme != "https://") {
            for (const ProviderPreset& preset : ProviderPresets()) {
                if (preset.ipv4Url.starts_with(scheme)) return &preset;
            }
            return nullptr;
        }
    }
    // With its port: a preset's update host names none.
    const std::string host = AsciiLower(AuthorityOf(urlTemplate).hostAndPort);
    for (const ProviderPreset& preset : ProviderPresets()) {
        if (!preset.updateHost.empty() && host == preset.updateHost) return &preset;
    }
    return nullptr;
}

std::vector<AddressFamilies> FamiliesOf(const ProviderPreset& preset) {
    std::vector<AddressFamilies> families;
    if (!preset.ipv4Url.empty()) families.push_back(AddressFamilies::Ipv4);
    if (!preset.bothUrl.empty()) families.push_back(AddressFamilies::Ipv4AndIpv6);
    if (!preset.ipv6Url.empty()) families.push_back(AddressFamilies::Ipv6Only);
    return families;
}

AddressFamilies FamiliesOfTemplate(std::string_view urlTemplate) {
    const bool ipv6 = urlTemplate.find(kIpv6Placeholder) != std::string_view::npos;
    const bool ipv4 = urlTemplate.find("<I>") != std::string_view::npos;
    if (ipv6) return ipv4 ? AddressFamilies::Ipv4AndIpv6 : AddressFamilies::Ipv6Only;
    return AddressFamilies::Ipv4;
}

std::string PresetUserAgent(const ProviderPreset& preset, const std::string& usual,
                            std::string_view version, std::string_view osVersion) {
    if (preset.userAgentForm.empty()) return usual;
    std::string agent(preset.userAgentForm);
    agent = ReplaceAll(std::move(agent), "<OS>", std::string(osVersion));
    return ReplaceAll(std::move(agent), "<V>", std::string(version));
}

void ApplyPreset(Config& config, const ProviderPreset& preset, AddressFamilies families) {
    switch (families) {
        case AddressFamilies::Ipv4:
            config.updateUrl = preset.ipv4Url;
            break;
        case AddressFamilies::Ipv4AndIpv6:
            config.updateUrl = preset.bothUrl;
            break;
        case AddressFamilies::Ipv6Only:
            config.updateUrl = preset.ipv6Url;
            break;
    }
    config.ssl = true;
}

}  // namespace pelorus
