// The platform layer's waits: a wake event seen by a wait, and the probe's
// TCP connect ending at its time or at a stop.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/descriptor.h"
#include "platform/sockets.h"
#include "platform/wait.h"
#include "platform/wake_event.h"

namespace pelorus {
namespace {

using Clock = std::chrono::steady_clock;

TEST(WaitReadable, SeesAWakeEventUntilItIsCleared) {
    platform::WakeEvent first;
    platform::WakeEvent second;
    ASSERT_GE(first.Fd(), 0);
    ASSERT_GE(second.Fd(), 0);

    second.Signal();
    auto ready = platform::WaitReadable({first.Fd(), second.Fd(), -1}, 60000);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(*ready, (std::vector<bool>{false, true, false}));

    second.Clear();
    ready = platform::WaitReadable({first.Fd(), second.Fd(), -1}, 0);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(*ready, (std::vector<bool>{false, false, false}));
}

// A loopback listener that never accepts; with no room left in its queue, a
// further connect gets no answer at all and waits.
class Listener {
public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        if (::bind(fd_.get(), raw, length) == 0 && ::listen(fd_.get(), 0) == 0 &&
            ::getsockname(fd_.get(), raw, &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    std::uint16_t Port() const { return port_; }

private:
    platform::Fd fd_;
    std::uint16_t port_ = 0;
};

constexpr platform::Ipv4Bytes kLoopback{127, 0, 0, 1};

TEST(TcpConnectionOpens, TrueForAListenerFalseForAPortNoOneListensOn) {
    std::uint16_t closedPort = 0;
    {
        const Listener gone;
        closedPort = gone.Port();
    }
    const Listener listener;
    ASSERT_NE(listener.Port(), 0);
    ASSERT_NE(closedPort, 0);
    const auto never = [] { return false; };
    EXPECT_TRUE(platform::TcpConnectionOpens(kLoopback, listener.Port(), 60000, never));
    EXPECT_FALSE(platform::TcpConnectionOpens(kLoopback, closedPort, 60000, never));
}

TEST(TcpConnectionOpens, AConnectNoOneAnswersEndsAtItsTimeOrAtAStop) {
    const Listener listener;
    ASSERT_NE(listener.Port(), 0);
    const auto never = [] { return false; };
    // Fills the listener's queue: it holds this one connection and drops the next.
    ASSERT_TRUE(platform::TcpConnectionOpens(kLoopback, listener.Port(), 60000, never));

    auto start = Clock::now();
    EXPECT_FALSE(platform::TcpConnectionOpens(kLoopback, listener.Port(), 300, never));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));

    // Asked again and again; the third answer is a stop.
    std::atomic<int> asked{0};
    const auto stopOnThird = [&asked] { return ++asked >= 3; };
    start = Clock::now();
    EXPECT_FALSE(platform::TcpConnectionOpens(kLoopback, listener.Port(), 120000, stopOnThird));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(asked.load(), 3);
}

}  // namespace
}  // namespace pelorus
