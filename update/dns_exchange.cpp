#include "update/dns_exchange.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "update/dns_ldns.h"

namespace pelorus {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<sockaddr_storage> SockaddrOf(const DnsServerAddress& server, socklen_t& length) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, server.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(server.port);
        length = sizeof(sockaddr_in);
        return storage;
    }
    if (::inet_pton(AF_INET6, server.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(server.port);
        length = sizeof(sockaddr_in6);
        return storage;
    }
    return std::nullopt;
}

std::uint16_t IdOf(std::span<const std::uint8_t> message) {
    return static_cast<std::uint16_t>((message[0] << 8) | message[1]);
}

// Over a connected UDP socket, so that only the server's datagrams arrive;
// one with another id (a stray or forged reply) is passed over.
std::optional<std::vector<std::uint8_t>> AskUdp(std::span<const std::uint8_t> query,
                                                const sockaddr_storage& to, socklen_t length,
                                                std::chrono::milliseconds limit) {
    const int s = ::socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> reply;
    const auto deadline = Clock::now() + limit;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), length) == 0 &&
        ::send(s, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
        std::vector<std::uint8_t> buffer(65535);
        while (!reply) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd p{s, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            const ssize_t got = ::recv(s, buffer.data(), buffer.size(), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;  // e.g. refused: nobody listens
            if (got < 12 || IdOf({buffer.data(), 2}) != IdOf(query)) continue;
            reply.emplace(buffer.begin(), buffer.begin() + got);
        }
    }
    ::close(s);
    return reply;
}

std::optional<std::vector<std::uint8_t>> AskTcp(std::span<const std::uint8_t> query,
                                                const sockaddr_storage& to, socklen_t length,
                                                std::chrono::milliseconds limit) {
    ldns_buffer* buffer = ldns_buffer_new(query.size());
    if (buffer == nullptr) return std::nullopt;
    ldns_buffer_write(buffer, query.data(), query.size());
    ldns_buffer_flip(buffer);
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(limit.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    std::uint8_t* answer = nullptr;
    std::size_t size = 0;
    const ldns_status status = ldns_tcp_send(&answer, buffer, &to, length, timeout, &size);
    ldns_buffer_free(buffer);
    std::optional<std::vector<std::uint8_t>> reply;
    if (status == LDNS_STATUS_OK && answer != nullptr && size >= 12 &&
        IdOf({answer, 2}) == IdOf(query)) {
        reply.emplace(answer, answer + size);
    }
    std::free(answer);
    return reply;
}

}  // namespace

std::string DnsAddressText(const DnsServerAddress& server) {
    const bool v6 = server.address.find(':') != std::string::npos;
    return (v6 ? "[" + server.address + "]" : server.address) + ":" + std::to_string(server.port);
}

bool IsAddressLiteral(std::string_view text) {
    const std::string copy(text);
    in6_addr scratch{};
    return ::inet_pton(AF_INET, copy.c_str(), &scratch) == 1 ||
           ::inet_pton(AF_INET6, copy.c_str(), &scratch) == 1;
}

std::optional<std::vector<std::uint8_t>> ExchangeDns(std::span<const std::uint8_t> query,
                                                     const DnsServerAddress& server,
                                                     std::chrono::milliseconds limit) {
    if (query.size() < 12) return std::nullopt;
    socklen_t length = 0;
    const auto to = SockaddrOf(server, length);
    if (!to) return std::nullopt;
    auto reply = AskUdp(query, *to, length, limit);
    // TC: the answer did not fit a datagram.
    if (reply && ((*reply)[2] & 0x02) != 0) reply = AskTcp(query, *to, length, limit);
    return reply;
}

namespace dns_detail {

Rdf DnameFrom(const std::string& name) {
    if (name.empty()) return nullptr;
    ldns_rdf* rdf = nullptr;
    if (ldns_str2rdf_dname(&rdf, name.c_str()) != LDNS_STATUS_OK) return nullptr;
    return Rdf(rdf);
}

std::string DnameText(const ldns_rdf* name) {
    if (name == nullptr) return "";
    char* text = ldns_rdf2str(name);
    if (text == nullptr) return "";
    std::string result(text);
    std::free(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result;
}

Resolver MakeResolver(const DnsResolverSettings& settings) {
    ldns_resolver* raw = nullptr;
    if (settings.servers.empty()) {
        if (ldns_resolver_new_frm_file(&raw, nullptr) != LDNS_STATUS_OK) return nullptr;
    } else {
        raw = ldns_resolver_new();
        if (raw == nullptr) return nullptr;
        ldns_resolver_set_port(raw, settings.servers.front().port);
        for (const auto& server : settings.servers) {
            ldns_rdf* address = ldns_rdf_new_frm_str(server.address.find(':') != std::string::npos
                                                         ? LDNS_RDF_TYPE_AAAA
                                                         : LDNS_RDF_TYPE_A,
                                                     server.address.c_str());
            if (address == nullptr) continue;
            ldns_resolver_push_nameserver(raw, address);
            ldns_rdf_deep_free(address);
        }
    }
    Resolver resolver(raw);
    if (ldns_resolver_nameserver_count(raw) == 0) return nullptr;
    const auto ms = settings.limit.count();
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(ms / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    ldns_resolver_set_timeout(raw, timeout);
    ldns_resolver_set_retry(raw, 1);
    ldns_resolver_set_retrans(raw, 1);
    ldns_resolver_set_recursive(raw, true);
    ldns_resolver_set_dnssec(raw, false);
    ldns_resolver_set_fallback(raw, true);
    return resolver;
}

Pkt ResolverQuery(ldns_resolver* resolver, const ldns_rdf* name, ldns_rr_type type) {
    if (resolver == nullptr || name == nullptr) return nullptr;
    return Pkt(ldns_resolver_query(resolver, name, type, LDNS_RR_CLASS_IN, LDNS_RD));
}

Pkt ParseWire(const std::uint8_t* data, std::size_t size) {
    ldns_pkt* pkt = nullptr;
    if (ldns_wire2pkt(&pkt, data, size) != LDNS_STATUS_OK) return nullptr;
    return Pkt(pkt);
}

}  // namespace dns_detail

std::vector<std::string> ResolveAddresses(const std::string& name,
                                          const DnsResolverSettings& resolverSettings) {
    if (IsAddressLiteral(name)) return {name};
    using namespace dns_detail;
    const Rdf dname = DnameFrom(name);
    const Resolver resolver = MakeResolver(resolverSettings);
    std::vector<std::string> addresses;
    if (!dname || !resolver) return addresses;
    for (const ldns_rr_type type : {LDNS_RR_TYPE_A, LDNS_RR_TYPE_AAAA}) {
        const Pkt reply = ResolverQuery(resolver.get(), dname.get(), type);
        if (!reply) continue;
        // The final target of a CNAME chain answers too: take every record of the type.
        const RrList records(ldns_pkt_rr_list_by_type(reply.get(), type, LDNS_SECTION_ANSWER));
        for (std::size_t i = 0; records && i < ldns_rr_list_rr_count(records.get()); ++i) {
            const ldns_rdf* address = ldns_rr_rdf(ldns_rr_list_rr(records.get(), i), 0);
            if (address == nullptr) continue;
            char* text = ldns_rdf2str(address);
            if (text != nullptr) addresses.emplace_back(text);
            std::free(text);
        }
    }
    return addresses;
}

}  // namespace pelorus
