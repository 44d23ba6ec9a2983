#pragma once

// The proof that follows a run: which runs are followed by one, what it
// stores beside the last-IP file, what it logs, and the thread that makes it
// in the background for the GUI and watch mode. The asking itself is
// dns_proof.h's. A proof only reports: nothing it finds starts an update.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "update/dns_proof.h"

namespace pelorus {

/// Where a name's proof stands.
enum class ProofState { Pending, Confirmed, NotConfirmed, NotCheckable };

/// What the proof of one name keeps between runs and processes, in the file
/// `<last-IP file stem>_dns` (WorkPaths::proofMemo): the addresses sent, when
/// the provider replied, how far the proof got, and whether the notice of a
/// failed proof was shown.
struct ProofMemo {
    std::string ipv4;            // as sent, "" when none was
    std::string ipv6;            // as sent, "" when none was
    std::int64_t replyTime = 0;  // the provider's reply, seconds since the epoch
    ProofState state = ProofState::Pending;
    bool noticeShown = false;
};

/// The memo's file text, and back; nothing for a text that is not one.
std::string ProofMemoText(const ProofMemo& memo);
std::optional<ProofMemo> ParseProofMemo(const std::string& text);
/// The memo in `file`, when it is there and one.
std::optional<ProofMemo> ReadProofMemo(const std::string& file);

/// How long a proof keeps asking after the provider's reply.
inline constexpr std::chrono::minutes kProofTotal{15};
/// How long a batch run asks before it writes what it has.
inline constexpr std::chrono::seconds kBatchProofWait{3};

/// A proof a run asks for: set on the outcome of an accepted update (a new
/// proof), and of an unchanged run whose memo holds a proof of the same
/// addresses that is pending or not confirmed (asked once more).
struct ProofJob {
    ProofTarget target;      // the host name and the addresses sent
    ProofMemo memo;          // as the run stores it
    bool continued = false;  // a proof an earlier run began
    std::string memoFile;    // WorkPaths::proofMemo
    std::string logFile;     // the configuration's log
    std::string recordHead;  // the record's columns before "Status(DNS): "
    std::string ipv6Note;    // " | IPv6: ADDR" after the status, as the run's line has it
    std::string logRetentionDays;
    /// When the provider replied, for a proof this process began (the memo
    /// keeps whole seconds only); the epoch for one an earlier run began.
    std::chrono::steady_clock::time_point replied{};
    /// Not checkable before asking (a provider whose servers answer per
    /// region): the reason; "" to ask.
    std::string notCheckable;
};

/// What a proof came to, as every mode tells it.
struct ProofReport {
    std::string host;
    ProofState state = ProofState::Pending;
    /// "Status(DNS): bestätigt nach N s" and the like (ProofStatusText): the
    /// status part of the record, the status bar's and the tooltip's texts.
    std::string status;
    std::string ipv6Note;
    /// A record was written to the log (false when there was nothing new to say
    /// or the write failed).
    bool logged = false;
    /// The notice of a failed proof is due now (once per proof).
    bool showNotice = false;
};

/// Asks the job's servers: until confirmed, not checkable, `cancel`, or
/// `budget` from now has passed, but not past kProofTotal after the reply
/// (a continued proof asks one round at least). Then writes the memo and,
/// when there is something new to say, the record:
/// - confirmed: "Status(DNS): bestätigt nach N s" (N from the reply);
/// - not checkable: "Status(DNS): nicht prüfbar (REASON)";
/// - still not confirmed kProofTotal after the reply: "Status(DNS): nicht
///   bestätigt; SERVER: ANSWER; ..." (once: a continued proof that was not
///   confirmed before writes nothing new unless it now is);
/// - else, for a new proof: "Status(DNS): ausstehend"; a continued one writes
///   nothing.
/// A cancelled proof writes nothing at all, and its report's status is empty.
ProofReport MakeProof(const ProofJob& job, std::chrono::milliseconds budget,
                      const std::atomic<bool>& cancel, const ProofSettings& settings = {});

/// Makes the proofs of the GUI and watch mode on a thread of its own, one
/// batch of jobs (a run's names) at a time; a new batch cancels the one
/// under way. `done` is called on that thread for each finished proof.
class ProofWorker {
public:
    using Done = std::function<void(const ProofReport&)>;
    explicit ProofWorker(Done done, ProofSettings settings = {});
    ProofWorker(const ProofWorker&) = delete;
    ProofWorker& operator=(const ProofWorker&) = delete;
    /// Cancels and waits for the thread (at most a query limit).
    ~ProofWorker();

    /// Cancels the proofs under way and starts these (none: only cancels).
    void Start(std::vector<ProofJob> jobs);
    void Cancel() { Start({}); }

private:
    void Loop();

    Done done_;
    ProofSettings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ProofJob> waiting_;
    bool haveWaiting_ = false;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

}  // namespace pelorus
