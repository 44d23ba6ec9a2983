#include "ui/settle_frames.h"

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
        for (QWindow* window : windows) {
            windows_.append(window);
            window->installEventFilter(this);
        }
        qApp->installEventFilter(this);
    }
    ~FrameWatch() override {
        qApp->removeEventFilter(this);
        for (const QPointer<QWindow>& window : windows_) {
            if (window != nullptr) window->removeEventFilter(this);
        }
    }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    /// Asks every window for an update; true once all have had one, with no
    /// painting among them (a paint commits a new frame, to be waited for too).
    bool Round(QEventLoop& loop) {
        loop_ = &loop;
        answered_.clear();
        painted_ = false;
        for (const QPointer<QWindow>& window : windows_) {
            if (window != nullptr && window->isVisible()) {
                window->requestUpdate();
            } else {
                answered_.insert(window.data());
            }
        }
        if (!AllAnswered()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        loop_ = nullptr;
        return AllAnswered() && !painted_;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_ = true;
        } else if (event->type() == QEvent::UpdateRequest) {
            answered_.insert(watched);
            if (AllAnswered() && loop_ != nullptr) loop_->quit();
        }
        return false;
    }

private:
    bool AllAnswered() const { return answered_.size() >= windows_.size(); }

    QList<QPointer<QWindow>> windows_;
    QSet<QObject*> answered_;
    bool painted_ = false;
    QEventLoop* loop_ = nullptr;
};

}  // namespace

void SettleFrames(std::chrono::milliseconds limit) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    QList<QWindow*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) shown.append(window);
    }
    if (shown.isEmpty()) return;
    FrameWatch watch(shown);
    QEventLoop loop;
    // A compositor need not answer frames of a window it does not show
    // (minimised, on another workspace): then the limit ends the wait.
    QTimer deadline;
    deadline.setSingleShot(true);
    bool expired = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        expired = true;
        loop.quit();
    });
    deadline.start(limit);
    // A few rounds at most: a window that keeps painting is let go at the limit.
    for (int round = 0; round < 4 && !expired; ++round) {
        if (watch.Round(loop)) return;
    }
}

}  // namespace pelorus::ui
