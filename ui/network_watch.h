#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "core/run_pacing.h"

class QSocketNotifier;
class QTimer;

namespace pelorus::platform {
class AddressWatch;
}

namespace pelorus::ui {

/// Asks for a run when the kernel reports a change that may move the
/// published addresses, paced by RunPacing as watch mode's runs are; the
/// update timer runs apart from it. While idle it only waits on the routing
/// socket: no timer runs until an event starts one.
class NetworkWatch final : public QObject {
    Q_OBJECT

public:
    NetworkWatch(std::function<void()> requestRun, QObject* parent);
    ~NetworkWatch() override;

private:
    void Readable();
    void Schedule();
    void Fire();

    std::function<void()> requestRun_;
    std::unique_ptr<platform::AddressWatch> watch_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* due_ = nullptr;
    RunPacing pacing_;
};

}  // namespace pelorus::ui
