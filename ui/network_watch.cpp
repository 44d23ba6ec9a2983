#include "ui/network_watch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/address_watch.h"

namespace pelorus::ui {

NetworkWatch::NetworkWatch(std::function<void()> requestRun, QObject* parent)
    : QObject(parent),
      requestRun_(std::move(requestRun)),
      watch_(std::make_unique<platform::AddressWatch>()) {
    setObjectName(QStringLiteral("networkWatch"));
    // Without a routing socket the update timer alone goes on.
    if (watch_->Fd() < 0) return;
    notifier_ = new QSocketNotifier(watch_->Fd(), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Readable(); });
    due_ = new QTimer(this);
    due_->setSingleShot(true);
    QObject::connect(due_, &QTimer::timeout, this, [this] { Fire(); });
}

NetworkWatch::~NetworkWatch() = default;

void NetworkWatch::Readable() {
    if (!watch_->Drain()) return;
    pacing_.Event(RunPacing::Clock::now());
    Schedule();
}

void NetworkWatch::Schedule() {
    const auto due = pacing_.NextDue();
    if (!due) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(*due - RunPacing::Clock::now(), RunPacing::Clock::duration::zero()));
    due_->start(wait);
}

void NetworkWatch::Fire() {
    const auto now = RunPacing::Clock::now();
    // An event came after the timer was set: its quiet period goes on.
    if (pacing_.RunDue(now) != RunCause::Event) {
        Schedule();
        return;
    }
    pacing_.Started(now, RunCause::Event);
    requestRun_();
}

}  // namespace pelorus::ui
