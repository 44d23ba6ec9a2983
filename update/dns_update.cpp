#include "update/dns_update.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <set>
#include <vector>

#include "update/dns_exchange.h"
#include "update/dns_ldns.h"

namespace pelorus {

namespace {

using namespace dns_detail;

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string WithoutFinalDot(std::string name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

// Letters, digits, '-' and '_' (service labels), 1 to 63 of them a label.
bool IsDomainName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
        if (++label > 63) return false;
    }
    return label > 0;
}

bool InZone(const std::string& host, const std::string& zone) {
    return host == zone || (host.size() > zone.size() && host.ends_with(zone) &&
                            host[host.size() - zone.size() - 1] == '.');
}

DnsTemplateParse Fail(std::string why) { return {std::nullopt, std::move(why)}; }

const char* AlgorithmDname(TsigAlgorithm algorithm) {
    switch (algorithm) {
        case TsigAlgorithm::HmacSha512:
            return "hmac-sha512.";
        case TsigAlgorithm::HmacSha1:
            return "hmac-sha1.";
        case TsigAlgorithm::HmacSha256:
            break;
    }
    return "hmac-sha256.";
}

std::string RcodeName(int rcode) {
    switch (rcode) {
        case 0:
            return "NOERROR";
        case 1:
            return "FORMERR";
        case 2:
            return "SERVFAIL";
        case 3:
            return "NXDOMAIN";
        case 4:
            return "NOTIMP";
        case 5:
            return "REFUSED";
        case 6:
            return "YXDOMAIN";
        case 7:
            return "YXRRSET";
        case 8:
            return "NXRRSET";
        case 9:
            return "NOTAUTH";
        case 10:
            return "NOTZONE";
    }
    return "RCODE " + std::to_string(rcode);
}

std::string TsigErrorName(int error) {
    switch (error) {
        case 16:
            return "BADSIG";
        case 17:
            return "BADKEY";
        case 18:
            return "BADTIME";
        case 22:
            return "BADTRUNC";
    }
    return std::to_string(error);
}

// Removes every record of `type` at `owner` (class ANY, no data), then adds `address`.
bool AddReplacement(ldns_rr_list* updates, const ldns_rdf* owner, ldns_rr_type type,
                    const std::string& address, std::uint32_t ttl) {
    ldns_rr* remove = ldns_rr_new();
    if (remove == nullptr) return false;
    ldns_rr_set_owner(remove, ldns_rdf_clone(owner));
    ldns_rr_set_type(remove, type);
    ldns_rr_set_class(remove, LDNS_RR_CLASS_ANY);
    ldns_rr_set_ttl(remove, 0);
    ldns_rr_set_question(remove, false);
    ldns_rr_list_push_rr(updates, remove);

    ldns_rdf* data = ldns_rdf_new_frm_str(
        type == LDNS_RR_TYPE_A ? LDNS_RDF_TYPE_A : LDNS_RDF_TYPE_AAAA, address.c_str());
    if (data == nullptr) return false;
    ldns_rr* add = ldns_rr_new_frm_type(type);
    if (add == nullptr) {
        ldns_rdf_deep_free(data);
        return false;
    }
    ldns_rr_set_owner(add, ldns_rdf_clone(owner));
    ldns_rr_set_class(add, LDNS_RR_CLASS_IN);
    ldns_rr_set_ttl(add, ttl);
    ldns_rr_set_rdf(add, data, 0);
    ldns_rr_list_push_rr(updates, add);
    return true;
}

// Checked before signing: ldns leaks what it made so far when the secret does not decode.
bool IsBase64Secret(const std::string& secret) {
    ldns_rdf* decoded = nullptr;
    const bool ok = !secret.empty() && ldns_str2rdf_b64(&decoded, secret.c_str()) == LDNS_STATUS_OK;
    ldns_rdf_deep_free(decoded);
    return ok;
}

}  // namespace

std::string_view TsigAlgorithmName(TsigAlgorithm algorithm) {
    const std::string_view name = AlgorithmDname(algorithm);
    return name.substr(0, name.size() - 1);
}

bool IsDnsTemplate(std::string_view url) {
    return url.size() >= 6 && Lower(url.substr(0, 6)) == "dns://";
}

DnsTemplateParse ParseDnsTemplate(std::string_view url, std::string_view hostName) {
    if (!IsDnsTemplate(url)) return Fail("not a dns:// address");
    std::string_view rest = url.substr(6);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return Fail("no zone after the server");
    const std::string_view authority = rest.substr(0, slash);
    rest = rest.substr(slash + 1);

    DnsTemplate value;
    std::string_view portText;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return Fail("unclosed [ in the server");
        value.server = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return Fail("text after the server's ]");
            portText = after.substr(1);
            if (portText.empty()) return Fail("empty port");
        }
        if (value.server.find(':') == std::string::npos || !IsAddressLiteral(value.server)) {
            return Fail("not an IPv6 address in [ ]");
        }
    } else {
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos &&
            authority.find(':', colon + 1) != std::string_view::npos) {
            return Fail("an IPv6 server needs [ ]");
        }
        value.server = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return Fail("empty port");
        }
        value.server = Lower(WithoutFinalDot(value.server));
        if (!IsAddressLiteral(value.server) && !IsDomainName(value.server)) {
            return Fail("no server name or address");
        }
    }
    if (!portText.empty()) {
        unsigned port = 0;
        const auto [end, error] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (error != std::errc{} || end != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            return Fail("port not between 1 and 65535");
        }
        value.port = static_cast<std::uint16_t>(port);
    }

    const std::size_t question = rest.find('?');
    value.zone = Lower(WithoutFinalDot(std::string(rest.substr(0, question))));
    if (!IsDomainName(value.zone)) return Fail("no zone name after the server");
    if (question == std::string_view::npos) return Fail("no records named (a=<I>, aaaa=<I6>)");

    std::set<std::string> seen;
    std::string_view query = rest.substr(question + 1);
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        const std::string key(pair.substr(0, eq));
        const std::string_view item =
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (key.empty() || eq == std::string_view::npos) {
            return Fail("parameter without a name or a value");
        }
        if (!seen.insert(key).second) return Fail("parameter " + key + " given twice");
        if (key == "a") {
            if (item != "<I>") return Fail("a= takes <I>");
            value.replaceA = true;
        } else if (key == "aaaa") {
            if (item != "<I6>") return Fail("aaaa= takes <I6>");
            value.replaceAaaa = true;
        } else if (key == "ttl") {
            std::uint32_t ttl = 0;
            const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), ttl);
            if (item.empty() || error != std::errc{} || end != item.data() + item.size() ||
                ttl > 2147483647u) {
                return Fail("ttl not a number of seconds");
            }
            value.ttl = ttl;
        } else if (key == "alg") {
            const std::string alg = Lower(item);
            if (alg == "hmac-sha256") {
                value.algorithm = TsigAlgorithm::HmacSha256;
            } else if (alg == "hmac-sha512") {
                value.algorithm = TsigAlgorithm::HmacSha512;
            } else if (alg == "hmac-sha1") {
                value.algorithm = TsigAlgorithm::HmacSha1;
            } else {
                return Fail("alg not hmac-sha256, hmac-sha512 or hmac-sha1");
            }
        } else {
            return Fail("unknown parameter " + key);
        }
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    if (!value.replaceA && !value.replaceAaaa) return Fail("no records named (a=<I>, aaaa=<I6>)");

    const std::string host = Lower(WithoutFinalDot(std::string(hostName)));
    if (!IsDomainName(host) || !InZone(host, value.zone)) {
        return Fail("host name not in zone " + value.zone);
    }
    return {std::move(value), ""};
}

BuiltDnsUpdate BuildDnsUpdate(const DnsUpdateRequest& request) {
    BuiltDnsUpdate built;
    const DnsTemplate& target = request.target;
    const Rdf zone = DnameFrom(target.zone + ".");
    const Rdf owner = DnameFrom(WithoutFinalDot(request.host) + ".");
    if (!zone || !owner) {
        built.error = "Hostname oder Zone ist kein Domainname";
        return built;
    }
    const RrList updates(ldns_rr_list_new());
    if (!updates) {
        built.error = "kein Speicher";
        return built;
    }
    bool ok = true;
    if (target.replaceA) {
        ok = request.ipv4 &&
             AddReplacement(updates.get(), owner.get(), LDNS_RR_TYPE_A, *request.ipv4, target.ttl);
    }
    if (ok && target.replaceAaaa) {
        ok = request.ipv6 && AddReplacement(updates.get(), owner.get(), LDNS_RR_TYPE_AAAA,
                                            *request.ipv6, target.ttl);
    }
    if (!ok) {
        built.error = "keine passende Adresse für einen Eintrag der Vorlage";
        return built;
    }
    // The packet takes the zone name; the record list is copied.
    const Pkt pkt(ldns_update_pkt_new(ldns_rdf_clone(zone.get()), LDNS_RR_CLASS_IN, nullptr,
                                      updates.get(), nullptr));
    if (!pkt) {
        built.error = "kein Speicher";
        return built;
    }
    ldns_pkt_set_random_id(pkt.get());
    const std::string keyName = WithoutFinalDot(request.keyName) + ".";
    if (!DnameFrom(keyName) || !IsBase64Secret(request.secret) ||
        ldns_pkt_tsig_sign(pkt.get(), keyName.c_str(), request.secret.c_str(), 300,
                           AlgorithmDname(target.algorithm), nullptr) != LDNS_STATUS_OK) {
        built.error =
            "TSIG-Schlüssel unbrauchbar (Benutzer: Schlüsselname, Passwort: Base64-Geheimnis)";
        return built;
    }
    const ldns_rr* tsig = ldns_pkt_tsig(pkt.get());
    const ldns_rdf* mac = tsig == nullptr ? nullptr : ldns_rr_rdf(tsig, 3);
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    if (mac == nullptr || ldns_pkt2wire(&wire, pkt.get(), &size) != LDNS_STATUS_OK) {
        std::free(wire);
        built.error = "Nachricht nicht gebaut";
        return built;
    }
    built.wire.assign(wire, wire + size);
    std::free(wire);
    built.id = ldns_pkt_id(pkt.get());
    built.requestMac.assign(ldns_rdf_data(mac), ldns_rdf_data(mac) + ldns_rdf_size(mac));
    return built;
}

DnsUpdateResult JudgeDnsUpdateReply(std::span<const std::uint8_t> reply, const BuiltDnsUpdate& sent,
                                    const DnsUpdateRequest& request) {
    const Pkt pkt = ParseWire(reply.data(), reply.size());
    if (!pkt) return {DnsVerdict::TryLater, "Antwort ist keine DNS-Nachricht"};
    if (ldns_pkt_id(pkt.get()) != sent.id || !ldns_pkt_qr(pkt.get()) ||
        ldns_pkt_get_opcode(pkt.get()) != LDNS_PACKET_UPDATE) {
        return {DnsVerdict::TryLater, "Antwort auf eine andere Nachricht"};
    }
    const int rcode = ldns_pkt_get_rcode(pkt.get());
    const ldns_rr* tsig = ldns_pkt_tsig(pkt.get());
    int tsigError = 0;
    if (tsig != nullptr && ldns_rr_rd_count(tsig) > 5 && ldns_rr_rdf(tsig, 5) != nullptr &&
        ldns_rdf_size(ldns_rr_rdf(tsig, 5)) == 2) {
        tsigError = ldns_rdf2native_int16(ldns_rr_rdf(tsig, 5));
    }
    std::string detail = RcodeName(rcode);
    if (tsigError != 0) detail += " (TSIG " + TsigErrorName(tsigError) + ")";

    if (rcode == LDNS_RCODE_NOERROR && tsigError == 0) {
        // Only the key's holder can say yes: an unsigned or wrongly signed yes is a forgery.
        ldns_rdf* mac = ldns_rdf_new_frm_data(LDNS_RDF_TYPE_INT16_DATA, sent.requestMac.size(),
                                              sent.requestMac.data());
        const std::string keyName = WithoutFinalDot(request.keyName) + ".";
        ldns_rr* signature = ldns_pkt_tsig(pkt.get());
        const bool verified = mac != nullptr && signature != nullptr &&
                              ldns_pkt_tsig_verify(pkt.get(), reply.data(), reply.size(),
                                                   keyName.c_str(), request.secret.c_str(), mac);
        // Where ldns cannot compute a MAC (an unknown algorithm) it returns without
        // putting the record back into the packet; it is ours to free then.
        if (signature != nullptr && ldns_pkt_tsig(pkt.get()) == nullptr) ldns_rr_free(signature);
        ldns_rdf_deep_free(mac);
        if (!verified) return {DnsVerdict::Refused, "NOERROR ohne gültige Signatur des Schlüssels"};
        return {DnsVerdict::Accepted, detail};
    }
    if (rcode == LDNS_RCODE_SERVFAIL && tsigError == 0) return {DnsVerdict::TryLater, detail};
    // NOTAUTH, REFUSED, a TSIG error, and whatever else the server says no with:
    // sending the same message again would get the same answer.
    return {DnsVerdict::Refused, detail};
}

DnsUpdateResult SendDnsUpdate(const DnsUpdateRequest& request, std::chrono::milliseconds limit) {
    const BuiltDnsUpdate built = BuildDnsUpdate(request);
    if (built.wire.empty()) return {DnsVerdict::Refused, built.error};
    std::vector<std::string> addresses = ResolveAddresses(request.target.server, {{}, limit});
    if (addresses.empty()) {
        return {DnsVerdict::TryLater, "keine Adresse für Server " + request.target.server, false};
    }
    // Each address costs up to two limits; two of them bound the run.
    if (addresses.size() > 2) addresses.resize(2);
    std::string tried;
    for (const auto& address : addresses) {
        const DnsServerAddress server{address, request.target.port};
        const auto reply = ExchangeDns(built.wire, server, limit);
        if (reply) return JudgeDnsUpdateReply(*reply, built, request);
        tried += (tried.empty() ? "" : ", ") + DnsAddressText(server);
    }
    return {DnsVerdict::TryLater, "keine Antwort von " + tried, false};
}

}  // namespace pelorus
