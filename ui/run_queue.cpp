#include "ui/run_queue.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/frontend.h"
#include "ui/gui.h"
#include "update/fetch_url.h"
#include "update/update_cycle.h"

namespace pelorus::ui {

// The frontend of a run's thread: the form as it stood when the run started,
// and everything shown passed on to the GUI thread, in order.
class RunFrontend final : public Frontend {
public:
    RunFrontend(RunInbox& inbox, Gui& gui, const AppState& run)
        : inbox_(inbox),
          gui_(gui),
          run_(run),
          hasMainWindow_(gui.HasMainWindow()),
          ssl_(gui.SslChecked()),
          timerDown_(gui.TimerToggleDown()) {
        for (FormField field : {FormField::Name, FormField::HostName, FormField::UserName,
                                FormField::Password, FormField::UpdateUrl}) {
            fields_[Index(field)] = gui.FieldText(field);
        }
    }

    bool HasMainWindow() const override { return hasMainWindow_; }
    void ShowStatusText(const std::string& text) override {
        Post([&gui = gui_, text] { gui.ShowStatusText(text); });
    }
    void ShowTrayPicture(TrayPicture picture) override {
        Post([&gui = gui_, picture] { gui.ShowTrayPicture(picture); });
    }
    void SetTrayTooltip(const std::string& text) override {
        // Made of the run's own host name and address, not those of the form now.
        Post([&gui = gui_, full = Gui::TooltipText(run_, text)] { gui.ShowTrayTooltip(full); });
    }
    std::string FieldText(FormField field) const override { return fields_[Index(field)]; }
    void SetFieldText(FormField field, const std::string& text) override {
        Post([&gui = gui_, field, text] { gui.SetFieldText(field, text); });
    }
    bool SslChecked() const override { return ssl_; }
    void SetSslChecked(bool checked) override {
        Post([&gui = gui_, checked] { gui.SetSslChecked(checked); });
    }
    bool TimerToggleDown() const override { return timerDown_; }
    void SetTimerToggle(bool down) override {
        Post([&gui = gui_, down] { gui.SetTimerToggle(down); });
    }
    void StartUpdateTimer(int intervalMs) override {
        Post([&gui = gui_, intervalMs] { gui.StartUpdateTimer(intervalMs); });
    }
    void StopUpdateTimer() override {
        Post([&gui = gui_] { gui.StopUpdateTimer(); });
    }
    // A run asks nothing: a box would only tell, and shows on the GUI thread.
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override {
        Post([&gui = gui_, title, text, icon, buttons] {
            gui.ShowMessage(title, text, icon, buttons);
        });
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
    std::optional<std::string> ChooseFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    // Ending the program is the GUI thread's: quitting cancels the run first.
    void Shutdown() override {}

private:
    static std::size_t Index(FormField field) {
        return static_cast<std::size_t>(field) - static_cast<std::size_t>(FormField::Name);
    }
    void Post(std::function<void()> call) { inbox_.Post(std::move(call)); }

    RunInbox& inbox_;
    Gui& gui_;
    const AppState& run_;
    const bool hasMainWindow_;
    const bool ssl_;
    const bool timerDown_;
    std::string fields_[5];
};

namespace {

// Everything a run writes into the state.
constexpr std::string AppState::*kRunResults[] = {
    &AppState::configName,  &AppState::hostName,          &AppState::userName,
    &AppState::password,    &AppState::updateUrlTemplate, &AppState::logFilePath,
    &AppState::logsDir,     &AppState::lastIpFilePath,    &AppState::lastIp,
    &AppState::onlineIp,    &AppState::serverReply,       &AppState::updateUrl,
    &AppState::nextRunTime, &AppState::lastIp6FilePath,   &AppState::lastIp6,
    &AppState::onlineIp6,
};

}  // namespace

void RunInbox::Post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void RunInbox::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void RunInbox::Deliver() {
    // One at a time: a call may clear the rest (quitting) or add more.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty()) return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
}

RunQueue::RunQueue(Gui& gui, AppState& state) : gui_(gui), state_(state) {}

RunQueue::~RunQueue() { Cancel(); }

void RunQueue::Request(RunKind kind) {
    if (run_ == nullptr) {
        Start(kind);
        return;
    }
    // A timer that falls behind ticks once, as a late timer does.
    if (kind == RunKind::Tick &&
        std::find(waiting_.begin(), waiting_.end(), kind) != waiting_.end())
        return;
    waiting_.push_back(kind);
}

void RunQueue::Start(RunKind kind) {
    cancelled_ = false;
    before_ = std::make_unique<AppState>(state_);
    run_ = std::make_unique<AppState>(state_);
    frontend_ = std::make_unique<RunFrontend>(inbox_, gui_, *run_);  // reads the form now
    run_->frontend = frontend_.get();
    run_->cancelled = &cancelled_;
    run_->hooks.queueRun = nullptr;
    if (!worker_.joinable()) worker_ = std::thread(&RunQueue::WorkerLoop, this);
    AppState* run = run_.get();
    const bool force = kind == RunKind::Force;
    {
        std::lock_guard lock(mutex_);
        job_ = [this, run, force] {
            if (force) {
                ForceUpdate(*run);
            } else {
                RunUpdateCycle(*run);
            }
            // After everything the run showed, so the results land last.
            inbox_.Post([this] { Finish(); });
        };
    }
    wake_.notify_one();
}

void RunQueue::Finish() {
    if (run_ == nullptr) return;
    // A field the GUI thread wrote meanwhile (another configuration loaded)
    // keeps that later value, as if the run had ended before.
    for (std::string AppState::*field : kRunResults) {
        if (state_.*field == before_.get()->*field) state_.*field = run_.get()->*field;
    }
    if (state_.nsLookupCounter == before_->nsLookupCounter) {
        state_.nsLookupCounter = run_->nsLookupCounter;
    }
    run_.reset();
    before_.reset();
    frontend_.reset();
    if (!waiting_.empty()) {
        const RunKind next = waiting_.front();
        waiting_.pop_front();
        Start(next);
    }
}

void RunQueue::Cancel() {
    waiting_.clear();
    if (worker_.joinable()) {
        cancelled_ = true;
        SetTransfersCancelled(true);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        worker_.join();
        stop_ = false;
        job_ = nullptr;
        SetTransfersCancelled(false);  // the version check may still ask
    }
    // What the cancelled run sent is not shown any more.
    inbox_.Clear();
    run_.reset();
    before_.reset();
    frontend_.reset();
}

void RunQueue::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
        if (stop_) return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace pelorus::ui
