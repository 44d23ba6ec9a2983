#include "update/update_cycle.h"

#include <cstdint>
#include <optional>

#include "core/frontend.h"
#include "core/status.h"
#include "core/text.h"
#include "core/work_files.h"
#include "platform/platform.h"
#include "update/ip_detection.h"
#include "update/ipv6_address.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

constexpr const char* kRefusal = "So so, einfach mal so rumdrücken gel *mhm* ;)";
constexpr const char* kLookupLabel = "NS-Lookup: ";
constexpr const char* kFileLabel = "Letzte-IP: ";
constexpr const char* kHeldText = "Status(Client): Anbieter bittet zu warten bis ";
constexpr const char* kRefusedText =
    "Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert!";

// Every run names both addresses in the same columns, whatever its outcome.
std::string AddressColumns(const AppState& state, const std::string& label) {
    return label + PadRight(state.lastIp, 15) + " | Online-IP: " + PadRight(state.onlineIp, 15) +
           " | ";
}

// A failed run: the tray tooltip names the host and the reason (GUI), then
// the common failure path, which ends a batch run.
void FailRun(AppState& state, const std::string& line, const std::string& reason) {
    if (state.runMode == RunMode::Gui) Ui(state).SetTrayTooltip(reason);
    ReportFailure(state, line);
}

// What is wrong with the template before anything is sent, or nothing. Checked
// before the network, so that a mistake shows even offline.
std::optional<std::string> TemplateFault(const std::string& urlTemplate) {
    const std::string trimmed = TrimSpaces(urlTemplate);
    if (trimmed.empty()) return "Status(Client): Keine Update-URL (UURL) eingetragen!";
    if (!StartsWith(AsciiLower(trimmed), "http://") && !StartsWith(AsciiLower(trimmed), "https://"))
        return "Status(Client): Update-URL (UURL) beginnt nicht mit http:// oder https://!";
    return std::nullopt;
}

// Fields a run cannot do without. A template without the user-name
// placeholder (a provider that takes a token alone) needs no user name.
bool FieldsMissing(const AppState& state) {
    const bool needsUser = state.updateUrlTemplate.find("<U>") != std::string::npos;
    return state.configName.empty() || state.password.empty() ||
           (needsUser && state.userName.empty());
}

bool ShouldLog(const AppState& state, const std::string& line) {
    return !(state.logLevel == "1" && line.find("Status(Client): nochg") != std::string::npos);
}

void ReadFormFields(AppState& state) {
    const Frontend& ui = Ui(state);
    state.configName = ui.FieldText(FormField::Name);
    state.hostName = ui.FieldText(FormField::HostName);
    state.userName = ui.FieldText(FormField::UserName);
    state.password = ui.FieldText(FormField::Password);
    state.updateUrlTemplate = ui.FieldText(FormField::UpdateUrl);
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
    AddressNeeds needs;
    needs.ipv6 = urlTemplate.find(kIpv6Placeholder) != std::string::npos;
    needs.ipv4Required = !needs.ipv6 || urlTemplate.find("<I>") != std::string::npos;
    return needs;
}

// What the provider judged when it refused: the text a refusal is known by,
// kept only as a slow digest since it holds the password.
std::string ConfigurationSecret(const AppState& state) {
    std::string joined;
    for (const std::string* part :
         {&state.hostName, &state.updateUrlTemplate, &state.userName, &state.password}) {
        joined += std::to_string(part->size()) + ":" + *part + ";";
    }
    return joined;
}

// The refusal memo: the addresses sent, then the salt and digest of the
// configuration they were sent with, one a line.
struct Refusal {
    std::string addresses;
    std::string salt;
    std::string digest;
};

std::optional<Refusal> ReadRefusal(AppState& state) {
    const std::string memo = ReadReplyMemo(state, ReplyMemo::Refusal);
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

bool RefusedThisConfiguration(const Refusal& refusal, const AppState& state) {
    std::string salt = refusal.salt;
    return platform::SecretFingerprint(ConfigurationSecret(state), salt) == refusal.digest;
}

void StoreRefusal(AppState& state, const std::string& addresses) {
    std::string salt;
    const std::string digest = platform::SecretFingerprint(ConfigurationSecret(state), salt);
    if (digest.empty()) {
        ClearReplyMemo(state, ReplyMemo::Refusal);
        return;
    }
    StoreReplyMemo(state, ReplyMemo::Refusal, addresses + "\n" + salt + "\n" + digest + "\n");
}

// The hold memo: the time it ends (seconds since the epoch), then the provider.
// The end of the hold when one for `provider` is still running.
std::optional<std::int64_t> RunningHold(AppState& state, const std::string& provider,
                                        std::int64_t now) {
    const std::string memo = ReadReplyMemo(state, ReplyMemo::Hold);
    const std::size_t end = memo.find('\n');
    if (end == std::string::npos || end == 0 || end > 18) return std::nullopt;
    if (memo.find_first_not_of("0123456789") != end) return std::nullopt;
    if (memo.substr(end + 1) != provider + "\n") return std::nullopt;
    const std::int64_t until = std::stoll(memo.substr(0, end));
    if (until <= now) return std::nullopt;
    return until;
}

// A run that sends nothing because of what the provider said earlier.
void ReportWithheld(AppState& state, std::string& line, const std::string& text) {
    line += text;
    SetStatus(state, ClockTime() + " | " + text);
    if (state.runMode == RunMode::Gui) {
        Ui(state).SetTrayTooltip(text);
        Ui(state).ShowTrayPicture(TrayPicture::Error);
    }
    // Nothing on stderr: the reply that started it said so once, and cron
    // would mail it on every run.
}

// The part of a run after the field check: addresses, request, report, log.
void ReportAddresses(AppState& state, bool forced) {
    const bool gui = state.runMode == RunMode::Gui;
    const AddressNeeds needs = NeedsOf(state.updateUrlTemplate);
    std::string line = StatusLineHead(state);

    std::string label = kFileLabel;
    // A refused run also counts, so the counter can pass 3 without a lookup;
    // taking any count from 3 on keeps lookups from stopping for good.
    if (state.nsLookupMode && (state.nsLookupCounter == 0 || state.nsLookupCounter >= 3)) {
        state.lastIp = LookupHostAddress(state.hostName);
        if (needs.ipv6) state.lastIp6 = LookupHostAddress6(state.hostName);
        label = kLookupLabel;
        state.nsLookupCounter = 0;
    } else {
        ReadLastIp(state);
        if (needs.ipv6) ReadLastIp6(state);
    }

    state.nextRunTime = ClockTime(state.timerMinutes);

    if (needs.ipv6) state.onlineIp6 = DetectMachineIpv6();
    // Without an IPv6 address an IPv6-only run fails anyway: the IP-echo
    // services need not be asked.
    const bool askEcho = needs.ipv4Required || !state.onlineIp6.empty();
    const bool haveIpv4 = askEcho && DetectOnlineIp(state);
    if (!haveIpv4 && !needs.ipv4Required) {
        // No stale address of an earlier run in the line, nor in the request.
        state.onlineIp.clear();
    }
    const std::string ipv6Note = needs.ipv6 ? " | IPv6: " + state.onlineIp6 : std::string();

    // Without IPv4 the decision rests on the IPv6 address alone, and the last
    // IPv4 address stays as it was.
    const bool ipv4Changed = haveIpv4 && TrimSpaces(state.onlineIp) != TrimSpaces(state.lastIp);
    const bool ipv6Changed = needs.ipv6 && TrimSpaces(state.onlineIp6) != TrimSpaces(state.lastIp6);
    const bool haveAddresses =
        (haveIpv4 || !needs.ipv4Required) && (!needs.ipv6 || !state.onlineIp6.empty());
    const std::string published = state.onlineIp + (needs.ipv6 ? " " + state.onlineIp6 : "");

    // A refused request is not repeated for the same addresses and the same
    // configuration; a changed configuration is sent even to an unchanged
    // address, as the refusal has kept that address as the last one.
    bool refusedBefore = false;
    bool configurationChanged = false;
    if (haveAddresses) {
        if (const std::optional<Refusal> refusal = ReadRefusal(state)) {
            configurationChanged = !RefusedThisConfiguration(*refusal, state);
            refusedBefore = !configurationChanged && !forced && refusal->addresses == published;
        }
    }

    if (!haveIpv4 && needs.ipv4Required) {
        ClearLastIp(state);
        const std::string reason = "Status(Client): Keine Internetverbindung!";
        line += AddressColumns(state, label) + reason;
        FailRun(state, line, reason);
    } else if (needs.ipv6 && state.onlineIp6.empty()) {
        ClearLastIp(state);
        const std::string reason = "Status(Client): Keine IPv6-Adresse gefunden!";
        line += AddressColumns(state, label) + reason;
        FailRun(state, line, reason);
    } else if (refusedBefore) {
        line += AddressColumns(state, label);
        ReportWithheld(state, line, kRefusedText + ipv6Note);
    } else if (!ipv4Changed && !ipv6Changed && !configurationChanged) {
        line += AddressColumns(state, label) + "Status(Client): nochg" + ipv6Note;
        SetStatus(state, ClockTime() + " | Status(Client): nochg " + state.onlineIp + ipv6Note);
        if (gui) {
            Ui(state).SetTrayTooltip("Status(Client): nochg " + state.onlineIp + ipv6Note);
        }
    } else {
        // The "Force-Update!" head only when neither last address is known (a
        // first or forced run); a run that knows its last IPv6 address alone
        // shows the empty IPv4 column instead.
        const bool firstOrForced = state.lastIp.empty() && (!needs.ipv6 || state.lastIp6.empty());
        line += firstOrForced ? StatusAddressHead(state, label) : AddressColumns(state, label);
        BuildUpdateUrl(state);
        const std::string provider = ProviderOf(state.updateUrl);
        UpdateAnswer answer;
        if (const auto until = RunningHold(state, provider, platform::Now())) {
            // The provider asked for a pause: not even a forced run asks it now.
            ReportWithheld(state, line, kHeldText + HourMinute(*until) + ipv6Note);
        } else if (SendUpdate(state, &answer)) {
            line += "Status(Server): " + state.serverReply + ipv6Note;
            const ReplyKind kind = ClassifyReply(answer.httpStatus, state.serverReply);
            const bool accepted = kind == ReplyKind::Accepted;
            if (gui) {
                SetStatus(state,
                          ClockTime() + " | Status(Server): " + state.serverReply + ipv6Note);
                Ui(state).SetTrayTooltip("Status(Server): " + state.serverReply + ipv6Note);
                Ui(state).ShowTrayPicture(accepted ? TrayPicture::Normal : TrayPicture::Error);
            } else if (!accepted) {
                // What the window shows with its error picture, cron mails.
                TellBatchUser(state, line);
            }
            if (kind == ReplyKind::TryLater) {
                // Not stored, so the update is sent again once the hold is over.
                const std::int64_t now = platform::Now();
                StoreReplyMemo(state, ReplyMemo::Hold,
                               std::to_string(now + HoldSeconds(answer, state.serverReply, now)) +
                                   "\n" + provider + "\n");
            } else {
                // Stored after a refusal too: providers block clients that
                // repeat a refused request.
                if (haveIpv4) StoreLastIp(state);
                if (needs.ipv6) StoreLastIp6(state);
                ClearReplyMemo(state, ReplyMemo::Hold);
                if (accepted) {
                    ClearReplyMemo(state, ReplyMemo::Refusal);
                } else {
                    StoreRefusal(state, published);
                }
            }
        } else {
            const std::string reason = "Status(Server): DynDNS-Server ist Offline!" + ipv6Note;
            line += reason;
            FailRun(state, line, reason);
        }
    }

    if (ShouldLog(state, line)) {
        LogOrTell(state, line);
    }
}

void RunCycle(AppState& state, bool forced) {
    // In GUI mode the paths follow the form as this run reads it: computed
    // before, a run that takes its last address from a name lookup would log
    // under the previously loaded name.
    if (state.runMode == RunMode::Gui) {
        ReadFormFields(state);
    }
    ComputeWorkPaths(state);

    if (FieldsMissing(state)) {
        SetStatus(state, kRefusal);
        TellBatchUser(state, kRefusal);
    } else if (const auto fault = TemplateFault(state.updateUrlTemplate)) {
        // No address is known yet: the columns stay empty but keep their place.
        state.lastIp.clear();
        state.onlineIp.clear();
        const std::string line = StatusLineHead(state) + AddressColumns(state, kFileLabel) + *fault;
        FailRun(state, line, *fault);
        LogOrTell(state, line);  // GUI mode: a batch run has ended in FailRun
    } else {
        ReportAddresses(state, forced);
    }

    PruneConfigLogs(state);
    if (state.nsLookupMode) {
        ++state.nsLookupCounter;
    }
}

}  // namespace

std::string StatusLineHead(const AppState& state) {
    const char* mode =
        state.runMode == RunMode::Batch ? "Modus: Batch | cfg: " : "Modus: GUI   | cfg: ";
    return mode + PadRight(state.configName, 15) + " | Host: " + PadRight(state.hostName, 20) +
           " | ";
}

std::string StatusAddressHead(const AppState& state, const std::string& label) {
    if (state.lastIp.empty()) {
        return "Letzte-IP: Force-Update!   | Online-IP: " + PadRight(state.onlineIp, 15) + " | ";
    }
    return AddressColumns(state, label);
}

void RunUpdateCycle(AppState& state) { RunCycle(state, false); }

void ForceUpdate(AppState& state) {
    ClearLastIp(state);
    RunCycle(state, true);
}

void ApplyTimerState(AppState& state) {
    Frontend& ui = Ui(state);
    if (ui.TimerToggleDown()) {
        state.timerEnabled = 1;
        ui.StartUpdateTimer(state.timerMinutes * 60000);
        if (state.hooks.queueRun) {
            state.hooks.queueRun(state);
        } else {
            RunUpdateCycle(state);
        }
    } else {
        state.timerEnabled = 0;
        ui.StopUpdateTimer();
    }
}

void ToggleTimer(AppState& state) {
    Frontend& ui = Ui(state);
    ui.SetTimerToggle(!ui.TimerToggleDown());
    ApplyTimerState(state);
}

}  // namespace pelorus
