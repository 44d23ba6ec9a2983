#include "update/update_cycle.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/marked_text.h"
#include "core/status.h"
#include "core/text.h"
#include "platform/platform.h"
#include "update/api_provider.h"
#include "update/dns_update.h"
#include "update/ip_detection.h"
#include "update/ipv6_address.h"
#include "update/provider_presets.h"
#include "update/reply_memos.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

constexpr const char* kRefusal =
    QT_TRANSLATE_NOOP("Pelorus", "So so, einfach mal so rumdrücken gel *mhm* ;)");
constexpr const char* kLookupLabel = "NS-Lookup: ";
constexpr const char* kFileLabel = "Letzte-IP: ";
constexpr const char* kHeldText = "Status(Client): Anbieter bittet zu warten bis ";
constexpr const char* kRefusedText = QT_TRANSLATE_NOOP(
    "Pelorus", "Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert!");

// Every run names both addresses in the same columns, whatever its outcome.
std::string AddressColumns(const std::string& label, const std::string& lastIp,
                           const std::string& onlineIp) {
    return label + PadRight(lastIp, 15) + " | Online-IP: " + PadRight(onlineIp, 15) + " | ";
}

// Heads a dns:// template's fault; the parser's reason follows.
constexpr const char* kDnsTemplateFault =
    QT_TRANSLATE_NOOP("Pelorus", "Status(Client): DNS-Vorlage (UURL) unbrauchbar: %1");

// Each exchange with the name server; a server name's lookup waits as long.
constexpr std::chrono::seconds kDnsUpdateLimit{10};

// What is wrong with the template for `host` before anything is sent, or
// nothing. Checked before the network, so that a mistake shows even offline.
std::optional<std::string> TemplateFault(const std::string& urlTemplate, const std::string& host) {
    const std::string trimmed = TrimSpaces(urlTemplate);
    if (trimmed.empty())
        return QT_TRANSLATE_NOOP("Pelorus", "Status(Client): Keine Update-URL (UURL) eingetragen!");
    // An API's template is checked by its exchange, once it is filled in.
    if (ApiProviderFor(trimmed) != nullptr) return std::nullopt;
    if (IsDnsTemplate(trimmed)) {
        const DnsTemplateParse parsed = ParseDnsTemplate(trimmed, host);
        if (!parsed.value) return FillText(kDnsTemplateFault, {parsed.error});
        return std::nullopt;
    }
    if (!StartsWith(AsciiLower(trimmed), "http://") && !StartsWith(AsciiLower(trimmed), "https://"))
        return QT_TRANSLATE_NOOP(
            "Pelorus",
            "Status(Client): Update-URL (UURL) beginnt nicht mit http:// oder https://!");
    return std::nullopt;
}

// The first field a run cannot do without that is empty, as its status names
// it; nothing when all are there. The name labels the log, and the password is
// always asked for; the host name and the user name only where the template
// has their placeholder (a provider that takes a token alone needs no user name).
std::optional<std::string> MissingField(const Config& config) {
    // A DNS update names the host in the message and the key by USER.
    const bool dns = IsDnsTemplate(TrimSpaces(config.updateUrl));
    const auto uses = [&config, dns](const char* placeholder) {
        return dns || config.updateUrl.find(placeholder) != std::string::npos;
    };
    if (config.name.empty()) return QT_TRANSLATE_NOOP("Pelorus", "Kein Name (NAME) eingetragen!");
    if (config.host.empty() && uses("<H>"))
        return QT_TRANSLATE_NOOP("Pelorus", "Kein Hostname (HOST) eingetragen!");
    if (config.user.empty() && uses("<U>"))
        return QT_TRANSLATE_NOOP("Pelorus", "Kein Username (USER) eingetragen!");
    if (config.password.empty())
        return QT_TRANSLATE_NOOP("Pelorus", "Kein Passwort (PASS) eingetragen!");
    return std::nullopt;
}

// A form nobody filled in at all, where the GUI keeps its joke.
bool EmptyForm(const Config& config) {
    return config.name.empty() && config.host.empty() && config.user.empty() &&
           config.password.empty();
}

// Which addresses the template publishes. A template without the IPv6
// placeholder runs exactly as one did before IPv6 was known.
struct AddressNeeds {
    bool ipv6 = false;
    // A template that publishes IPv6 only does without IPv4 when there is none,
    // as on lines whose IPv4 address is shared behind the provider's NAT.
    bool ipv4Required = true;
};

AddressNeeds NeedsOf(const std::string& urlTemplate) {
    const AddressFamilies families = FamiliesOfTemplate(urlTemplate);
    return {.ipv6 = families != AddressFamilies::Ipv4,
            .ipv4Required = families != AddressFamilies::Ipv6Only};
}

// What the provider judged when it refused: the text a refusal is known by,
// kept only as a slow digest since it holds the password.
std::string ConfigurationSecret(const Config& config) {
    std::string joined;
    for (const std::string* part :
         {&config.host, &config.updateUrl, &config.user, &config.password}) {
        joined += std::to_string(part->size()) + ":" + *part + ";";
    }
    return joined;
}

}  // namespace

std::optional<Refusal> ReadRefusal(const WorkPaths& paths) {
    const std::string memo = ReadReplyMemo(paths, ReplyMemo::Refusal);
    Refusal refusal;
    std::size_t start = 0;
    for (std::string* field : {&refusal.addresses, &refusal.salt, &refusal.digest}) {
        const std::size_t end = memo.find('\n', start);
        if (end == std::string::npos) return std::nullopt;
        *field = memo.substr(start, end - start);
        start = end + 1;
    }
    if (refusal.digest.empty()) return std::nullopt;
    return refusal;
}

bool RefusedThisConfiguration(const Refusal& refusal, const Config& config) {
    std::string salt = refusal.salt;
    return platform::SecretFingerprint(ConfigurationSecret(config), salt) == refusal.digest;
}

// The memo that remembers a refusal of `config` at `addresses`; "" (delete
// the memo) when no digest can be made.
std::string RefusalMemo(const Config& config, const std::string& addresses) {
    std::string salt;
    const std::string digest = platform::SecretFingerprint(ConfigurationSecret(config), salt);
    if (digest.empty()) return {};
    return addresses + "\n" + salt + "\n" + digest + "\n";
}

// A time memo: a time (seconds since the epoch), then the provider it concerns.
std::string TimeMemo(std::int64_t time, const std::string& provider) {
    return std::to_string(time) + "\n" + provider + "\n";
}

namespace {

// The time of a time memo when it concerns `provider`.
std::optional<std::int64_t> MemoTime(const std::string& memo, const std::string& provider) {
    const std::size_t end = memo.find('\n');
    if (end == std::string::npos || end == 0 || end > 18) return std::nullopt;
    if (memo.find_first_not_of("0123456789") != end) return std::nullopt;
    if (memo.substr(end + 1) != provider + "\n") return std::nullopt;
    return std::stoll(memo.substr(0, end));
}

}  // namespace

std::optional<std::int64_t> RequestsHeldUntil(const std::string& holdMemo,
                                              const std::string& lastRequestMemo,
                                              const std::string& provider,
                                              std::int64_t minIntervalSeconds, std::int64_t now) {
    std::optional<std::int64_t> until;
    // No hold is longer than a day when it is made. One further ahead was made
    // by a clock that was wrong then (or by a hand), and would hold every run,
    // forced ones too, for as long as the error.
    if (const auto end = MemoTime(holdMemo, provider);
        end && *end > now && *end - kLongestHoldSeconds <= now) {
        until = end;
    }
    // A last request ahead of the clock is no request of ours (or the clock
    // was set back): it must not stop updates for longer than the interval.
    if (const auto last = MemoTime(lastRequestMemo, provider);
        minIntervalSeconds > 0 && last && *last <= now) {
        const std::int64_t next = *last + std::min(minIntervalSeconds, kLongestHoldSeconds);
        if (next > now) until = std::max(until.value_or(next), next);
    }
    return until;
}

// A list's names that come to be sent, gathered first by a run of each; then
// the request for them all, and each name's part of its answer.
struct ListExchange {
    bool gathering = true;
    std::vector<std::string> names;
    struct Answer {
        std::optional<std::string> reply;  // shown; nothing when none came
        UpdateAnswer answer;               // its `judged` the name's own line
    };
    std::map<std::string, Answer> answers;
};

namespace {

// One run under way: its input, the addresses as it finds them, its outcome.
class Run {
public:
    explicit Run(const RunInput& input) : in_(input) {
        out_.paths = WorkPathsFor(input.appDir, input.config);
        out_.host = input.config.host;
        out_.forgetAddresses = input.forced;
        out_.nsLookupCounter = input.nsLookupCounter;
        lastIp_ = input.forced ? std::string() : input.last.ipv4;
        lastIp6_ = input.forced ? std::string() : input.last.ipv6;
        onlineIp_ = input.earlierOnlineIp;
    }

    RunOutcome Make() {
        if (const auto missing = MissingField(in_.config)) {
            // Nothing is sent: an empty field would go out as an empty value
            // (an update of "hostname=") and its answer be stored.
            const bool joke = in_.mode == RunMode::Gui && EmptyForm(in_.config);
            out_.kind = OutcomeKind::FormIncomplete;
            out_.statusText = joke ? kRefusal : *missing;
        } else if (const auto fault = TemplateFault(in_.config.updateUrl, in_.config.host)) {
            // No address is known yet: the columns stay empty but keep their place.
            onlineIp_.clear();
            Fail(OutcomeKind::BadTemplate,
                 StatusLineHead(in_.mode, in_.config) + AddressColumns(kFileLabel, "", "") + *fault,
                 *fault);
        } else {
            ReportAddresses();
        }
        if (in_.nsLookup) ++out_.nsLookupCounter;
        out_.onlineIp = onlineIp_;
        AskForProof();
        return out_;
    }

private:
    // An accepted update is proved at the name's servers; an unchanged run
    // asks once more for a proof of the same addresses that has not come
    // to a confirmation yet. Nothing else is, so that a proof's own runs
    // never add up to requests.
    void AskForProof() {
        if (out_.kind == OutcomeKind::Accepted) {
            ProofMemo memo{.ipv4 = proofIpv4_,
                           .ipv6 = proofIpv6_,
                           .replyTime = platform::Now(),
                           .state = ProofState::Pending,
                           .noticeShown = false};
            out_.proof = ProofJobFor(std::move(memo), false);
            out_.proof->replied = std::chrono::steady_clock::now();
        } else if (out_.kind == OutcomeKind::Unchanged) {
            const auto memo = ReadProofMemo(out_.paths.proofMemo);
            if (memo && memo->ipv4 == proofIpv4_ && memo->ipv6 == proofIpv6_ &&
                (memo->state == ProofState::Pending || memo->state == ProofState::NotConfirmed)) {
                out_.proof = ProofJobFor(*memo, true);
            }
        }
    }

    ProofJob ProofJobFor(ProofMemo memo, bool continued) const {
        ProofJob job;
        job.target.host = in_.config.host;
        if (!memo.ipv4.empty()) job.target.ipv4 = memo.ipv4;
        if (!memo.ipv6.empty()) job.target.ipv6 = memo.ipv6;
        job.memo = std::move(memo);
        job.continued = continued;
        job.memoFile = out_.paths.proofMemo;
        job.logFile = out_.paths.logFile;
        job.recordHead = StatusLineHead(in_.mode, in_.config) +
                         AddressColumns(kFileLabel, proofIpv4_, proofIpv4_);
        job.ipv6Note = proofIpv6_.empty() ? std::string() : " | IPv6: " + proofIpv6_;
        job.logRetentionDays = in_.logRetentionDays;
        const ProviderPreset* preset = PresetForUpdateUrl(in_.config.updateUrl);
        if (preset != nullptr && preset->serversPerRegion) {
            job.notCheckable = QT_TRANSLATE_NOOP(
                "Pelorus", "Namensserver des Anbieters antworten je nach Region verschieden");
        }
        return job;
    }

    // A failed run: the tray tooltip names the reason, the status bar the whole line.
    void Fail(OutcomeKind kind, const std::string& line, const std::string& reason) {
        out_.kind = kind;
        out_.line = line;
        out_.statusText = line;
        out_.tooltip = reason;
    }

    // A run that sends nothing because of what the provider said earlier.
    // Nothing on stderr: the reply that started it said so once, and cron
    // would mail it on every run.
    void Withhold(OutcomeKind kind, const std::string& text) {
        out_.kind = kind;
        out_.line += text;
        out_.statusText = ClockTime() + " | " + text;
        out_.tooltip = text;
    }

    // The part of a run after the field check: addresses, request, report.
    void ReportAddresses() {
        const Config& config = in_.config;
        const AddressNeeds needs = NeedsOf(config.updateUrl);
        std::string& line = out_.line;
        line = StatusLineHead(in_.mode, config);

        std::string label = kFileLabel;
        // A refused run also counts, so the counter can pass 3 without a lookup;
        // taking any count from 3 on keeps lookups from stopping for good.
        if (in_.nsLookup && (out_.nsLookupCounter == 0 || out_.nsLookupCounter >= 3)) {
            lastIp_ = LookupHostAddress(config.host);
            if (needs.ipv6) lastIp6_ = LookupHostAddress6(config.host);
            label = kLookupLabel;
            out_.nsLookupCounter = 0;
        }

        out_.nextRunTime = ClockTime(in_.timerMinutes);

        const bool haveIpv4 = FindAddresses(needs);
        const std::string ipv6Note = needs.ipv6 ? " | IPv6: " + onlineIp6_ : std::string();

        // Without IPv4 the decision rests on the IPv6 address alone, and the last
        // IPv4 address stays as it was.
        const bool ipv4Changed = haveIpv4 && TrimSpaces(onlineIp_) != TrimSpaces(lastIp_);
        const bool ipv6Changed = needs.ipv6 && TrimSpaces(onlineIp6_) != TrimSpaces(lastIp6_);
        const bool haveAddresses =
            (haveIpv4 || !needs.ipv4Required) && (!needs.ipv6 || !onlineIp6_.empty());
        const std::string published = onlineIp_ + (needs.ipv6 ? " " + onlineIp6_ : "");
        // What an update sends, or an unchanged run found published: an IPv6-only
        // template publishes no IPv4 address, whatever the machine has.
        proofIpv4_ = haveIpv4 && needs.ipv4Required ? TrimSpaces(onlineIp_) : std::string();
        proofIpv6_ = needs.ipv6 ? TrimSpaces(onlineIp6_) : std::string();

        // A refused request is not repeated for the same addresses and the same
        // configuration; a changed configuration is sent even to an unchanged
        // address, as the refusal has kept that address as the last one.
        bool refusedBefore = false;
        bool configurationChanged = false;
        if (haveAddresses) {
            if (const std::optional<Refusal> refusal = ReadRefusal(out_.paths)) {
                configurationChanged = !RefusedThisConfiguration(*refusal, config);
                // The refusal stands while the last-IP files hold what was refused:
                // deleting them is the way, besides a forced run, to send once more.
                const bool filesHoldIt =
                    (!haveIpv4 || TrimSpaces(in_.last.ipv4) == TrimSpaces(onlineIp_)) &&
                    (!needs.ipv6 || TrimSpaces(in_.last.ipv6) == TrimSpaces(onlineIp6_));
                refusedBefore = !configurationChanged && !in_.forced && filesHoldIt &&
                                refusal->addresses == published;
            }
        }

        if (!haveIpv4 && needs.ipv4Required) {
            const std::string reason =
                QT_TRANSLATE_NOOP("Pelorus", "Status(Client): Keine Internetverbindung!");
            Forget();
            Fail(OutcomeKind::NoAddress, line + AddressColumns(label, lastIp_, onlineIp_) + reason,
                 reason);
        } else if (needs.ipv6 && onlineIp6_.empty()) {
            const std::string reason =
                QT_TRANSLATE_NOOP("Pelorus", "Status(Client): Keine IPv6-Adresse gefunden!");
            Forget();
            Fail(OutcomeKind::NoIpv6Address,
                 line + AddressColumns(label, lastIp_, onlineIp_) + reason, reason);
        } else if (refusedBefore) {
            line += AddressColumns(label, lastIp_, onlineIp_);
            Withhold(OutcomeKind::RefusedBefore, kRefusedText + ipv6Note);
        } else if (!ipv4Changed && !ipv6Changed && !configurationChanged) {
            out_.kind = OutcomeKind::Unchanged;
            line += AddressColumns(label, lastIp_, onlineIp_) + "Status(Client): nochg" + ipv6Note;
            out_.statusText = ClockTime() + " | Status(Client): nochg " + onlineIp_ + ipv6Note;
            out_.tooltip = "Status(Client): nochg " + onlineIp_ + ipv6Note;
        } else {
            // The "Force-Update!" head only when neither last address is known (a
            // first or forced run); a run that knows its last IPv6 address alone
            // shows the empty IPv4 column instead.
            const bool firstOrForced = lastIp_.empty() && (!needs.ipv6 || lastIp6_.empty());
            line += firstOrForced ? StatusAddressHead(label, lastIp_, onlineIp_)
                                  : AddressColumns(label, lastIp_, onlineIp_);
            Send(needs, haveIpv4, ipv6Note, published);
        }
    }

    // The machine's addresses, found now or by the list's first name; true
    // when there is an IPv4 address.
    bool FindAddresses(const AddressNeeds& needs) {
        if (in_.found) {
            onlineIp_ = in_.found->ipv4;
            if (needs.ipv6) onlineIp6_ = in_.found->ipv6;
            out_.found = *in_.found;
            return in_.found->haveIpv4;
        }
        if (needs.ipv6) onlineIp6_ = DetectMachineIpv6();
        // Without an IPv6 address an IPv6-only run fails anyway: the IP-echo
        // services need not be asked.
        const bool askEcho = needs.ipv4Required || !onlineIp6_.empty();
        const bool haveIpv4 = askEcho && DetectOnlineIp(in_.ipServices, in_.userAgent, onlineIp_);
        if (!haveIpv4 && !needs.ipv4Required) {
            // No stale address of an earlier run in the line, nor in the request.
            onlineIp_.clear();
        }
        out_.found = {.haveIpv4 = haveIpv4, .ipv4 = onlineIp_, .ipv6 = onlineIp6_};
        return haveIpv4;
    }

    // The run found no address: the last ones are forgotten, so that the
    // next run that finds one sends it.
    void Forget() {
        lastIp_.clear();
        lastIp6_.clear();
        out_.forgetAddresses = true;
    }

    void Send(const AddressNeeds& needs, bool haveIpv4, const std::string& ipv6Note,
              const std::string& published) {
        std::string& line = out_.line;
        const std::string url = BuildUpdateUrl(in_.config, onlineIp_, onlineIp6_);
        const ApiProvider* api = ApiProviderFor(in_.config.updateUrl);
        // Checked by TemplateFault: a dns:// template here is one for this host.
        const std::optional<DnsTemplate> dns =
            IsDnsTemplate(TrimSpaces(in_.config.updateUrl))
                ? ParseDnsTemplate(TrimSpaces(in_.config.updateUrl), in_.config.host).value
                : std::nullopt;
        const std::string provider = api != nullptr ? std::string(api->host)
                                     : dns          ? DnsProvider(*dns)
                                                    : ProviderOf(url);
        const ProviderPreset* preset = PresetForUpdateUrl(url);
        const std::int64_t sentAt = platform::Now();
        // The provider asked for a pause, or allows requests only so often: not
        // even a forced run asks it now.
        const std::int64_t interval = preset != nullptr ? preset->minIntervalSeconds : 0;
        if (const auto until = RequestsHeldUntil(
                ReadReplyMemo(out_.paths, ReplyMemo::Hold),
                interval > 0 ? ReadReplyMemo(out_.paths, ReplyMemo::LastRequest) : std::string(),
                provider, interval, sentAt)) {
            Withhold(OutcomeKind::Held, kHeldText + HourMinuteOrDate(*until, sentAt) + ipv6Note);
            return;
        }
        if (preset != nullptr && preset->minIntervalSeconds > 0) {
            // Whatever comes back: a request without an answer may have arrived.
            out_.requestMemo = TimeMemo(sentAt, provider);
        }
        const std::string agent =
            preset == nullptr
                ? in_.userAgent
                : PresetUserAgent(*preset, in_.userAgent, in_.version, platform::OsVersion());
        UpdateAnswer answer;
        std::optional<std::string> reply;
        ReplyKind kind = ReplyKind::Refused;
        if (api != nullptr) {
            const std::string idsFile = out_.paths.apiIdsPrefix + std::string(api->idsName);
            const ApiRunResult result = api->run({.filled = url,
                                                  .token = in_.config.password,
                                                  .keptIds = ReadApiIds(idsFile),
                                                  .userAgent = agent});
            if (result.verdict != ApiVerdict::NoReply) {
                // The exchange keeps the token out of its message; masked here
                // as well, as the line goes to the log and the tray.
                reply = SafeServerReply(result.message, in_.config.password);
                answer.httpStatus = result.httpStatus;
                answer.retryAfter = result.retryAfter;
                answer.judged = result.message;
                kind = KindOf(result.verdict);
                if (kind == ReplyKind::Accepted) {
                    out_.apiIdsFile = idsFile;
                    out_.apiIds = result.ids;
                }
            }
        } else if (dns) {
            const DnsUpdateResult result =
                SendDnsUpdate({.target = *dns,
                               .host = in_.config.host,
                               .ipv4 = dns->replaceA ? std::optional(onlineIp_) : std::nullopt,
                               .ipv6 = dns->replaceAaaa ? std::optional(onlineIp6_) : std::nullopt,
                               .keyName = in_.config.user,
                               .secret = in_.config.password},
                              kDnsUpdateLimit);
            // No answer is a provider without reply: nothing stored, sent again.
            if (result.answered) {
                reply = result.detail;
                answer.judged = result.detail;
                kind = KindOf(result.verdict);
            }
        } else if (in_.list != nullptr && in_.list->gathering) {
            // Sent with the list's other names, once all are known.
            in_.list->names.push_back(in_.config.host);
            gathered_ = true;
            return;
        } else if (in_.list != nullptr) {
            if (const auto it = in_.list->answers.find(in_.config.host);
                it != in_.list->answers.end()) {
                reply = it->second.reply;
                answer = it->second.answer;
            }
            if (reply) {
                kind = ClassifyProviderReply(url, answer.httpStatus, answer.judged,
                                             in_.config.goodWords, in_.config.badWords);
            }
        } else {
            const std::string credentialUser =
                UserPartHoldsUser(in_.config.updateUrl) ? in_.config.user : std::string();
            reply = SendUpdate(url, agent, in_.config.password, &answer, credentialUser);
            if (reply) {
                kind = ClassifyProviderReply(url, answer.httpStatus, answer.judged,
                                             in_.config.goodWords, in_.config.badWords);
            }
        }
        if (!reply) {
            const std::string reason =
                std::string(
                    QT_TRANSLATE_NOOP("Pelorus", "Status(Server): DynDNS-Server ist Offline!")) +
                ipv6Note;
            Fail(OutcomeKind::ProviderOffline, line + reason, reason);
            return;
        }
        line += "Status(Server): " + *reply + ipv6Note;
        const bool accepted = kind == ReplyKind::Accepted;
        switch (kind) {
            case ReplyKind::Accepted:
                out_.kind = OutcomeKind::Accepted;
                break;
            case ReplyKind::TryLater:
                out_.kind = OutcomeKind::TryLater;
                break;
            case ReplyKind::Refused:
                out_.kind = OutcomeKind::Refused;
                break;
        }
        out_.statusText = ClockTime() + " | Status(Server): " + *reply + ipv6Note;
        out_.tooltip = "Status(Server): " + *reply + ipv6Note;
        if (kind == ReplyKind::TryLater) {
            // Not stored, so the update is sent again once the hold is over.
            const std::int64_t now = platform::Now();
            out_.holdMemo = TimeMemo(now + HoldSeconds(answer, answer.judged, now), provider);
            return;
        }
        // Stored after a refusal too: providers block clients that repeat a
        // refused request.
        if (haveIpv4) out_.storeIpv4 = onlineIp_;
        if (needs.ipv6) out_.storeIpv6 = onlineIp6_;
        out_.holdMemo = "";
        out_.refusalMemo = accepted ? std::string() : RefusalMemo(in_.config, published);
    }

    static ReplyKind KindOf(DnsVerdict verdict) {
        switch (verdict) {
            case DnsVerdict::Accepted:
                return ReplyKind::Accepted;
            case DnsVerdict::TryLater:
                return ReplyKind::TryLater;
            case DnsVerdict::Refused:
                break;
        }
        return ReplyKind::Refused;
    }

    // Whom a hold concerns: the server and port the updates go to.
    static std::string DnsProvider(const DnsTemplate& target) {
        const bool ipv6 = target.server.find(':') != std::string::npos;
        return "dns://" + (ipv6 ? "[" + target.server + "]" : target.server) + ":" +
               std::to_string(target.port);
    }

    static ReplyKind KindOf(ApiVerdict verdict) {
        switch (verdict) {
            case ApiVerdict::Accepted:
                return ReplyKind::Accepted;
            case ApiVerdict::TryLater:
                return ReplyKind::TryLater;
            case ApiVerdict::Refused:
            case ApiVerdict::NoReply:
                break;
        }
        return ReplyKind::Refused;
    }

    // The ids an earlier run kept; "" when there are none.
    static std::string ReadApiIds(const std::string& file) {
        // A few ids of a few records: more is none of ours.
        constexpr std::size_t kMaxIdsFileBytes = 4096;
        return platform::ReadWorkFile(file, kMaxIdsFileBytes).value_or(std::string());
    }

public:
    // The run went as far as its request, which a list sends for it.
    bool Gathered() const { return gathered_; }

private:
    const RunInput& in_;
    RunOutcome out_;
    bool gathered_ = false;
    std::string lastIp_;
    std::string lastIp6_;
    std::string onlineIp_;
    std::string onlineIp6_;
    std::string proofIpv4_;
    std::string proofIpv6_;
};

}  // namespace

std::string StatusLineHead(RunMode mode, const Config& config) {
    const char* head = mode == RunMode::Batch ? "Modus: Batch | cfg: " : "Modus: GUI   | cfg: ";
    return head + PadRight(config.name, 15) + " | Host: " + PadRight(config.host, 20) + " | ";
}

std::string StatusAddressHead(const std::string& label, const std::string& lastIp,
                              const std::string& onlineIp) {
    if (lastIp.empty()) {
        return "Letzte-IP: Force-Update!   | Online-IP: " + PadRight(onlineIp, 15) + " | ";
    }
    return AddressColumns(label, lastIp, onlineIp);
}

RunInput RunInputFor(const Options& options, const Config& config, const RunMemory& memory,
                     bool forced) {
    RunInput input;
    input.config = config;
    // A list of one name is that name, as a single name has always been.
    const std::vector<std::string> names = HostNames(config.host);
    input.config.host.clear();
    for (const std::string& name : names) {
        input.config.host += (input.config.host.empty() ? "" : ", ") + name;
    }
    input.mode = options.runMode;
    input.forced = forced;
    input.nsLookup = options.nsLookupMode;
    input.nsLookupCounter = memory.nsLookupCounter;
    input.logLevel = options.logLevel;
    input.logRetentionDays = options.logRetentionDays;
    input.userAgent = options.userAgent;
    input.version = options.version;
    input.timerMinutes = options.timerMinutes;
    input.appDir = options.appDir;
    input.ipServices = options.ipServices;
    input.earlierOnlineIp = memory.onlineIp;
    return input;
}

LastAddresses ReadLastAddresses(const RunInput& input) {
    if (input.forced) return {};
    const WorkPaths paths = WorkPathsFor(input.appDir, input.config);
    return {ReadLastAddress(paths.lastIp), ReadLastAddress(paths.lastIp6)};
}

RunOutcome RunUpdate(const RunInput& input) { return Run(input).Make(); }

std::vector<ProofJob> ProofJobsOf(const RunOutcome& outcome) {
    std::vector<ProofJob> jobs;
    if (outcome.proof) jobs.push_back(*outcome.proof);
    for (const RunOutcome& host : outcome.hosts) {
        if (host.proof) jobs.push_back(*host.proof);
    }
    return jobs;
}

bool RunFailed(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::BadTemplate:
        case OutcomeKind::NoAddress:
        case OutcomeKind::NoIpv6Address:
        case OutcomeKind::ProviderOffline:
            return true;
        case OutcomeKind::FormIncomplete:
        case OutcomeKind::RefusedBefore:
        case OutcomeKind::Held:
        case OutcomeKind::Unchanged:
        case OutcomeKind::Accepted:
        case OutcomeKind::TryLater:
        case OutcomeKind::Refused:
            return false;
    }
    return false;
}

std::optional<std::string> BatchNote(const RunOutcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::FormIncomplete:
            return outcome.statusText;
        // What the window shows with its error picture, cron mails.
        case OutcomeKind::TryLater:
        case OutcomeKind::Refused:
            return outcome.line;
        case OutcomeKind::BadTemplate:
        case OutcomeKind::NoAddress:
        case OutcomeKind::NoIpv6Address:
        case OutcomeKind::RefusedBefore:
        case OutcomeKind::Held:
        case OutcomeKind::Unchanged:
        case OutcomeKind::ProviderOffline:
        case OutcomeKind::Accepted:
            return std::nullopt;
    }
    return std::nullopt;
}

bool RecordLogged(OutcomeKind kind, const std::string& logLevel) {
    // An incomplete form makes no line to log.
    if (kind == OutcomeKind::FormIncomplete) return false;
    return !(kind == OutcomeKind::Unchanged && logLevel == "1");
}

bool RecordOutcome(const RunInput& input, const RunOutcome& outcome,
                   const std::atomic<bool>* cancelled) {
    const auto go = [cancelled] { return cancelled == nullptr || !cancelled->load(); };
    const WorkPaths& paths = outcome.paths;
    if (outcome.forgetAddresses && go()) {
        DeleteLastAddress(paths.lastIp);
        DeleteLastAddress(paths.lastIp6);
    }
    if (outcome.storeIpv4 && go()) StoreLastAddress(paths.lastIp, *outcome.storeIpv4);
    if (outcome.storeIpv6 && go()) StoreLastAddress(paths.lastIp6, *outcome.storeIpv6);
    for (const auto& [memo, which] : {std::pair{&outcome.holdMemo, ReplyMemo::Hold},
                                      std::pair{&outcome.refusalMemo, ReplyMemo::Refusal},
                                      std::pair{&outcome.requestMemo, ReplyMemo::LastRequest}}) {
        if (!memo->has_value() || !go()) continue;
        if ((*memo)->empty()) {
            ClearReplyMemo(paths, which);
        } else {
            StoreReplyMemo(paths, which, **memo);
        }
    }
    if (outcome.apiIds && !outcome.apiIdsFile.empty() && go()) {
        if (outcome.apiIds->empty()) {
            DeleteLastAddress(outcome.apiIdsFile);
        } else {
            platform::WriteWorkFile(outcome.apiIdsFile, *outcome.apiIds);
        }
    }
    // A new proof starts from this reply; one asked once more keeps its memo.
    if (outcome.proof && !outcome.proof->continued && go()) {
        platform::WriteWorkFile(outcome.proof->memoFile, ProofMemoText(outcome.proof->memo));
    }
    const bool written = !RecordLogged(outcome.kind, input.logLevel) || !go() ||
                         AppendLogLine(paths.logFile, outcome.line);
    if (go()) PruneConfigLogs(input.logRetentionDays, paths, input.config.name);
    return written;
}

namespace {

RecordedRun RunAndRecordOne(RunInput input, const std::atomic<bool>* cancelled,
                            std::mutex* writing) {
    input.last = ReadLastAddresses(input);
    RecordedRun run{.outcome = RunUpdate(input), .logged = true, .hostsLogged = {}};
    std::unique_lock<std::mutex> lock;
    if (writing != nullptr) lock = std::unique_lock(*writing);
    run.logged = RecordOutcome(input, run.outcome, cancelled);
    return run;
}

constexpr const char* kHostsCurrent = QT_TRANSLATE_NOOP("Pelorus", "%1 Hosts aktuell");

// How badly a name's run went, for the one a list's run is shown by: a run
// that could not be made, then one the provider put off or refused, then an
// update, then nothing to do.
int Severity(OutcomeKind kind) {
    if (RunFailed(kind)) return 3;
    if (RunWentWrong(kind)) return 2;
    return kind == OutcomeKind::Accepted ? 1 : 0;
}

// A name's state as the tooltip's and the status bar's line tell it.
std::string HostState(const RunOutcome& outcome) {
    return outcome.host + " | " + outcome.tooltip.value_or(outcome.statusText);
}

// The run of a whole list, told by its worst name's run.
RunOutcome ListOutcome(std::vector<RunOutcome> hosts) {
    const RunOutcome& first = hosts.front();
    const RunOutcome* worst = &first;
    for (const RunOutcome& host : hosts) {
        if (Severity(host.kind) > Severity(worst->kind)) worst = &host;
    }
    RunOutcome whole;
    whole.kind = worst->kind;
    whole.line = worst->line;
    whole.paths = first.paths;
    whole.onlineIp = first.onlineIp;
    whole.nextRunTime = first.nextRunTime;
    whole.nsLookupCounter = first.nsLookupCounter;
    whole.found = first.found;
    std::string tooltip;
    for (const RunOutcome& host : hosts) {
        whole.host += (whole.host.empty() ? "" : ", ") + host.host;
        tooltip += (tooltip.empty() ? "" : "\n") + HostState(host);
    }
    whole.tooltip = tooltip;
    whole.statusText =
        ClockTime() + " | " +
        (RunWentWrong(worst->kind) ? HostState(*worst)
                                   : FillText(kHostsCurrent, {std::to_string(hosts.size())}));
    whole.hosts = std::move(hosts);
    return whole;
}

}  // namespace

namespace {

// Stands for the list in the template until the names, each encoded, are put
// in with the commas between them left as they are.
constexpr std::string_view kListMark = "~pelorus-host-list~";
// Dyn's and spDYN's most names in one request.
constexpr std::size_t kMostListNames = 20;

// The request for the gathered names of `list`, a request for each twenty,
// and each name's part of its answer: its own line where the reply has one per
// name, else the whole reply. A name a reply has no line for counts as not
// answered, so that its update goes out again.
void SendList(const RunInput& input, const FoundAddresses& found, ListExchange& list) {
    const Config& config = input.config;
    const std::string credentialUser =
        UserPartHoldsUser(config.updateUrl) ? config.user : std::string();
    for (std::size_t start = 0; start < list.names.size(); start += kMostListNames) {
        const std::size_t end = std::min(list.names.size(), start + kMostListNames);
        Config marked = config;
        marked.host = kListMark;
        std::string onlineIp = found.ipv4;
        std::string url = BuildUpdateUrl(marked, onlineIp, found.ipv6);
        std::string names;
        for (std::size_t i = start; i < end; ++i) {
            names += (names.empty() ? "" : ",") + PercentEncode(list.names[i]);
        }
        url = ReplaceAll(std::move(url), kListMark, names);
        const ProviderPreset* preset = PresetForUpdateUrl(url);
        const std::string agent =
            preset == nullptr
                ? input.userAgent
                : PresetUserAgent(*preset, input.userAgent, input.version, platform::OsVersion());
        UpdateAnswer answer;
        const std::optional<std::string> reply =
            SendUpdate(url, agent, config.password, &answer, credentialUser);
        // An error status speaks for all names, whatever its page says.
        std::vector<std::string> lines;
        if (reply && answer.httpStatus < 400) {
            std::size_t from = 0;
            while (from <= answer.judged.size()) {
                std::size_t to = answer.judged.find('\n', from);
                if (to == std::string::npos) to = answer.judged.size();
                std::string line = TrimSpaces(answer.judged.substr(from, to - from));
                if (!line.empty()) lines.push_back(std::move(line));
                from = to + 1;
            }
        }
        for (std::size_t i = start; i < end; ++i) {
            ListExchange::Answer& part = list.answers[list.names[i]];
            part.reply = reply;
            part.answer = answer;
            if (!reply || lines.size() < 2) continue;
            if (i - start < lines.size()) {
                part.answer.judged = lines[i - start];
                part.reply = SafeServerReply(part.answer.judged, config.password, credentialUser,
                                             BasicAuthPair(url));
            } else {
                part.reply.reset();
            }
        }
    }
}

// A list's provider that takes several names in one request.
bool TakesList(const std::string& urlTemplate) {
    if (ApiProviderFor(TrimSpaces(urlTemplate)) != nullptr) return false;
    const ProviderPreset* preset = PresetForUpdateUrl(urlTemplate);
    return preset != nullptr && preset->takesList;
}

}  // namespace

RecordedRun RunAndRecord(RunInput input, const std::atomic<bool>* cancelled, std::mutex* writing) {
    const std::vector<std::string> names = HostNames(input.config.host);
    if (names.size() < 2) return RunAndRecordOne(std::move(input), cancelled, writing);
    const auto stopped = [cancelled] { return cancelled != nullptr && cancelled->load(); };
    // Each name is an update of its own, with its own files; the machine's
    // addresses are the same for all. Where the provider takes a list, the
    // names that come to be sent go in one request, and are run again with
    // their part of its answer.
    ListExchange list;
    const bool oneRequest = TakesList(input.config.updateUrl);
    std::optional<FoundAddresses> found;
    std::vector<RunInput> inputs;
    std::vector<RunOutcome> hosts;
    std::vector<bool> gathered;
    for (const std::string& name : names) {
        RunInput one = input;
        one.config.host = name;
        one.found = found;
        one.last = ReadLastAddresses(one);
        if (oneRequest) one.list = &list;
        Run running(one);
        RunOutcome outcome = running.Make();
        // What a field or the template lacks, it lacks for every name.
        if (outcome.kind == OutcomeKind::FormIncomplete && !running.Gathered()) {
            RecordedRun refused{.outcome = outcome, .logged = true, .hostsLogged = {}};
            refused.logged = RecordOutcome(one, refused.outcome, cancelled);
            return refused;
        }
        if (!found) found = outcome.found;
        gathered.push_back(running.Gathered());
        hosts.push_back(std::move(outcome));
        inputs.push_back(std::move(one));
        if (stopped()) break;
    }
    if (!list.names.empty() && !stopped()) {
        // A single name to send goes out as a single name always has.
        if (list.names.size() > 1) SendList(input, *found, list);
        list.gathering = false;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (!gathered[i]) continue;
            if (list.names.size() == 1) inputs[i].list = nullptr;
            hosts[i] = Run(inputs[i]).Make();
        }
    }
    RecordedRun run;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        std::unique_lock<std::mutex> lock;
        if (writing != nullptr) lock = std::unique_lock(*writing);
        const bool logged = RecordOutcome(inputs[i], hosts[i], cancelled);
        run.hostsLogged.push_back(logged);
        run.logged = run.logged && logged;
    }
    run.outcome = ListOutcome(std::move(hosts));
    return run;
}

}  // namespace pelorus
