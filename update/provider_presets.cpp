#include "update/provider_presets.h"

#include "core/text.h"

namespace pelorus {

const std::vector<ProviderPreset>& ProviderPresets() {
    // Each row rests on the provider's own page, named in `docs`.
    static const std::vector<ProviderPreset> presets = {
        {
            .name = "Duck DNS",
            .updateHost = "www.duckdns.org",
            .domains = {"duckdns.org"},
            .ipv4Url = "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>",
            .bothUrl = "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>&ipv6=<I6>",
            .ipv6Url = "https://www.duckdns.org/update?domains=<H>&token=<P>&ipv6=<I6>",
            .accepted = {"OK"},
            .tryLater = {},
            .refused = {"KO"},
            .docs = "https://www.duckdns.org/spec.jsp",
        },
    };
    return presets;
}

const ProviderPreset* PresetForHostName(std::string_view host) {
    const std::string lower = AsciiLower(host);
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
    const std::size_t scheme = urlTemplate.find("://");
    const std::size_t begin = scheme == std::string_view::npos ? 0 : scheme + 3;
    std::string_view authority = urlTemplate.substr(begin);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const std::string host = AsciiLower(authority);
    for (const ProviderPreset& preset : ProviderPresets()) {
        if (host == preset.updateHost) return &preset;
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
    const bool ipv6 = urlTemplate.find("<I6>") != std::string_view::npos;
    const bool ipv4 = urlTemplate.find("<I>") != std::string_view::npos;
    if (ipv6) return ipv4 ? AddressFamilies::Ipv4AndIpv6 : AddressFamilies::Ipv6Only;
    return AddressFamilies::Ipv4;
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
