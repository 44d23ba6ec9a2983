#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "core/text.h"
#include "support/temp_dir.h"
#include "update/dns_check.h"

namespace pelorus {
namespace {

namespace fs = std::filesystem;

TEST(ProofMemo, EveryStateAndFamilyComesBackAsItWasWritten) {
    const ProofMemo memos[] = {
        {"203.0.113.7", "", 1798000000, ProofState::Pending, false},
        {"", "2001:db8::7", 0, ProofState::Confirmed, false},
        {"203.0.113.7", "2001:db8::7", 4102444800, ProofState::NotConfirmed, true},
        {"198.51.100.1", "", 1, ProofState::NotCheckable, false},
    };
    for (const ProofMemo& memo : memos) {
        const std::string text = ProofMemoText(memo);
        const auto back = ParseProofMemo(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->ipv4, memo.ipv4);
        EXPECT_EQ(back->ipv6, memo.ipv6);
        EXPECT_EQ(back->replyTime, memo.replyTime);
        EXPECT_EQ(back->state, memo.state);
        EXPECT_EQ(back->noticeShown, memo.noticeShown);
        EXPECT_EQ(ProofMemoText(*back), text);
    }
    // Written on Windows, read here.
    EXPECT_TRUE(
        ParseProofMemo("ipv4=203.0.113.7\r\nipv6=\r\nreply=5\r\nstate=pending\r\nnotice=0\r\n"));
}

TEST(ProofMemo, ATextThatIsNoMemoIsNone) {
    const std::string good = "ipv4=203.0.113.7\nipv6=\nreply=1798000000\nstate=pending\nnotice=0\n";
    ASSERT_TRUE(ParseProofMemo(good));
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"a line missing", with("ipv6=\n", "")},
        {"lines swapped", with("ipv4=203.0.113.7\nipv6=\n", "ipv6=\nipv4=203.0.113.7\n")},
        {"a line more", good + "extra=1\n"},
        {"no address at all", with("ipv4=203.0.113.7", "ipv4=")},
        {"not an address", with("203.0.113.7", "203.0.113.777")},
        {"an IPv6 address for IPv4", with("ipv4=203.0.113.7", "ipv4=2001:db8::1")},
        {"an IPv4 address for IPv6", with("ipv6=", "ipv6=192.0.2.1")},
        {"a blank around the address", with("203.0.113.7", " 203.0.113.7")},
        {"a signed time", with("1798000000", "-1798000000")},
        {"a time that is no number", with("1798000000", "17980e0000")},
        {"a time beyond any clock", with("1798000000", std::string(19, '9'))},
        {"no time", with("1798000000", "")},
        {"an unknown state", with("pending", "done")},
        {"a notice that is not 0 or 1", with("notice=0", "notice=yes")},
        {"longer than a memo can be", with("ipv6=", "ipv6=" + std::string(2000, ':'))},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParseProofMemo(c.text)) << c.what;
}

// A configuration's files, and a job for its name as a run makes it.
struct MakeProofTest : ::testing::Test {
    test::TempDir app;
    fs::path memoFile = fs::path(app.path()) / "myhost.example_dns";
    fs::path logFile = fs::path(app.path()) / "home.txt";
    ProofJob job;
    std::atomic<bool> never{false};

    void SetUp() override {
        job.target = {"myhost.example", "203.0.113.7", std::nullopt};
        job.memo = {"203.0.113.7", "", NowSeconds(), ProofState::Pending, false};
        job.memoFile = memoFile.string();
        job.logFile = logFile.string();
        job.recordHead = "Modus: Batch | cfg: home | ";
        Store(job.memo);
    }
    static std::int64_t NowSeconds() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void Store(const ProofMemo& memo) const { std::ofstream(memoFile) << ProofMemoText(memo); }
    std::optional<ProofMemo> Stored() const {
        return ParseProofMemo(test::ReadFile(memoFile.string()).value_or(""));
    }
    std::string Log() const { return test::ReadFile(logFile.string()).value_or(""); }
};

TEST_F(MakeProofTest, AProviderWhoseServersAnswerPerRegionIsNotCheckedAndSaysWhy) {
    job.notCheckable = "Namensserver des Anbieters antworten je nach Region verschieden";
    job.ipv6Note = " | IPv6: 2001:db8::7";
    const ProofReport report = MakeProof(job, kBatchProofWait, never);
    EXPECT_EQ(report.state, ProofState::NotCheckable);
    EXPECT_EQ(report.status,
              "Status(DNS): nicht prüfbar (Namensserver des Anbieters antworten je nach Region "
              "verschieden)");
    EXPECT_TRUE(report.logged);
    EXPECT_FALSE(report.showNotice);
    EXPECT_EQ(report.host, "myhost.example");
    EXPECT_EQ(Log(), "[" + LogTimestamp() + "] Modus: Batch | cfg: home | " + report.status +
                         " | IPv6: 2001:db8::7\r\n");
    ASSERT_TRUE(Stored());
    EXPECT_EQ(Stored()->state, ProofState::NotCheckable);
}

TEST_F(MakeProofTest, AProofARunHasSinceReplacedWritesNothing) {
    job.notCheckable = "reason";
    ProofMemo newer = job.memo;
    newer.ipv4 = "198.51.100.4";
    Store(newer);
    const ProofReport report = MakeProof(job, kBatchProofWait, never);
    EXPECT_FALSE(report.logged);
    EXPECT_FALSE(fs::exists(logFile));
    ASSERT_TRUE(Stored());
    EXPECT_EQ(Stored()->ipv4, "198.51.100.4");
}

// A UDP socket on loopback that takes questions and never answers.
struct SilentServer {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    std::uint16_t port = 0;
    SilentServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~SilentServer() { close(fd); }
};

// A server that never answers: the worker's proof waits a query limit a
// round; Cancel and the destructor end it within one, and a cancelled proof
// tells and writes nothing.
TEST_F(MakeProofTest, TheWorkerEndsAProofUnderWayWithinAQueryLimitAndTellsNothing) {
    SilentServer silent;
    ASSERT_NE(silent.port, 0);
    ProofSettings settings;
    settings.servers = {{"ns1.example", {"127.0.0.1"}}};
    settings.serverPort = silent.port;
    settings.queryLimit = std::chrono::milliseconds(1500);
    std::atomic<int> told{0};
    const auto started = std::chrono::steady_clock::now();
    {
        ProofWorker worker([&](const ProofReport&) { ++told; }, settings);
        worker.Start({job});
        // Well into the first question.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        worker.Start({job});  // a new batch cancels the first
        worker.Cancel();
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::milliseconds(300) + 2 * settings.queryLimit);
    EXPECT_EQ(told.load(), 0);
    EXPECT_FALSE(fs::exists(logFile));
    ASSERT_TRUE(Stored());
    EXPECT_EQ(Stored()->state, ProofState::Pending);
}

// Batch mode asks for a few seconds: a server that never answers must not
// stretch them by its query limits (rounds at 0, 1 and 3 s, each waiting 2 s).
TEST_F(MakeProofTest, ABatchProofsSecondsHoldWhenAServerNeverAnswers) {
    SilentServer silent;
    ASSERT_NE(silent.port, 0);
    ProofSettings settings;
    settings.servers = {{"ns1.example", {"127.0.0.1"}}};
    settings.serverPort = silent.port;
    settings.queryLimit = std::chrono::milliseconds(2000);
    settings.total = kBatchProofWait;
    const auto started = std::chrono::steady_clock::now();
    const ProofResult result = RunProof(job.target, settings, started, never);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.cancelled);
    EXPECT_LT(took, kBatchProofWait + settings.queryLimit / 4 + std::chrono::milliseconds(700));
}

// A server of several addresses, asked for A and AAAA, none answering: each
// address costs a query limit, and a cancel must not wait for all of them
// (the GUI waits for the proofs when it quits).
TEST_F(MakeProofTest, ACancelWaitsForOneQuestionNotForEveryAddressOfAServer) {
    SilentServer silent;
    ASSERT_NE(silent.port, 0);
    ProofSettings settings;
    settings.servers = {{"ns1.example", {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"}}};
    settings.serverPort = silent.port;
    settings.queryLimit = std::chrono::milliseconds(1000);
    std::atomic<bool> cancel{false};
    std::promise<ProofResult> done;
    std::future<ProofResult> result = done.get_future();
    std::thread proof([&] {
        done.set_value(RunProof({"myhost.example", "203.0.113.7", "2001:db8::7"}, settings,
                                std::chrono::steady_clock::now(), cancel));
    });
    // The first question has gone out.
    pollfd asked{silent.fd, POLLIN, 0};
    ASSERT_EQ(poll(&asked, 1, 10000), 1);
    const auto cancelled = std::chrono::steady_clock::now();
    cancel = true;
    const bool ended = result.wait_for(2 * settings.queryLimit) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - cancelled;
    proof.join();
    EXPECT_TRUE(ended) << "still asking "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                       << " ms after the cancel";
    EXPECT_TRUE(result.get().cancelled);
}

}  // namespace
}  // namespace pelorus
