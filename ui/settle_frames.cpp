#include "ui/settle_frames.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>

namespace pelorus::ui {
namespace {

// Sees each window's update request, which Qt delivers only once the frame
// callback it waits for has come, and any painting the requests set off.
class FrameWatch final : public QObject {
public:
    explicit FrameWatch(const QList<QWindow*>& windows) {
        for (QWindow* window : windows) windows_.append(window);
        // On the application: it sees the windows' events and every widget's paint.
        qApp->installEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeEventFilter(this); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    /// Asks every shown window for an update.
    void Ask() {
        answered_.clear();
        expected_.clear();
        painted_ = false;
        for (const QPointer<QWindow>& window : windows_) {
            if (window != nullptr && window->isVisible()) {
                expected_.insert(window.data());
                window->requestUpdate();
            }
        }
    }
    bool AllAnswered() const { return answered_.size() >= expected_.size(); }
    /// Whether the answers set off painting, which commits a new frame.
    bool Painted() const { return painted_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_ = true;
        } else if (event->type() == QEvent::UpdateRequest && expected_.contains(watched)) {
            answered_.insert(watched);
        }
        return false;
    }

private:
    QList<QPointer<QWindow>> windows_;
    // Only the windows asked count: widgets get update requests of their own,
    // which say nothing of frames.
    QSet<const QObject*> expected_;
    QSet<const QObject*> answered_;
    bool painted_ = false;
};

}  // namespace

bool LeaveWindowsAtExit() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void SettleFrames(std::chrono::milliseconds limit) {
    if (!LeaveWindowsAtExit()) return;  // only Wayland's client frees frames on two threads
    QList<QWindow*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) shown.append(window);
    }
    if (shown.isEmpty()) return;
    FrameWatch watch(shown);
    // A compositor need not answer frames of a window it does not show
    // (minimised, on another workspace): then the limit ends the wait. The
    // timer only wakes the wait; processEvents, unlike an event loop, also
    // runs after the application was told to quit.
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(limit);
    // A few rounds at most: a window that keeps painting is let go.
    for (int round = 0; round < 4; ++round) {
        watch.Ask();
        while (!watch.AllAnswered() && clock.elapsed() < limit.count()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                            QEventLoop::ExcludeUserInputEvents);
        }
        if (!watch.AllAnswered() || !watch.Painted()) return;
    }
}

}  // namespace pelorus::ui
