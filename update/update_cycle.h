#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/config.h"
#include "core/work_files.h"
#include "update/dns_check.h"

namespace pelorus {

/// The addresses the last accepted update published, as stored.
struct LastAddresses {
    std::string ipv4;
    std::string ipv6;
};

/// The machine's addresses as a run found them, which the other names of a
/// list take instead of asking again.
struct FoundAddresses {
    bool haveIpv4 = false;
    std::string ipv4;
    std::string ipv6;
};

/// One request for several names of a list, where the provider takes one
/// (update_cycle.cpp).
struct ListExchange;

/// Everything one update run goes by, as it stood when the run was asked for.
struct RunInput {
    Config config;
    RunMode mode = RunMode::Gui;
    bool forced = false;  // the last addresses are forgotten first
    bool nsLookup = false;
    int nsLookupCounter = 0;
    std::string logLevel;
    std::string logRetentionDays;
    std::string userAgent;
    std::string version;  // the program's, for providers that want it in the user agent
    int timerMinutes = 0;
    std::string appDir;
    std::vector<std::string> ipServices;
    LastAddresses last;  // what the files held; a forced run takes none
    /// The IPv4 address a run before found: the line shows it until this
    /// run finds one.
    std::string earlierOnlineIp;
    /// Set for the second and later names of a list: the addresses the first found.
    std::optional<FoundAddresses> found;
    /// Set for a name of a list whose provider takes several in one request:
    /// the run's request goes into it, and its answer comes from it.
    ListExchange* list = nullptr;
};

/// What came of a run, as each mode tells it: the tray picture, the desktop
/// notice, batch mode's exit status and whether a record is logged all follow
/// from it.
enum class OutcomeKind {
    FormIncomplete,   // a field the run needs is empty: nothing sent, no record
    BadTemplate,      // no update URL, or neither an http(s) one nor an API's: nothing sent
    NoAddress,        // no online IPv4 address (no internet connection)
    NoIpv6Address,    // the template publishes IPv6 and the machine has none
    RefusedBefore,    // not sent: the provider refused these addresses and this configuration
    Held,             // not sent: the provider asked for a pause, or allows requests only so often
    Unchanged,        // the addresses are the ones published last: nothing sent
    ProviderOffline,  // the request got no reply
    Accepted,         // the provider took the update
    TryLater,         // the provider asked to be asked again later
    Refused,          // the provider refused the update
};

/// Whether a run of `kind` left the host not updated for a reason the user
/// is shown (the error picture, a failure notice): every kind but an
/// incomplete form, an unchanged address and an accepted update.
constexpr bool RunWentWrong(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::FormIncomplete:
        case OutcomeKind::Unchanged:
        case OutcomeKind::Accepted:
            return false;
        case OutcomeKind::BadTemplate:
        case OutcomeKind::NoAddress:
        case OutcomeKind::NoIpv6Address:
        case OutcomeKind::RefusedBefore:
        case OutcomeKind::Held:
        case OutcomeKind::ProviderOffline:
        case OutcomeKind::TryLater:
        case OutcomeKind::Refused:
            return true;
    }
    return false;
}

/// A run that could not be made (no address, provider offline, bad template):
/// it ends a batch run with its line on stderr.
bool RunFailed(OutcomeKind kind);
/// Whether the run's record goes to the log: every run that made a line, but an
/// unchanged address at log level 1.
bool RecordLogged(OutcomeKind kind, const std::string& logLevel);

/// What a run found and decided: what to show, tell, log and store. A run
/// changes nothing itself but the provider's record; the caller applies it.
struct RunOutcome {
    OutcomeKind kind = OutcomeKind::FormIncomplete;
    /// The status line, head to reply: the record a log takes.
    std::string line;

    std::string statusText;              // the status bar's text
    std::optional<std::string> tooltip;  // the status part of the tray tooltip

    /// The working files of the run's configuration, and what goes into them:
    /// the last addresses are deleted first when `forgetAddresses` is set.
    WorkPaths paths;
    bool forgetAddresses = false;
    std::optional<std::string> storeIpv4;
    std::optional<std::string> storeIpv6;
    std::optional<std::string> holdMemo;     // "" deletes it
    std::optional<std::string> refusalMemo;  // "" deletes it
    /// The time of this run's request, for providers that allow one only
    /// every so often.
    std::optional<std::string> requestMemo;
    /// The file of the ids an API provider's exchange keeps, and its new
    /// text ("" deletes it).
    std::string apiIdsFile;
    std::optional<std::string> apiIds;

    // What the next run and the tray go by.
    std::string onlineIp;
    std::string nextRunTime;
    int nsLookupCounter = 0;
    FoundAddresses found;  // what the run found, for the list's next name

    /// The proof this run asks for (dns_check.h), made by the caller: the
    /// mode decides how long it may take.
    std::optional<ProofJob> proof;

    /// The host name the run was for.
    std::string host;
    /// A list of several names: each name's own run, in the list's order,
    /// already recorded. The fields above then tell of the whole run: its
    /// worst outcome, the status bar's and the tooltip's texts; it stores
    /// nothing itself. Empty for a single name.
    std::vector<RunOutcome> hosts;
};

/// The proofs a run asks for: its own, or those of a list's names in order.
std::vector<ProofJob> ProofJobsOf(const RunOutcome& outcome);

/// Batch mode's line on stderr besides a failure: why an incomplete form sent
/// nothing, or the record of an update the provider refused or put off.
std::optional<std::string> BatchNote(const RunOutcome& outcome);

/// The run's input: its configuration, the options and what the runs before
/// left. The last addresses are left to ReadLastAddresses, as a run waiting
/// its turn must see what the run before it stored.
RunInput RunInputFor(const Options& options, const Config& config, const RunMemory& memory,
                     bool forced);
/// What the last-address files of the input's host name hold; nothing for a
/// forced run.
LastAddresses ReadLastAddresses(const RunInput& input);

/// One update run of one host name: finds the addresses, asks the provider
/// when they changed (or when forced) and says what came of it. Reads working
/// files but writes none. A list of names is RunAndRecord's.
RunOutcome RunUpdate(const RunInput& input);

/// Writes what `outcome` stores: the last addresses, the memos and, when
/// RecordLogged says so, the record. False when the record could not be written.
/// Prunes the logs as "-del" asks. Once `cancelled` reads true, nothing more is
/// written (the user has quit), and the record counts as written.
bool RecordOutcome(const RunInput& input, const RunOutcome& outcome,
                   const std::atomic<bool>* cancelled = nullptr);

/// A run made and recorded.
struct RecordedRun {
    RunOutcome outcome;
    bool logged = true;  // RecordOutcome's answer
    /// For a list of several names: RecordOutcome's answer for each, in the
    /// order of `outcome.hosts`.
    std::vector<bool> hostsLogged;
};
/// The whole of one run, as every mode makes it, for each name of the HOST
/// list in turn (the addresses are found once): reads the last addresses as
/// the files hold them now (a run that waited its turn sees what the one before
/// stored), runs, and records the outcome. `writing`, when given, is held while
/// the files are written, so that whoever stops the run can wait for a write
/// begun before; `cancelled` as for RecordOutcome.
RecordedRun RunAndRecord(RunInput input, const std::atomic<bool>* cancelled = nullptr,
                         std::mutex* writing = nullptr);

/// The longest a provider's request to wait holds requests back.
inline constexpr std::int64_t kLongestHoldSeconds = 24 * 60 * 60;

/// Until when requests to `provider` wait, by the memos a run reads back:
/// the end of the provider's hold (`holdMemo`, as the hold memo stores it),
/// or the end of its shortest interval `minIntervalSeconds` (0: none) after
/// the last request (`lastRequestMemo`). Nothing when that time is not ahead
/// of `now`. Never later than `now` + kLongestHoldSeconds: a hold memo
/// further ahead, or a last request after `now`, is ignored.
std::optional<std::int64_t> RequestsHeldUntil(const std::string& holdMemo,
                                              const std::string& lastRequestMemo,
                                              const std::string& provider,
                                              std::int64_t minIntervalSeconds, std::int64_t now);

/// Pieces 1 to 5 of the status line: mode, configuration and host columns.
std::string StatusLineHead(RunMode mode, const Config& config);
/// The address columns before an update request: the "Force-Update!" form
/// when `lastIp` is empty, else `label` with it. Always 58 characters.
std::string StatusAddressHead(const std::string& label, const std::string& lastIp,
                              const std::string& onlineIp);

}  // namespace pelorus
