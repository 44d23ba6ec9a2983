// Watch mode's run thread when a stop signal comes during a run.
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

#include "app/run_thread.h"
#include "core/startup.h"
#include "support/private_network.h"
#include "support/run_setup.h"
#include "support/temp_dir.h"
#include "update/fetch_url.h"

namespace pelorus {
namespace {

using test::RunInPrivateNetwork;
namespace fs = std::filesystem;

// Takes a connection on `listener`, once one is there.
platform::Fd Accept(int listener) {
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 60000) != 1) return platform::Fd(-1);
    return platform::Fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// The run asks an echo service that takes the request and never answers; the
// stop cancels the transfer, and the thread must be let end on its own and
// write nothing, not be left behind for the process to leave without it.
TEST(RunThread, AStopDuringARunLetsTheThreadEndAndWritesNothing) {
    test::RunFolder folder;
    const test::TempDir& app = folder.app;
    test::RunSetUp& state = folder.state;
    state.logLevel = "2";  // every run logged
    state.config = {.name = "home",
                    .host = "myhost.dnshome.de",
                    .updateUrl = "http://127.0.0.2/u?h=<H>&ip=<I>",
                    .user = "user",
                    .password = "pw"};
    bool ended = false;
    const bool ran = RunInPrivateNetwork([&] {
        const platform::Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(
            ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener.get(), 4), 0);
        RunThread run;
        run.Start(state, state.Input());
        // The probe's connection, then the request's: once its bytes are
        // here, the run waits for the answer.
        { const platform::Fd probe = Accept(listener.get()); }
        const platform::Fd request = Accept(listener.get());
        ASSERT_GE(request.get(), 0);
        char byte = 0;
        ASSERT_EQ(::recv(request.get(), &byte, 1, MSG_PEEK), 1);
        // Far longer than the transfer takes to notice it is cancelled.
        ended = run.Stop(std::chrono::seconds(10));
    });
    SetTransfersCancelled(false);
    if (!ran) GTEST_SKIP() << "needs a network namespace (root)";
    EXPECT_TRUE(ended);
    EXPECT_TRUE(fs::is_empty(app / "Logs"));
    EXPECT_TRUE(fs::is_empty(app / "IP"));
}

}  // namespace
}  // namespace pelorus
