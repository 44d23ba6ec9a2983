// Runs whose template is a dns:// one: the update goes to a name server as an
// RFC 2136 message, and its answer takes the outcome kinds, holds and memos
// of an HTTP provider's reply.
#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ldns/ldns.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "core/text.h"
#include "core/work_files.h"
#include "support/local_http_server.h"
#include "support/private_network.h"
#include "support/run_setup.h"
#include "support/temp_dir.h"
#include "update/update_cycle.h"

namespace pelorus {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "pelorus-key";
constexpr const char* kSecret = "cGVsb3J1cy10ZXN0LWtleS1zaGEyNTYtMDEyMzQ1Njc=";
constexpr const char* kHead = "Modus: GUI   | cfg: home            | Host: home.dyn.example     | ";

// A name server's update port at 127.0.0.2:5300: the n-th message gets the
// n-th answer code, signed with the key as the request was, as a server that
// holds the key signs it. It counts the messages it got.
class FakeUpdateServer {
public:
    explicit FakeUpdateServer(std::vector<ldns_pkt_rcode> rcodes) : rcodes_(std::move(rcodes)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(5300);
        inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeUpdateServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int Messages() const { return messages_; }

private:
    void Serve() {
        std::size_t next = 0;
        while (!stop_) {
            pollfd waiter{fd_, POLLIN, 0};
            if (::poll(&waiter, 1, 50) <= 0) continue;
            std::uint8_t buffer[4096];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
            if (got <= 0) continue;
            ++messages_;
            ldns_pkt* request = nullptr;
            if (ldns_wire2pkt(&request, buffer, static_cast<std::size_t>(got)) != LDNS_STATUS_OK)
                continue;
            const ldns_rr* tsig = ldns_pkt_tsig(request);
            ldns_pkt* reply = ldns_pkt_new();
            ldns_pkt_set_id(reply, ldns_pkt_id(request));
            ldns_pkt_set_qr(reply, true);
            ldns_pkt_set_opcode(reply, LDNS_PACKET_UPDATE);
            ldns_pkt_set_rcode(reply, next < rcodes_.size() ? rcodes_[next++] : LDNS_RCODE_REFUSED);
            if (tsig != nullptr) {
                EXPECT_EQ(ldns_pkt_tsig_sign(reply, "pelorus-key.", kSecret, 300, "hmac-sha256.",
                                             ldns_rr_rdf(tsig, 3)),
                          LDNS_STATUS_OK);
            }
            std::uint8_t* wire = nullptr;
            std::size_t size = 0;
            if (ldns_pkt2wire(&wire, reply, &size) == LDNS_STATUS_OK) {
                ::sendto(fd_, wire, size, 0, reinterpret_cast<const sockaddr*>(&from), length);
            }
            std::free(wire);
            ldns_pkt_free(reply);
            ldns_pkt_free(request);
        }
    }

    std::vector<ldns_pkt_rcode> rcodes_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> messages_{0};
    std::thread thread_;
};

struct DnsRunTest : ::testing::Test {
    test::RunFolder folder{{"http://127.0.0.1"}};
    test::RunSetUp& state = folder.state;
    fs::path ip = fs::path(folder.app.path()) / "IP";
    RunOutcome outcome;

    void SetUp() override {
        state.config = {.name = "home",
                        .host = "home.dyn.example",
                        .updateUrl = "dns://127.0.0.2:5300/dyn.example?a=<I>",
                        .user = kKey,
                        .password = kSecret};
    }
    const RunOutcome& Run(bool forced = false) {
        outcome = RunAndRecord(state.Input(forced)).outcome;
        state.onlineIp = outcome.onlineIp;
        return outcome;
    }
    static std::string Read(const fs::path& path) { return test::ReadFile(path).value_or(""); }
};

// Checked before anything is asked: the echo services refuse here, so each
// would otherwise read "Keine Internetverbindung!".
TEST_F(DnsRunTest, AFaultyTemplateOrAnEmptyFieldSendsNothing) {
    const struct {
        const char* urlTemplate;
        const char* host;
        const char* user;
        OutcomeKind kind;
        const char* status;
    } cases[] = {
        {"dns://127.0.0.2/dyn.example", "home.dyn.example", kKey, OutcomeKind::BadTemplate,
         "Status(Client): DNS-Vorlage (UURL) unbrauchbar: no records named (a=<I>, aaaa=<I6>)"},
        {"DNS://127.0.0.2/dyn.example?a=<I>&alg=hmac-md5", "home.dyn.example", kKey,
         OutcomeKind::BadTemplate,
         "Status(Client): DNS-Vorlage (UURL) unbrauchbar: alg not hmac-sha256, hmac-sha512 or "
         "hmac-sha1"},
        {"dns://127.0.0.2/dyn.example?a=<I>", "home.example.org", kKey, OutcomeKind::BadTemplate,
         "Status(Client): DNS-Vorlage (UURL) unbrauchbar: host name not in zone dyn.example"},
        // The key's name is USER, and the host is named in the message, not the template.
        {"dns://127.0.0.2/dyn.example?a=<I>", "home.dyn.example", "", OutcomeKind::FormIncomplete,
         "Kein Username (USER) eingetragen!"},
        {"dns://127.0.0.2/dyn.example?a=<I>", "", kKey, OutcomeKind::FormIncomplete,
         "Kein Hostname (HOST) eingetragen!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urlTemplate);
        state.config.updateUrl = c.urlTemplate;
        state.config.host = c.host;
        state.config.user = c.user;
        Run();
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == OutcomeKind::BadTemplate) {
            EXPECT_EQ(outcome.tooltip, c.status);
            EXPECT_TRUE(outcome.line.ends_with(std::string("| Letzte-IP:                 | "
                                                           "Online-IP:                 | ") +
                                               c.status))
                << outcome.line;
        } else {
            EXPECT_EQ(outcome.statusText, c.status);
        }
    }
}

// One name server through a run of each kind: each answer as an HTTP
// provider's reply of its kind is taken, with the same files written.
TEST_F(DnsRunTest, TheServersAnswerTakesTheOutcomeOfAProvidersReply) {
    using enum OutcomeKind;
    const fs::path lastIp = ip / "home.dyn.example_ip";
    struct Step {
        const char* what;
        bool forced;
        OutcomeKind kind;
        int messages;  // the server's count after the run
    };
    const Step steps[] = {
        {"first run: NOERROR", false, Accepted, 1},
        {"last address gone: REFUSED", false, Refused, 2},
        {"the refused message is not sent again", false, RefusedBefore, 2},
        {"forced: SERVFAIL asks to wait", true, TryLater, 3},
        {"forced, while the wait lasts: nothing sent", true, Held, 3},
    };
    std::vector<RunOutcome> outcomes;
    std::vector<int> counts;
    std::vector<std::string> memos;
    RunOutcome offline;
    const bool ran = test::RunInPrivateNetwork([&] {
        std::vector<std::string> echoes;
        for (std::size_t i = 0; i <= std::size(steps); ++i) {
            echoes.insert(echoes.end(), {"", test::HttpResponse("200 OK", "203.0.113.7\n")});
        }
        test::LocalHttpServer echo(echoes, "127.0.0.1", 80);
        FakeUpdateServer server({LDNS_RCODE_NOERROR, LDNS_RCODE_REFUSED, LDNS_RCODE_SERVFAIL});
        for (const Step& step : steps) {
            if (std::string(step.what).starts_with("last address gone")) fs::remove(lastIp);
            outcomes.push_back(Run(step.forced));
            counts.push_back(server.Messages());
            memos.push_back(Read(ip / "home.dyn.example_hold"));
        }
        // No server on the port: a provider without reply, whose update
        // goes out again on the next run.
        state.config.updateUrl = "dns://127.0.0.2:5301/dyn.example?a=<I>";
        offline = Run();
    });
    if (!ran) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(outcomes.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(outcomes[i].kind, steps[i].kind) << outcomes[i].line;
        EXPECT_EQ(counts[i], steps[i].messages);
    }
    EXPECT_EQ(outcomes[0].line, std::string(kHead) +
                                    "Letzte-IP: Force-Update!   | Online-IP: 203.0.113.7     | " +
                                    "Status(Server): NOERROR");
    EXPECT_EQ(outcomes[0].tooltip, "Status(Server): NOERROR");
    EXPECT_TRUE(outcomes[1].line.ends_with("| Status(Server): REFUSED")) << outcomes[1].line;
    EXPECT_TRUE(outcomes[3].line.ends_with("| Status(Server): SERVFAIL")) << outcomes[3].line;
    // The wait concerns the server and port the updates go to.
    EXPECT_TRUE(memos[3].ends_with("\ndns://127.0.0.2:5300\n")) << memos[3];

    EXPECT_EQ(offline.kind, ProviderOffline) << offline.line;
    EXPECT_TRUE(offline.line.ends_with("| Status(Server): DynDNS-Server ist Offline!"));
    EXPECT_FALSE(fs::exists(lastIp)) << "the forced runs forgot it; nothing stored since";
    EXPECT_EQ(Read(ip / "home.dyn.example_hold"), memos[3]) << "no hold of its own";
}

// Each name of a list is a message of its own, and the template is checked
// for each: a name outside the zone fails alone.
TEST_F(DnsRunTest, EachNameOfAListIsAnUpdateOfItsOwn) {
    state.config.host = "a.dyn.example, b.example.org, c.dyn.example";
    RecordedRun run;
    int messages = 0;
    const bool ran = test::RunInPrivateNetwork([&] {
        test::LocalHttpServer echo({"", test::HttpResponse("200 OK", "203.0.113.7\n")}, "127.0.0.1",
                                   80);
        FakeUpdateServer server({LDNS_RCODE_NOERROR, LDNS_RCODE_NOERROR});
        run = RunAndRecord(state.Input());
        messages = server.Messages();
    });
    if (!ran) GTEST_SKIP() << "needs a network namespace (root)";
    EXPECT_EQ(messages, 2);
    ASSERT_EQ(run.outcome.hosts.size(), 3u);
    EXPECT_EQ(run.outcome.hosts[0].kind, OutcomeKind::Accepted);
    EXPECT_EQ(run.outcome.hosts[1].kind, OutcomeKind::BadTemplate);
    EXPECT_EQ(run.outcome.hosts[1].tooltip,
              "Status(Client): DNS-Vorlage (UURL) unbrauchbar: host name not in zone dyn.example");
    EXPECT_EQ(run.outcome.hosts[2].kind, OutcomeKind::Accepted);
    EXPECT_EQ(Read(ip / "c.dyn.example_ip"), "203.0.113.7");
    EXPECT_FALSE(fs::exists(ip / "b.example.org_ip"));
}

}  // namespace
}  // namespace pelorus
