#include "update/dns_check.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

#include "core/work_files.h"
#include "platform/platform.h"
#include "update/dns_exchange.h"

namespace pelorus {

namespace {

// A memo is five short lines; anything longer is not one of ours.
constexpr std::size_t kMemoMaxBytes = 1024;
// Seconds since the epoch fit in this many digits until long after any clock.
constexpr std::size_t kMaxTimeDigits = 18;

const char* StateWord(ProofState state) {
    switch (state) {
        case ProofState::Pending:
            return "pending";
        case ProofState::Confirmed:
            return "confirmed";
        case ProofState::NotConfirmed:
            return "not-confirmed";
        case ProofState::NotCheckable:
            return "not-checkable";
    }
    return "pending";
}

std::optional<ProofState> StateOf(const std::string& word) {
    for (const ProofState state : {ProofState::Pending, ProofState::Confirmed,
                                   ProofState::NotConfirmed, ProofState::NotCheckable}) {
        if (word == StateWord(state)) return state;
    }
    return std::nullopt;
}

bool SameProof(const ProofMemo& a, const ProofMemo& b) {
    return a.ipv4 == b.ipv4 && a.ipv6 == b.ipv6 && a.replyTime == b.replyTime;
}

}  // namespace

std::string ProofMemoText(const ProofMemo& memo) {
    return "ipv4=" + memo.ipv4 + "\nipv6=" + memo.ipv6 +
           "\nreply=" + std::to_string(memo.replyTime) + "\nstate=" + StateWord(memo.state) +
           "\nnotice=" + (memo.noticeShown ? "1" : "0") + "\n";
}

std::optional<ProofMemo> ReadProofMemo(const std::string& file) {
    const auto text = platform::ReadWorkFile(file, kMemoMaxBytes);
    if (!text) return std::nullopt;
    return ParseProofMemo(*text);
}

std::optional<ProofMemo> ParseProofMemo(const std::string& text) {
    if (text.size() > kMemoMaxBytes) return std::nullopt;
    // The keys in the order the memo is written, each once: a memo is only
    // ever written whole by this program.
    static constexpr const char* kKeys[] = {"ipv4", "ipv6", "reply", "state", "notice"};
    std::string values[std::size(kKeys)];
    std::size_t start = 0;
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) return std::nullopt;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string key = std::string(kKeys[i]) + "=";
        if (line.compare(0, key.size(), key) != 0) return std::nullopt;
        values[i] = line.substr(key.size());
        start = end + 1;
    }
    if (start != text.size()) return std::nullopt;

    ProofMemo memo;
    memo.ipv4 = values[0];
    memo.ipv6 = values[1];
    for (const std::string* address : {&memo.ipv4, &memo.ipv6}) {
        if (!address->empty() && !IsAddressLiteral(*address)) return std::nullopt;
    }
    // A proof has something to prove; an IPv4 field holding an IPv6 address
    // (or the other way) is a damaged memo.
    if (memo.ipv4.empty() && memo.ipv6.empty()) return std::nullopt;
    if (memo.ipv4.find(':') != std::string::npos) return std::nullopt;
    if (!memo.ipv6.empty() && memo.ipv6.find(':') == std::string::npos) return std::nullopt;
    const std::string& reply = values[2];
    if (reply.empty() || reply.size() > kMaxTimeDigits ||
        reply.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    memo.replyTime = std::stoll(reply);
    const auto state = StateOf(values[3]);
    if (!state) return std::nullopt;
    memo.state = *state;
    if (values[4] != "0" && values[4] != "1") return std::nullopt;
    memo.noticeShown = values[4] == "1";
    return memo;
}

ProofReport MakeProof(const ProofJob& job, std::chrono::milliseconds budget,
                      const std::atomic<bool>& cancel, const ProofSettings& settings) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    ProofReport report;
    report.host = job.target.host;
    report.ipv6Note = job.ipv6Note;

    const milliseconds limit = std::min<milliseconds>(
        settings.total, std::chrono::duration_cast<milliseconds>(kProofTotal));
    // Rounds are counted from now: for a proof an earlier run began, the rounds
    // of the time between lie in the past and would all be asked at once. The
    // age, in whole seconds as the memo keeps the reply, goes into N.
    // A proof begun in this process counts from its reply as the steady clock
    // saw it: whole seconds of both times could make N one too high.
    const bool repliedHere = job.replied != std::chrono::steady_clock::time_point{};
    const auto sinceReply = [&] {
        if (repliedHere) {
            return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() -
                                                            job.replied);
        }
        return std::chrono::duration_cast<milliseconds>(
            seconds(std::max<std::int64_t>(0, platform::Now() - job.memo.replyTime)));
    };
    const milliseconds age = repliedHere ? milliseconds(0) : sinceReply();
    const milliseconds left = std::max(milliseconds(0), limit - sinceReply());
    ProofResult result;
    if (!job.notCheckable.empty()) {
        result.verdict = ProofVerdict::NotCheckable;
        result.reason = job.notCheckable;
    } else {
        ProofSettings asking = settings;
        // RunProof counts from its start: the reply, or now for a proof an
        // earlier run began.
        asking.total = repliedHere ? std::min(std::max(budget, milliseconds(0)), limit)
                                   : std::min(std::max(budget, milliseconds(0)), left);
        result = RunProof(job.target, asking,
                          repliedHere ? job.replied : std::chrono::steady_clock::now(), cancel);
        if (result.cancelled || cancel.load()) return report;  // status "": nothing to tell
        result.elapsed += age;
    }
    // The proof has had its whole time once the budget reached the limit, or
    // the limit has passed since the reply.
    const bool final = budget >= left || seconds(platform::Now() - job.memo.replyTime) >=
                                             std::chrono::duration_cast<seconds>(limit);

    ProofMemo memo = job.memo;
    bool record = true;
    switch (result.verdict) {
        case ProofVerdict::Confirmed:
            memo.state = ProofState::Confirmed;
            break;
        case ProofVerdict::NotCheckable:
            memo.state = ProofState::NotCheckable;
            break;
        case ProofVerdict::Pending:
            if (final) {
                memo.state = ProofState::NotConfirmed;
                // Told once: a proof asked once more after its failure repeats nothing.
                record = !(job.continued && job.memo.state == ProofState::NotConfirmed);
                report.showNotice = !memo.noticeShown;
                memo.noticeShown = true;
            } else {
                memo.state = ProofState::Pending;
                record = !job.continued;
            }
            break;
    }
    report.state = memo.state;
    report.status = ProofStatusText(result, final);

    // A run since this proof began stored a proof of its own: this one is
    // history, and must not overwrite it.
    if (const auto stored = ReadProofMemo(job.memoFile); !stored || !SameProof(*stored, job.memo)) {
        report.showNotice = false;
        return report;
    }
    platform::WriteWorkFile(job.memoFile, ProofMemoText(memo));
    if (record) {
        report.logged = AppendLogLine(job.logFile, job.recordHead + report.status + job.ipv6Note);
    }
    return report;
}

ProofWorker::ProofWorker(Done done, ProofSettings settings)
    : done_(std::move(done)), settings_(std::move(settings)), thread_([this] { Loop(); }) {}

ProofWorker::~ProofWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ProofWorker::Start(std::vector<ProofJob> jobs) {
    {
        std::lock_guard lock(mutex_);
        cancel_ = true;
        waiting_ = std::move(jobs);
        haveWaiting_ = true;
    }
    wake_.notify_all();
}

void ProofWorker::Loop() {
    for (;;) {
        std::vector<ProofJob> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || haveWaiting_; });
            if (stop_) return;
            jobs = std::move(waiting_);
            waiting_.clear();
            haveWaiting_ = false;
            // Only here, with the batch before finished: a Start after this
            // point cancels the batch taken now.
            cancel_ = false;
        }
        // A list's names are proved side by side: each may take the whole
        // quarter of an hour, and each tells its result when it has it.
        std::mutex doneMutex;
        std::condition_variable doneWake;
        std::deque<ProofReport> finished;
        std::size_t running = jobs.size();
        std::vector<std::thread> proofs;
        proofs.reserve(jobs.size());
        for (const ProofJob& job : jobs) {
            proofs.emplace_back([&] {
                ProofReport report = MakeProof(job, kProofTotal, cancel_, settings_);
                std::lock_guard lock(doneMutex);
                finished.push_back(std::move(report));
                --running;
                doneWake.notify_all();
            });
        }
        for (;;) {
            std::unique_lock lock(doneMutex);
            doneWake.wait(lock, [&] { return !finished.empty() || running == 0; });
            if (finished.empty()) break;
            ProofReport report = std::move(finished.front());
            finished.pop_front();
            lock.unlock();
            // A cancelled proof has nothing to tell; one that ended before it
            // was cancelled has written its record, and says so.
            if (!report.status.empty()) done_(report);
        }
        for (std::thread& proof : proofs) proof.join();
    }
}

}  // namespace pelorus
