#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"

namespace pelorus {

/// Which addresses a configuration publishes.
enum class AddressFamilies { Ipv4, Ipv4AndIpv6, Ipv6Only };

/// A provider the program knows: how to update it and how to read its
/// replies, each fact from its own documentation.
struct ProviderPreset {
    std::string_view name;  // as the editor's list shows it
    /// The update URL's host, lower case: selects the reply words; "" for an
    /// API's row, whose template is known by its scheme.
    std::string_view updateHost;
    /// Host-name domains that select the preset ("duckdns.org" matches
    /// "name.duckdns.org"); none for providers that update the user's own domain.
    std::vector<std::string_view> domains = {};
    /// The template per address family, with <H>, <U>, <P>, <I> and <I6>;
    /// "" where the provider takes no such family.
    std::string_view ipv4Url;
    std::string_view bothUrl = {};
    std::string_view ipv6Url = {};
    /// First words of a reply: accepted, try later, refused. A reply whose
    /// first word is in none of them is refused; a row without accepted
    /// words (its provider documents none) keeps the general rule.
    std::vector<std::string_view> accepted = {};
    std::vector<std::string_view> tryLater = {};
    std::vector<std::string_view> refused = {};
    /// The shortest time the provider allows between two requests for one
    /// host name; 0 where it documents none.
    std::int64_t minIntervalSeconds = 0;
    /// Whether the provider documents a user-agent form of its own.
    bool ownUserAgent = false;
    std::string_view docs = {};  // the page the row rests on
    /// The reply is judged by its HTTP status alone (2xx accepted), for a
    /// provider that documents no words and whose texts vary.
    bool judgedByStatus = false;
    /// The user agent the provider asks for, with <OS> and <V> (the
    /// program's version); "" for the program's usual one.
    std::string_view userAgentForm = {};
    /// A row the program knew before the presets: its domain selects it
    /// wherever the host name holds it, ahead of every preset; its template
    /// is written with "http://" and `ssl` says whether it goes over https.
    /// The editor does not list it, and its replies follow the general rule.
    bool builtIn = false;
    bool ssl = false;
    /// The provider documents several host names in one request, parted by
    /// commas in <H>, and answers a line per name in their order, or one line
    /// for all.
    bool takesList = false;
    /// The provider's name servers answer differently by where they are
    /// asked from, so that asking them proves nothing about the name.
    bool serversPerRegion = false;
};

/// Every known provider: the built-in rows first, then the presets.
const std::vector<ProviderPreset>& ProviderTable();
/// The presets (the table without its built-in rows), in the order the editor lists them.
const std::vector<ProviderPreset>& ProviderPresets();
/// The first built-in row whose domain the host name holds (case-insensitive), or none.
const ProviderPreset* BuiltInProviderFor(std::string_view host);
/// The preset whose domains end the host name (case-insensitive), or none.
const ProviderPreset* PresetForHostName(std::string_view host);
/// The preset whose update host is the template's host (an API's: whose
/// scheme the template has), or none.
const ProviderPreset* PresetForUpdateUrl(std::string_view urlTemplate);
/// The families the preset has a template for, IPv4 first.
std::vector<AddressFamilies> FamiliesOf(const ProviderPreset& preset);
/// The family a template publishes, by its placeholders: what a run must find
/// and what the editor shows.
AddressFamilies FamiliesOfTemplate(std::string_view urlTemplate);
/// The user agent for requests to `preset`: its own form filled in, else `usual`.
std::string PresetUserAgent(const ProviderPreset& preset, const std::string& usual,
                            std::string_view version, std::string_view osVersion);
/// Puts the preset's template for `families` into `config` with SSL on.
void ApplyPreset(Config& config, const ProviderPreset& preset, AddressFamilies families);

}  // namespace pelorus
