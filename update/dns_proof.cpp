#include "update/dns_proof.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>

#include "update/dns_ldns.h"

namespace pelorus {

namespace {

using namespace dns_detail;
using Clock = std::chrono::steady_clock;

// More servers than this are not asked: real NS sets hold two to a dozen.
constexpr std::size_t kMaxServers = 16;
// A zone none of whose servers answer in this many rounds is given up early.
constexpr int kUnreachableRounds = 3;

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string HostKey(std::string_view host) {
    std::string key = Lower(host);
    if (!key.empty() && key.back() == '.') key.pop_back();
    return key;
}

std::string RdfText(const ldns_rdf* rdf) {
    if (rdf == nullptr) return "";
    char* text = ldns_rdf2str(rdf);
    if (text == nullptr) return "";
    std::string result(text);
    std::free(text);
    return result;
}

std::string RcodeText(int rcode) {
    switch (rcode) {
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
    }
    return "RCODE " + std::to_string(rcode);
}

// Worse answers win when a server's A and AAAA are combined.
int Severity(ServerAnswerKind kind) {
    switch (kind) {
        case ServerAnswerKind::Matches:
            return 0;
        case ServerAnswerKind::Other:
            return 1;
        case ServerAnswerKind::NoAnswer:
            return 2;
        case ServerAnswerKind::Cname:
            return 3;
    }
    return 2;
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

ServerAnswer AskServer(const ProofServer& server, const ProofTarget& target, bool ipv6,
                       const ProofSettings& settings, const std::atomic<bool>* cancel) {
    const Rdf name = DnameFrom(HostKey(target.host) + ".");
    if (!name) return {ServerAnswerKind::NoAnswer, "Hostname ist kein Domainname"};
    const ldns_rr_type type = ipv6 ? LDNS_RR_TYPE_AAAA : LDNS_RR_TYPE_A;
    // No flags: RD stays clear, the server answers from its own zone data.
    const Pkt query(ldns_pkt_query_new(ldns_rdf_clone(name.get()), type, LDNS_RR_CLASS_IN, 0));
    if (!query) return {ServerAnswerKind::NoAnswer, "kein Speicher"};
    ldns_pkt_set_random_id(query.get());
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    if (ldns_pkt2wire(&wire, query.get(), &size) != LDNS_STATUS_OK) {
        std::free(wire);
        return {ServerAnswerKind::NoAnswer, "Anfrage nicht gebaut"};
    }
    const std::vector<std::uint8_t> message(wire, wire + size);
    std::free(wire);
    const std::string expected = ipv6 ? target.ipv6.value_or("") : target.ipv4.value_or("");
    for (const auto& address : server.addresses) {
        // Each address may cost a query limit: a cancel waits for one at most.
        if (Cancelled(cancel)) break;
        std::chrono::milliseconds limit = settings.queryLimit;
        if (settings.askUntil) {
            // A batch run's few seconds hold for the servers that do not answer too.
            limit = std::min(limit, std::chrono::ceil<std::chrono::milliseconds>(
                                        *settings.askUntil - Clock::now()));
            if (limit.count() <= 0) break;
        }
        const auto reply = ExchangeDns(message, {address, settings.serverPort}, limit);
        if (reply) {
            return JudgeAddressAnswer(*reply, ldns_pkt_id(query.get()), target.host, ipv6,
                                      expected);
        }
    }
    return {ServerAnswerKind::NoAnswer, "keine Antwort"};
}

ServerResult AskOneServer(const ProofServer& server, const ProofTarget& target,
                          const ProofSettings& settings, const std::atomic<bool>* cancel) {
    std::string label = server.name;
    if (!server.addresses.empty()) label += " (" + server.addresses.front() + ")";
    ServerResult result{label, {ServerAnswerKind::Matches, ""}};
    if (server.addresses.empty()) return {label, {ServerAnswerKind::NoAnswer, "keine Adresse"}};
    for (const bool ipv6 : {false, true}) {
        if (!(ipv6 ? target.ipv6 : target.ipv4)) continue;
        const ServerAnswer answer = AskServer(server, target, ipv6, settings, cancel);
        if (Severity(answer.kind) > Severity(result.answer.kind)) result.answer.kind = answer.kind;
        if (!result.answer.detail.empty()) result.answer.detail += ", ";
        result.answer.detail += (ipv6 ? "AAAA " : "A ") + answer.detail;
    }
    return result;
}

// Sleeps until `until`, looking at `cancel` every 50 ms; false when cancelled.
bool WaitUntil(Clock::time_point until, const std::atomic<bool>& cancel) {
    while (!cancel.load()) {
        const auto now = Clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
    return false;
}

}  // namespace

std::string ProofStatusText(const ProofResult& result, bool final) {
    switch (result.verdict) {
        case ProofVerdict::Confirmed: {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(result.elapsed).count();
            return "Status(DNS): bestätigt nach " + std::to_string(seconds) + " s";
        }
        case ProofVerdict::NotCheckable:
            return "Status(DNS): nicht prüfbar (" + result.reason + ")";
        case ProofVerdict::Pending:
            break;
    }
    if (!final) return "Status(DNS): ausstehend";
    std::string text = "Status(DNS): nicht bestätigt";
    for (const auto& server : result.servers) {
        text += "; " + server.server + ": " + server.answer.detail;
    }
    return text;
}

ServerAnswer JudgeAddressAnswer(std::span<const std::uint8_t> reply, std::uint16_t id,
                                std::string_view host, bool ipv6, std::string_view expected) {
    const Pkt pkt = ParseWire(reply.data(), reply.size());
    if (!pkt) return {ServerAnswerKind::NoAnswer, "keine DNS-Nachricht"};
    if (ldns_pkt_id(pkt.get()) != id || !ldns_pkt_qr(pkt.get())) {
        return {ServerAnswerKind::NoAnswer, "Antwort auf eine andere Frage"};
    }
    const std::string hostKey = HostKey(host);
    const ldns_rr_type type = ipv6 ? LDNS_RR_TYPE_AAAA : LDNS_RR_TYPE_A;
    const ldns_rr_list* question = ldns_pkt_question(pkt.get());
    if (question != nullptr && ldns_rr_list_rr_count(question) > 0) {
        const ldns_rr* q = ldns_rr_list_rr(question, 0);
        if (DnameText(ldns_rr_owner(q)) != hostKey || ldns_rr_get_type(q) != type) {
            return {ServerAnswerKind::NoAnswer, "Antwort auf eine andere Frage"};
        }
    }
    const int rcode = ldns_pkt_get_rcode(pkt.get());
    const bool authoritative = ldns_pkt_aa(pkt.get());
    if (rcode == LDNS_RCODE_NXDOMAIN && authoritative) {
        return {ServerAnswerKind::Other, "Name unbekannt (NXDOMAIN)"};
    }
    if (rcode != LDNS_RCODE_NOERROR) return {ServerAnswerKind::NoAnswer, RcodeText(rcode)};
    // A referral or a cached answer says nothing about the zone's own data.
    if (!authoritative) return {ServerAnswerKind::NoAnswer, "nicht autoritativ"};

    const ldns_rr_list* answer = ldns_pkt_answer(pkt.get());
    std::vector<const ldns_rdf*> addresses;
    for (std::size_t i = 0; answer != nullptr && i < ldns_rr_list_rr_count(answer); ++i) {
        const ldns_rr* rr = ldns_rr_list_rr(answer, i);
        if (DnameText(ldns_rr_owner(rr)) != hostKey) continue;
        if (ldns_rr_get_type(rr) == LDNS_RR_TYPE_CNAME) {
            return {ServerAnswerKind::Cname, "CNAME " + DnameText(ldns_rr_rdf(rr, 0))};
        }
        if (ldns_rr_get_type(rr) == type && ldns_rr_rd_count(rr) == 1 &&
            ldns_rr_rdf(rr, 0) != nullptr) {
            addresses.push_back(ldns_rr_rdf(rr, 0));
        }
    }
    if (addresses.empty()) return {ServerAnswerKind::Other, "kein Eintrag"};
    ldns_rdf* wanted = ldns_rdf_new_frm_str(ipv6 ? LDNS_RDF_TYPE_AAAA : LDNS_RDF_TYPE_A,
                                            std::string(expected).c_str());
    bool all = wanted != nullptr;
    std::vector<std::string> texts;
    std::string listed;
    for (const ldns_rdf* address : addresses) {
        if (wanted == nullptr || ldns_rdf_compare(address, wanted) != 0) all = false;
        // A record the message repeats is listed once.
        const std::string text = RdfText(address);
        if (std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
        texts.push_back(text);
        listed += (listed.empty() ? "" : " ") + text;
    }
    ldns_rdf_deep_free(wanted);
    return {all ? ServerAnswerKind::Matches : ServerAnswerKind::Other, listed};
}

ProofResult CombineAnswers(std::vector<ServerResult> servers) {
    ProofResult result;
    result.servers = std::move(servers);
    if (result.servers.empty()) {
        result.verdict = ProofVerdict::NotCheckable;
        result.reason = "keine Namensserver";
        return result;
    }
    bool allMatch = true;
    bool anyAnswer = false;
    for (const auto& server : result.servers) {
        if (server.answer.kind == ServerAnswerKind::Cname) {
            result.verdict = ProofVerdict::NotCheckable;
            result.reason =
                "Name ist ein Alias (" + server.answer.detail + " bei " + server.server + ")";
            return result;
        }
        if (server.answer.kind != ServerAnswerKind::Matches) allMatch = false;
        if (server.answer.kind != ServerAnswerKind::NoAnswer) anyAnswer = true;
    }
    if (!anyAnswer) {
        result.verdict = ProofVerdict::NotCheckable;
        result.reason = "kein Namensserver der Zone antwortet";
        return result;
    }
    result.verdict = allMatch ? ProofVerdict::Confirmed : ProofVerdict::Pending;
    return result;
}

ZoneServers FindZoneServers(const std::string& host, const DnsResolverSettings& settings,
                            const std::atomic<bool>* cancel) {
    ZoneServers found;
    const Resolver resolver = MakeResolver(settings);
    if (!resolver) {
        found.error = "kein Resolver in /etc/resolv.conf";
        return found;
    }
    Rdf name = DnameFrom(HostKey(host) + ".");
    if (!name) {
        found.error = "Hostname ist kein Domainname";
        return found;
    }
    Pkt reply;
    // At most one question a label, and one more where a SOA points further up.
    for (int guard = 0; guard < 2 * 128 && ldns_dname_label_count(name.get()) > 0; ++guard) {
        // A question to the resolver cannot be cut short; the next is not asked.
        if (Cancelled(cancel)) {
            found.error = "abgebrochen";
            return found;
        }
        reply = ResolverQuery(resolver.get(), name.get(), LDNS_RR_TYPE_NS);
        if (!reply) {
            found.error = "der Resolver antwortet nicht";
            return found;
        }
        const RrList ns(ldns_pkt_rr_list_by_name_and_type(reply.get(), name.get(), LDNS_RR_TYPE_NS,
                                                          LDNS_SECTION_ANSWER));
        if (ns && ldns_rr_list_rr_count(ns.get()) > 0) {
            found.zone = DnameText(name.get());
            for (std::size_t i = 0;
                 i < ldns_rr_list_rr_count(ns.get()) && found.servers.size() < kMaxServers; ++i) {
                const ldns_rdf* target = ldns_rr_rdf(ldns_rr_list_rr(ns.get(), i), 0);
                const std::string targetName = DnameText(target);
                if (targetName.empty()) continue;
                if (std::any_of(found.servers.begin(), found.servers.end(),
                                [&](const ProofServer& s) { return s.name == targetName; })) {
                    continue;
                }
                ProofServer server{targetName, {}};
                // Glue first; the resolver only for names without it.
                for (const ldns_rr_type type : {LDNS_RR_TYPE_A, LDNS_RR_TYPE_AAAA}) {
                    const RrList glue(ldns_pkt_rr_list_by_name_and_type(reply.get(), target, type,
                                                                        LDNS_SECTION_ADDITIONAL));
                    for (std::size_t g = 0; glue && g < ldns_rr_list_rr_count(glue.get()); ++g) {
                        server.addresses.push_back(
                            RdfText(ldns_rr_rdf(ldns_rr_list_rr(glue.get(), g), 0)));
                    }
                }
                if (server.addresses.empty() && !Cancelled(cancel)) {
                    server.addresses = ResolveAddresses(targetName, settings);
                }
                found.servers.push_back(std::move(server));
            }
            return found;
        }
        // The SOA of a negative answer names the enclosing zone at once.
        Rdf next;
        const ldns_rr_list* authority = ldns_pkt_authority(reply.get());
        for (std::size_t i = 0; authority != nullptr && i < ldns_rr_list_rr_count(authority); ++i) {
            const ldns_rr* rr = ldns_rr_list_rr(authority, i);
            if (ldns_rr_get_type(rr) == LDNS_RR_TYPE_SOA &&
                ldns_dname_is_subdomain(name.get(), ldns_rr_owner(rr))) {
                next.reset(ldns_rdf_clone(ldns_rr_owner(rr)));
                break;
            }
        }
        if (!next) next.reset(ldns_dname_left_chop(name.get()));
        if (!next) break;
        name = std::move(next);
    }
    found.error = "keine Zone mit Namensservern über dem Hostnamen";
    return found;
}

ProofResult AskServersOnce(const ProofTarget& target, const std::vector<ProofServer>& servers,
                           const ProofSettings& settings, const std::atomic<bool>* cancel) {
    if (!target.ipv4 && !target.ipv6) {
        ProofResult nothing;
        nothing.verdict = ProofVerdict::NotCheckable;
        nothing.reason = "keine Adresse zu prüfen";
        return nothing;
    }
    // All servers at once: a round costs one query limit, not one a server.
    std::vector<std::future<ServerResult>> pending;
    for (const auto& server : servers) {
        pending.push_back(std::async(std::launch::async, [&server, &target, &settings, cancel] {
            return AskOneServer(server, target, settings, cancel);
        }));
    }
    std::vector<ServerResult> results;
    for (auto& future : pending) results.push_back(future.get());
    return CombineAnswers(std::move(results));
}

std::chrono::seconds ProofPause(int round) {
    if (round <= 1) return std::chrono::seconds(1);
    if (round >= 7) return std::chrono::seconds(60);
    return std::chrono::seconds(std::min(60, 1 << (round - 1)));
}

std::vector<std::chrono::seconds> ProofSchedule(std::chrono::seconds total) {
    std::vector<std::chrono::seconds> starts;
    std::chrono::seconds at{0};
    for (int round = 1; at <= total; ++round) {
        starts.push_back(at);
        at += ProofPause(round);
    }
    return starts;
}

ProofResult RunProof(const ProofTarget& target, const ProofSettings& settings,
                     Clock::time_point start, const std::atomic<bool>& cancel) {
    ProofResult result;
    if (!target.ipv4 && !target.ipv6) return AskServersOnce(target, {}, settings);
    std::vector<ProofServer> servers = settings.servers;
    if (servers.empty()) {
        ZoneServers zone = FindZoneServers(target.host, settings.resolver, &cancel);
        if (cancel.load()) {
            result.cancelled = true;
            return result;
        }
        if (zone.servers.empty()) {
            result.verdict = ProofVerdict::NotCheckable;
            result.reason = zone.error;
            result.elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            return result;
        }
        servers = std::move(zone.servers);
    }
    ProofSettings asking = settings;
    // The last round, at `total`, has a quarter of a query limit for its
    // answers: enough for a server that answers at all.
    if (!asking.askUntil) {
        asking.askUntil =
            start + std::max(settings.total + settings.queryLimit / 4, settings.queryLimit);
    }
    // The last round in which a server answered: a round that heard none,
    // when the time ran out, says less about the name than that one.
    std::optional<ProofResult> answered;
    int unreachable = 0;
    for (const auto offset :
         ProofSchedule(std::chrono::duration_cast<std::chrono::seconds>(settings.total))) {
        if (!WaitUntil(start + offset, cancel)) {
            result.cancelled = true;
            return result;
        }
        const int rounds = result.rounds + 1;
        result = AskServersOnce(target, servers, asking, &cancel);
        result.rounds = rounds;
        result.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (cancel.load()) {
            result.cancelled = true;
            return result;
        }
        if (result.verdict == ProofVerdict::Confirmed) return result;
        if (result.verdict == ProofVerdict::NotCheckable) {
            const bool alias = std::any_of(
                result.servers.begin(), result.servers.end(),
                [](const ServerResult& s) { return s.answer.kind == ServerAnswerKind::Cname; });
            if (alias || ++unreachable >= kUnreachableRounds) return result;
        } else {
            unreachable = 0;
            answered = result;
        }
    }
    if (result.verdict == ProofVerdict::NotCheckable && answered) {
        answered->rounds = result.rounds;
        answered->elapsed = result.elapsed;
        return *answered;
    }
    return result;
}

}  // namespace pelorus
