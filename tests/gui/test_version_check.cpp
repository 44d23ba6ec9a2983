#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "support/local_http_server.h"
#include "ui/version_check.h"

namespace pelorus::ui {
namespace {

// A server on 127.0.0.1 that takes connections and never answers.
class SilentServer {
public:
    SilentServer() {
        int port = 0;
        std::tie(listener_, port) = test::BindTcp("127.0.0.1", 0, 4);
        url_ = "https://127.0.0.1:" + std::to_string(port) + "/pelorus.version";
    }
    ~SilentServer() {
        for (int client : clients_) close(client);
        close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    const std::string& Url() const { return url_; }
    /// Waits for the next connection; false when none came.
    bool Accept(bool hangUp) {
        pollfd waiter{listener_, POLLIN, 0};
        if (poll(&waiter, 1, 30000) != 1) return false;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return false;
        if (hangUp) {
            close(client);
        } else {
            clients_.push_back(client);
        }
        return true;
    }

private:
    int listener_ = -1;
    std::string url_;
    std::vector<int> clients_;
};

// The check waits off the GUI thread and hands its verdict back to it;
// closing the window it was asked from ends it and drops its verdict.
TEST(VersionCheckThread, AnswersOnTheGuiThreadAndEndsWithItsWindow) {
    int argc = 1;
    char name[] = "test_version_check";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    SilentServer server;
    const std::thread::id gui = std::this_thread::get_id();

    {
        QWidget window;
        window.show();
        auto* check = new VersionCheck(&window);
        std::optional<VersionVerdict> verdict;
        std::thread::id answeredOn;
        check->Start(server.Url(), "201805260000", [&](VersionVerdict v) {
            verdict = v;
            answeredOn = std::this_thread::get_id();
        });
        ASSERT_TRUE(server.Accept(true));
        QElapsedTimer waited;
        waited.start();
        while (!verdict && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(*verdict, VersionVerdict::Unreachable);
        EXPECT_EQ(answeredOn, gui);
        EXPECT_FALSE(check->Busy());
    }

    QWidget window;
    window.show();
    auto* check = new VersionCheck(&window);
    bool answered = false;
    check->Start(server.Url(), "201805260000", [&](VersionVerdict) { answered = true; });
    // The server holds the check; the GUI thread is free meanwhile.
    ASSERT_TRUE(server.Accept(false));
    EXPECT_TRUE(check->Busy());
    window.hide();
    EXPECT_FALSE(check->Busy());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(answered);

    // Quitting ends it too, also where the windows stay as they are.
    window.show();
    check->Start(server.Url(), "201805260000", [&](VersionVerdict) { answered = true; });
    ASSERT_TRUE(server.Accept(false));
    EXPECT_TRUE(check->Busy());
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    EXPECT_FALSE(check->Busy());
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace pelorus::ui
