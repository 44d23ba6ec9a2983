// The configuration the windows show and the user edits, and the runs made
// with it.
#include <QAction>
#include <QTimer>

#include "core/config_file.h"
#include "platform/platform.h"
#include "ui/gui.h"
#include "ui/main_window.h"
#include "ui/network_watch.h"
#include "ui/notices.h"
#include "ui/outcome_view.h"
#include "ui/run_queue.h"
#include "ui/url_editor_window.h"
#include "update/update_request.h"

namespace pelorus::ui {

void Gui::LoadAndShow(const std::string& path) {
    // No path is no failure here: the window simply shows no configuration.
    if (path.empty()) return;
    const ConfigLoad load = LoadConfig(options_, path);
    if (!load.loaded) {
        ShowStatus(load.failure);
        ShowTrayPicture(TrayPicture::Error);
        return;
    }
    const std::optional<LoadedConfig>& loaded = load.loaded;
    Config config = loaded->config;
    ApplyLoadedScheme(config);
    // The template of the file before is no own template of this one.
    if (editor_ != nullptr) editor_->ForgetOwnTemplate();
    ShowConfig(config);
    KeepUserTemplate();
    ShowStatus(loaded->fileName + " geladen");
    ShowTrayPicture(TrayPicture::Normal);
    ApplyTimerState();
}

void Gui::ShowConfig(const Config& config) {
    config_ = config;
    if (main_ != nullptr) main_->ShowConfig(config_);
    if (editor_ != nullptr) editor_->ShowConfig(config_);
}

void Gui::FormEdited() {
    if (main_ != nullptr) main_->ReadInto(config_);
    if (editor_ != nullptr) editor_->ReadInto(config_);
    if (!config_.password.empty()) platform::KeepOutOfCoreDumps();
}

void Gui::HostNameEdited() {
    FormEdited();  // the typed host name first, whichever signal came first
    Config config = config_;
    // Not remembered: a template the host name filled in is the program's.
    ShowStatus(FindProviderTemplate(config, userTemplate_));
    ShowConfig(config);
}

void Gui::SslClicked() {
    FormEdited();
    Config config = config_;
    ApplySslScheme(config);
    ShowConfig(config);
    KeepUserTemplate();
}

void Gui::KeepUserTemplate() { userTemplate_ = OwnTemplate{config_.updateUrl, config_.ssl}; }

void Gui::ApplyTimerState() {
    if (config_.timer) {
        if (timer_ != nullptr) timer_->start(options_.timerMinutes * 60000);
        // An address change runs within seconds; the timer stays for what no
        // local event shows (the router's public IPv4 address).
        if (networkWatch_ == nullptr && main_ != nullptr) {
            networkWatch_ = new NetworkWatch([this] { runs_->Request(RunKind::Network); }, main_);
        }
        // Switching the timer on runs at once, in turn with the other runs.
        runs_->Request(RunKind::Update);
    } else {
        StopUpdateTimer();
    }
}

void Gui::ShowRunOutcome(RunKind kind, const RunInput& input, const RunOutcome& outcome) {
    memory_.onlineIp = outcome.onlineIp;
    if (!outcome.nextRunTime.empty()) memory_.nextRunTime = outcome.nextRunTime;
    memory_.nsLookupCounter = outcome.nsLookupCounter;
    ShowStatus(outcome.statusText);
    // Made of the run's own host name and address, not those of the form now.
    if (outcome.tooltip) {
        ShowTrayTooltip(TooltipText(input.config, outcome.onlineIp, *outcome.tooltip));
    }
    if (const auto picture = TrayPictureOf(outcome.kind)) ShowTrayPicture(*picture);
    if (notices_ != nullptr) {
        const bool byHand = kind == RunKind::Update || kind == RunKind::Force;
        const bool inView = main_ != nullptr && main_->isVisible() && !main_->isMinimized();
        notices_->RunEnded(outcome, input.config.host, config_.notices, byHand && inView);
    }
}

}  // namespace pelorus::ui
