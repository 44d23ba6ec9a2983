#pragma once

// ldns objects owned by unique_ptr, and the resolver the DNS code queries
// through; for update/'s own sources only.

#include <ldns/ldns.h>
#include <memory>
#include <string>

#include "update/dns_exchange.h"

namespace pelorus::dns_detail {

struct PktFree {
    void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
struct RdfFree {
    void operator()(ldns_rdf* r) const { ldns_rdf_deep_free(r); }
};
struct RrFree {
    void operator()(ldns_rr* r) const { ldns_rr_free(r); }
};
struct RrListFree {
    void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
};
struct ResolverFree {
    void operator()(ldns_resolver* r) const { ldns_resolver_deep_free(r); }
};
struct BufferFree {
    void operator()(ldns_buffer* b) const { ldns_buffer_free(b); }
};
using Pkt = std::unique_ptr<ldns_pkt, PktFree>;
using Rdf = std::unique_ptr<ldns_rdf, RdfFree>;
using Rr = std::unique_ptr<ldns_rr, RrFree>;
using RrList = std::unique_ptr<ldns_rr_list, RrListFree>;
using Resolver = std::unique_ptr<ldns_resolver, ResolverFree>;

/// A domain name from text; null when it is not one.
Rdf DnameFrom(const std::string& name);

/// The name as text, lower case, without the final dot ("" for the root).
std::string DnameText(const ldns_rdf* name);

/// A resolver that asks recursively, one try per server within the limit;
/// null when /etc/resolv.conf names no usable server.
Resolver MakeResolver(const DnsResolverSettings& settings);

/// One question through the resolver; null without an answer.
Pkt ResolverQuery(ldns_resolver* resolver, const ldns_rdf* name, ldns_rr_type type);

/// Parses a reply; null when it is not a DNS message.
Pkt ParseWire(const std::uint8_t* data, std::size_t size);

}  // namespace pelorus::dns_detail
