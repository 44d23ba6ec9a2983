// DNS updates and the proof against real BIND 9 servers, authoritative for a
// test zone with TSIG keys, inside the network harness (netlab/run.sh): two
// servers of the zone dyn.example at 127.0.5.1 and 127.0.5.2, changed by
// nsupdate as a provider would change them, and read back with dig.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "update/dns_check.h"
#include "update/dns_proof.h"
#include "update/dns_update.h"

extern char** environ;

namespace pelorus {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Key {
    const char* name;
    const char* algorithm;
    const char* secret;
};
const Key kSha256{"pelorus-key", "hmac-sha256", "cGVsb3J1cy10ZXN0LWtleS1zaGEyNTYtMDEyMzQ1Njc="};
const Key kSha512{"pelorus-512", "hmac-sha512",
                  "cGVsb3J1cy10ZXN0LWtleS1zaGE1MTItMDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODk="};
const Key kSha1{"pelorus-sha1", "hmac-sha1", "cGVsb3J1cy10ZXN0LWtleS1zaGExLTA="};
// Known to the server, but granted nothing.
const Key kStranger{"stranger", "hmac-sha256", "c3RyYW5nZXItc3RyYW5nZXItc3RyYW5nZXItMDE="};

const char* kZone = "dyn.example";
const char* kNs1 = "127.0.5.1";
const char* kNs2 = "127.0.5.2";
constexpr std::uint16_t kUpdatePort = 5300;

// Sanitizer builds are slower in all they do (tests/e2e/CMakeLists.txt).
int Slowdown() {
    const char* factor = std::getenv("PELORUS_SLOWDOWN");
    return factor != nullptr && std::atoi(factor) > 0 ? std::atoi(factor) : 1;
}

// The output of a shell command built from this file's own constants.
std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

// What `address` answers for NAME TYPE, sorted, one line each, joined by blanks.
std::string Dig(const std::string& address, const std::string& name, const std::string& type) {
    std::istringstream lines(
        Capture("dig +short +time=2 +tries=1 @" + address + " " + name + " " + type));
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    std::sort(answers.begin(), answers.end());
    std::string joined;
    for (const auto& a : answers) joined += (joined.empty() ? "" : " ") + a;
    return joined;
}

// Changes the zone at one server as a provider's back end would.
void Nsupdate(const std::string& address, const std::string& commands) {
    const std::string command =
        std::string("nsupdate -y ") + kSha256.algorithm + ":" + kSha256.name + ":" + kSha256.secret;
    FILE* pipe = ::popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    const std::string input = "server " + address + "\n" + commands + "send\n";
    std::fwrite(input.data(), 1, input.size(), pipe);
    ASSERT_EQ(::pclose(pipe), 0) << "nsupdate failed at " << address;
}

void SetHome(const std::string& address, const std::string& ipv4, const std::string& ipv6 = "") {
    std::string commands =
        "update delete home.dyn.example A\nupdate add home.dyn.example 60 A " + ipv4 + "\n";
    if (!ipv6.empty()) {
        commands += "update delete home.dyn.example AAAA\nupdate add home.dyn.example 60 AAAA " +
                    ipv6 + "\n";
    }
    Nsupdate(address, commands);
}

// One BIND 9 in the foreground, authoritative for dyn.example, answering on
// port 53 and taking updates on 5300 too.
class NameServer {
public:
    explicit NameServer(std::string address) : address_(std::move(address)) {
        const std::string zone =
            "$TTL 300\n"
            "@ SOA ns1 hostmaster 1 3600 600 86400 60\n"
            "@ NS ns1\n"
            "@ NS ns2\n"
            "ns1 A 127.0.5.1\n"
            "ns2 A 127.0.5.2\n"
            "home A 192.0.2.1\n"
            "home AAAA 2001:db8::1\n"
            "alias CNAME home\n";
        test::WriteFile(dir_ / "dyn.example.zone", zone);
        std::string keys;
        for (const Key& key : {kSha256, kSha512, kSha1, kStranger}) {
            keys += std::string("key \"") + key.name + "\" { algorithm " + key.algorithm +
                    "; secret \"" + key.secret + "\"; };\n";
        }
        const std::string conf =
            "options {\n"
            "  directory \"" +
            dir_.dir() +
            "\";\n"
            "  listen-on port 53 { " +
            address_ +
            "; };\n"
            "  listen-on port " +
            std::to_string(kUpdatePort) + " { " + address_ +
            "; };\n"
            "  listen-on-v6 { none; };\n"
            "  pid-file none; session-keyfile none;\n"
            "  recursion no; dnssec-validation no; notify no;\n"
            "};\n"
            "controls { };\n" +
            keys + "zone \"dyn.example\" { type primary; file \"" + (dir_ / "dyn.example.zone") +
            "\";\n"
            "  update-policy { grant pelorus-key zonesub ANY; grant pelorus-512 zonesub ANY;\n"
            "                  grant pelorus-sha1 zonesub ANY; }; };\n";
        test::WriteFile(dir_ / "named.conf", conf);
    }
    ~NameServer() { Stop(); }

    void Start() {
        // BIND listens on the addresses of interfaces only.
        ASSERT_EQ(std::system(("ip addr replace " + address_ + "/32 dev lo").c_str()), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = dir_ / "named.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string conf = dir_ / "named.conf";
        const char* argv[] = {"/usr/sbin/named", "-g",   "-4", "-n", "1", "-c",
                              conf.c_str(),      nullptr};
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ),
                  0)
            << "no /usr/sbin/named (scripts/install-deps.sh --tests installs bind9)";
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = Clock::now() + 30s * Slowdown();
        while (Dig(address_, kZone, "SOA").empty()) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid_, &status, WNOHANG), 0) << "named ended:\n"
                                                            << test::ReadFile(log).value_or("");
            ASSERT_LT(Clock::now(), deadline) << "named not answering:\n"
                                              << test::ReadFile(log).value_or("");
            std::this_thread::sleep_for(20ms);
        }
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    const std::string& address() const { return address_; }

private:
    std::string address_;
    test::TempDir dir_;
    pid_t pid_ = -1;
};

class DnsServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // It adds addresses to lo and may rewrite resolv.conf: only in a harness of its own.
        if (std::getenv("NETLAB_DIR") == nullptr) GTEST_SKIP() << "run through netlab/run.sh";
        ns1_.Start();
        ns2_.Start();
    }

    DnsUpdateRequest Update(const std::string& url, const Key& key) {
        DnsUpdateRequest request;
        const DnsTemplateParse parsed = ParseDnsTemplate(url, "home.dyn.example");
        EXPECT_TRUE(parsed.value) << parsed.error;
        if (parsed.value) request.target = *parsed.value;
        request.host = "home.dyn.example";
        request.keyName = key.name;
        request.secret = key.secret;
        return request;
    }

    ProofSettings Proof(std::chrono::milliseconds total) {
        ProofSettings settings;
        settings.resolver.servers = {{kNs1, 53}};
        settings.queryLimit = 1000ms * Slowdown();
        settings.total = total;
        return settings;
    }

    NameServer ns1_{kNs1};
    NameServer ns2_{kNs2};
};

// --- updates

TEST_F(DnsServersTest, UpdateReplacesTheRecordsWithEachAlgorithm) {
    int n = 10;
    for (const Key& key : {kSha256, kSha512, kSha1}) {
        SCOPED_TRACE(key.algorithm);
        ++n;
        DnsUpdateRequest request =
            Update(std::string("dns://127.0.5.1:5300/dyn.example?a=<I>&aaaa=<I6>&ttl=120&alg=") +
                       key.algorithm,
                   key);
        request.ipv4 = "198.51.100." + std::to_string(n);
        request.ipv6 = "2001:db8::" + std::to_string(n);
        const DnsUpdateResult result = SendDnsUpdate(request, 2s * Slowdown());
        EXPECT_EQ(result.verdict, DnsVerdict::Accepted) << result.detail;
        EXPECT_EQ(result.detail, "NOERROR");
        EXPECT_EQ(Dig(kNs1, "home.dyn.example", "A"), *request.ipv4);
        EXPECT_EQ(Dig(kNs1, "home.dyn.example", "AAAA"), *request.ipv6);
    }
    // The TTL the template gives.
    const std::string answer =
        Capture("dig +noall +answer +time=2 +tries=1 @127.0.5.1 home.dyn.example A");
    EXPECT_NE(answer.find("\t120\t"), std::string::npos) << answer;

    // a=<I> alone leaves the AAAA record as it was.
    DnsUpdateRequest request = Update("dns://127.0.5.1:5300/dyn.example?a=<I>", kSha256);
    request.ipv4 = "203.0.113.5";
    EXPECT_EQ(SendDnsUpdate(request, 2s * Slowdown()).verdict, DnsVerdict::Accepted);
    EXPECT_EQ(Dig(kNs1, "home.dyn.example", "A"), "203.0.113.5");
    EXPECT_EQ(Dig(kNs1, "home.dyn.example", "AAAA"), "2001:db8::13");
}

TEST_F(DnsServersTest, AWrongKeyIsRefusedAndChangesNothing) {
    struct Case {
        Key key;
        const char* detail;
    };
    const Case cases[] = {
        {{kSha256.name, kSha256.algorithm, kSha1.secret}, "BADSIG"},
        {{"unknown-key", kSha256.algorithm, kSha256.secret}, "BADKEY"},
        {kStranger, "REFUSED"},
        // The right key under another algorithm.
        {{kSha256.name, "hmac-sha512", kSha256.secret}, "BADKEY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        DnsUpdateRequest request = Update(
            std::string("dns://127.0.5.1:5300/dyn.example?a=<I>&alg=") + c.key.algorithm, c.key);
        request.ipv4 = "198.51.100.99";
        const DnsUpdateResult result = SendDnsUpdate(request, 2s * Slowdown());
        EXPECT_EQ(result.verdict, DnsVerdict::Refused) << result.detail;
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        EXPECT_EQ(result.detail.find(c.key.secret), std::string::npos);
        EXPECT_EQ(Dig(kNs1, "home.dyn.example", "A"), "192.0.2.1");
    }
}

TEST_F(DnsServersTest, AStoppedOrSilentServerIsTryLater) {
    ns1_.Stop();
    for (const char* server : {"127.0.5.1:5300", "127.0.0.11"}) {  // .11 drops port 53
        SCOPED_TRACE(server);
        DnsUpdateRequest request =
            Update(std::string("dns://") + server + "/dyn.example?a=<I>", kSha256);
        request.ipv4 = "198.51.100.99";
        const auto limit = 1s * Slowdown();
        const auto started = Clock::now();
        const DnsUpdateResult result = SendDnsUpdate(request, limit);
        EXPECT_EQ(result.verdict, DnsVerdict::TryLater) << result.detail;
        EXPECT_NE(result.detail.find("keine Antwort von"), std::string::npos) << result.detail;
        EXPECT_LT(Clock::now() - started, limit + 1s * Slowdown());
    }
}

// The system's resolver (the harness's resolv.conf, which /etc/resolv.conf is) finds the
// server by name, and the zone's servers for the proof.
TEST_F(DnsServersTest, TheSystemResolverFindsServersByName) {
    const std::string resolvConf = std::string(std::getenv("NETLAB_DIR")) + "/resolv.conf";
    const std::optional<std::string> before = test::ReadFile(resolvConf);
    ASSERT_TRUE(before);
    test::WriteFile(resolvConf, std::string("nameserver ") + kNs1 + "\n");

    DnsUpdateRequest request = Update("dns://ns1.dyn.example:5300/dyn.example?a=<I>", kSha256);
    request.ipv4 = "198.51.100.80";
    const DnsUpdateResult result = SendDnsUpdate(request, 2s * Slowdown());
    EXPECT_EQ(result.verdict, DnsVerdict::Accepted) << result.detail;
    EXPECT_EQ(Dig(kNs1, "home.dyn.example", "A"), "198.51.100.80");

    const ZoneServers found = FindZoneServers("home.dyn.example", {{}, 1000ms * Slowdown()});
    EXPECT_EQ(found.zone, "dyn.example") << found.error;
    EXPECT_EQ(found.servers.size(), 2u);
    test::WriteFile(resolvConf, *before);
}

// --- proof

TEST_F(DnsServersTest, FindsTheClosestEnclosingZonesServers) {
    for (const char* host : {"home.dyn.example", "deep.below.home.dyn.example", "dyn.example"}) {
        SCOPED_TRACE(host);
        const ZoneServers found = FindZoneServers(host, {{{kNs1, 53}}, 1000ms * Slowdown()});
        EXPECT_EQ(found.zone, "dyn.example") << found.error;
        ASSERT_EQ(found.servers.size(), 2u);
        std::vector<std::string> seen;
        for (const auto& server : found.servers) {
            ASSERT_EQ(server.addresses.size(), 1u) << server.name;
            seen.push_back(server.name + " " + server.addresses.front());
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"ns1.dyn.example 127.0.5.1",
                                                  "ns2.dyn.example 127.0.5.2"}));
    }
    const ZoneServers none = FindZoneServers("home.elsewhere.example", {{{kNs1, 53}}, 1000ms});
    EXPECT_TRUE(none.servers.empty());
    EXPECT_FALSE(none.error.empty());
}

TEST_F(DnsServersTest, ProofConfirmsOnceBothServersAnswerTheNewAddresses) {
    const ProofTarget target{"home.dyn.example", "198.51.100.50", "2001:db8::50"};
    const auto start = Clock::now();
    // The provider publishes two seconds after its reply.
    Clock::time_point changed;
    std::thread provider([&changed] {
        std::this_thread::sleep_for(2s);
        SetHome(kNs1, "198.51.100.50", "2001:db8::50");
        SetHome(kNs2, "198.51.100.50", "2001:db8::50");
        changed = Clock::now();
    });
    std::atomic<bool> cancel{false};
    const ProofResult result = RunProof(target, Proof(60s), start, cancel);
    provider.join();
    EXPECT_EQ(result.verdict, ProofVerdict::Confirmed) << result.reason;
    // Found by the first round after the change: asked at 0, 1, 3, 7 s.
    EXPECT_GE(result.elapsed, 2s);
    EXPECT_LT(start + result.elapsed, changed + 4s + 1s * Slowdown());
    EXPECT_GE(result.rounds, 2);
    ASSERT_EQ(result.servers.size(), 2u);
    for (const auto& server : result.servers) {
        EXPECT_EQ(server.answer.kind, ServerAnswerKind::Matches) << server.server;
        EXPECT_EQ(server.answer.detail, "A 198.51.100.50, AAAA 2001:db8::50");
    }
}

TEST_F(DnsServersTest, ProofStaysPendingForANameNeverChanged) {
    const ProofTarget target{"home.dyn.example", "198.51.100.50", std::nullopt};
    std::atomic<bool> cancel{false};
    const ProofResult result = RunProof(target, Proof(3s), Clock::now(), cancel);
    EXPECT_EQ(result.verdict, ProofVerdict::Pending) << result.reason;
    EXPECT_EQ(result.rounds, 3);  // at 0, 1 and 3 s
    EXPECT_LT(result.elapsed, 3s + 2s * Slowdown());
    for (const auto& server : result.servers) {
        EXPECT_EQ(server.answer.kind, ServerAnswerKind::Other) << server.server;
        EXPECT_EQ(server.answer.detail, "A 192.0.2.1");  // what each still answers
    }
}

TEST_F(DnsServersTest, ProofWaitsForTheLaggingServer) {
    const ProofTarget target{"home.dyn.example", "198.51.100.60", std::nullopt};
    SetHome(kNs1, "198.51.100.60");
    const auto start = Clock::now();
    ProofSettings settings = Proof(60s);
    const ProofResult early =
        AskServersOnce(target, FindZoneServers(target.host, settings.resolver).servers, settings);
    EXPECT_EQ(early.verdict, ProofVerdict::Pending);
    for (const auto& server : early.servers) {
        const bool first = server.server.find(kNs1) != std::string::npos;
        EXPECT_EQ(server.answer.kind, first ? ServerAnswerKind::Matches : ServerAnswerKind::Other)
            << server.server;
    }
    std::thread lag([] {
        std::this_thread::sleep_for(3500ms);
        SetHome(kNs2, "198.51.100.60");
    });
    std::atomic<bool> cancel{false};
    const ProofResult result = RunProof(target, settings, start, cancel);
    lag.join();
    EXPECT_EQ(result.verdict, ProofVerdict::Confirmed) << result.reason;
    // Asked at 0, 1, 3, 7 s: only the fourth round finds ns2 changed.
    EXPECT_GE(result.elapsed, 3500ms);
    EXPECT_GE(result.rounds, 4);
}

TEST_F(DnsServersTest, ProofCannotCheckAnAliasOrAZoneWithoutAnswers) {
    std::atomic<bool> cancel{false};
    const ProofResult alias = RunProof({"alias.dyn.example", "192.0.2.1", std::nullopt}, Proof(60s),
                                       Clock::now(), cancel);
    EXPECT_EQ(alias.verdict, ProofVerdict::NotCheckable);
    EXPECT_NE(alias.reason.find("CNAME home.dyn.example"), std::string::npos) << alias.reason;
    EXPECT_EQ(alias.rounds, 1);

    // Servers that drop every question: given up after a few rounds, not 15 minutes.
    ProofSettings silent = Proof(15min);
    silent.servers = {{"ns1.dyn.example", {"127.0.0.11"}}, {"ns2.dyn.example", {"127.0.0.11"}}};
    const auto started = Clock::now();
    const ProofResult away =
        RunProof({"home.dyn.example", "192.0.2.1", std::nullopt}, silent, started, cancel);
    EXPECT_EQ(away.verdict, ProofVerdict::NotCheckable);
    EXPECT_NE(away.reason.find("kein Namensserver"), std::string::npos) << away.reason;
    EXPECT_LT(Clock::now() - started, 20s * Slowdown());

    // A resolver that knows no such zone.
    const ProofResult unknown = RunProof({"home.unknown.example", "192.0.2.1", std::nullopt},
                                         Proof(60s), Clock::now(), cancel);
    EXPECT_EQ(unknown.verdict, ProofVerdict::NotCheckable);
    EXPECT_FALSE(unknown.reason.empty());
}

// A proof begun in this process counts from the reply as the steady clock saw
// it: the memo's whole seconds, a second boundary between reply and proof,
// must not make an answer at once "nach 1 s".
TEST_F(DnsServersTest, AProofBegunHereCountsFromItsReplyNotFromWholeSeconds) {
    SetHome(kNs1, "198.51.100.80");
    SetHome(kNs2, "198.51.100.80");
    test::TempDir files;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    ProofJob job;
    job.target = {"home.dyn.example", "198.51.100.80", std::nullopt};
    job.memo = {"198.51.100.80", "", now - 1, ProofState::Pending, false};
    job.replied = Clock::now();
    job.memoFile = files / "home.dyn.example_dns";
    job.logFile = files / "home.txt";
    test::WriteFile(job.memoFile, ProofMemoText(job.memo));
    std::atomic<bool> never{false};
    const ProofReport report = MakeProof(job, kBatchProofWait, never, Proof(60s));
    EXPECT_EQ(report.status, "Status(DNS): bestätigt nach 0 s");
}

TEST_F(DnsServersTest, ACancelledProofEndsWithinAPause) {
    std::atomic<bool> cancel{false};
    ProofResult result;
    std::thread proof([&] {
        result = RunProof({"home.dyn.example", "198.51.100.70", std::nullopt}, Proof(15min),
                          Clock::now(), cancel);
    });
    // Into the pause after the second round (asked at 0 and 1 s, next at 3 s); wherever it
    // is, it ends within one query limit.
    std::this_thread::sleep_for(1200ms);
    const auto cancelled = Clock::now();
    cancel = true;
    proof.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_LT(Clock::now() - cancelled, 1000ms * Slowdown() + 500ms);
}

}  // namespace
}  // namespace pelorus
