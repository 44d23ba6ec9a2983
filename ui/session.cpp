#include "ui/session.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <string_view>
#include <utility>

#include "core/config_file.h"
#include "core/text.h"
#include "desktop/autostart.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/network_watch.h"
#include "ui/outcome_view.h"
#include "ui/settle_frames.h"
#include "ui/top_window.h"
#include "ui/translation.h"
#include "ui/version_check.h"

namespace pelorus::ui {

Session::Session(const Options& options, Dialogs& dialogs, QObject* parent)
    : QObject(parent), options_(options), dialogs_(dialogs) {
    setObjectName(QStringLiteral("session"));
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("updateTimer"));
    QObject::connect(timer_, &QTimer::timeout, this, [this] { runs_->Request(RunKind::Tick); });
    runs_ = std::make_unique<RunQueue>(
        options_, config_, memory_,
        [this](RunKind kind, const RunInput& input, const RunOutcome& outcome) {
            ShowRunOutcome(kind, input, outcome);
        },
        [this](const ProofReport& report) { ShowProof(report); });
}

Session::~Session() { Shutdown(); }

bool Session::RunBusy() const { return runs_ != nullptr && runs_->Busy(); }

void Session::Load(const std::string& path) {
    // No path is no failure here: the window simply shows no configuration.
    if (path.empty()) return;
    const ConfigLoad load = LoadConfig(options_, path);
    if (!load.loaded) {
        ShowStatus(load.failure);
        SetTrayPicture(TrayPicture::Error);
        return;
    }
    Config config = load.loaded->config;
    ApplyLoadedScheme(config);
    // The template of the file before is no own template of this one.
    emit configLoaded();
    ShowConfig(config);
    KeepUserTemplate();
    ShowStatus(FillText(QT_TRANSLATE_NOOP("Pelorus", "%1 geladen"), {load.loaded->fileName}));
    SetTrayPicture(TrayPicture::Normal);
    ApplyTimerState();
}

void Session::ChooseAndLoad() {
    // Where Ctrl+S saves, so the dialog lists what was saved. Not appDir: a
    // portable copy started from another folder saves there, and an
    // installed one has made appDir its current folder.
    std::string folder = platform::CurrentDirectory();
    if (folder.empty()) folder = options_.appDir;
    if (!folder.ends_with('/')) folder += '/';
    const auto chosen = dialogs_.ChooseFile(
        Tr(QT_TRANSLATE_NOOP("Pelorus", "Wähle eine Konfigurationsdatei..")).toStdString(), folder);
    if (chosen) Load(*chosen);
}

void Session::Save() { ShowStatus(SaveConfig(config_)); }

void Session::ShowConfig(const Config& config) {
    config_ = config;
    emit configChanged(config_);
}

void Session::Edit(const Config& config) {
    config_ = config;
    if (!config_.password.empty()) platform::KeepOutOfCoreDumps();
}

void Session::EditHostName(const Config& config) {
    Edit(config);
    Config found = config_;
    // Not remembered: a template the host name filled in is the program's.
    ShowStatus(FindProviderTemplate(found, userTemplate_));
    ShowConfig(found);
}

void Session::EditTemplate(const Config& config) {
    Edit(config);
    KeepUserTemplate();
}

void Session::ClickSsl(const Config& config) {
    Edit(config);
    Config secured = config_;
    ApplySslScheme(secured);
    ShowConfig(secured);
    KeepUserTemplate();
}

void Session::KeepUserTemplate() { userTemplate_ = OwnTemplate{config_.updateUrl, config_.ssl}; }

void Session::SwitchTimer(bool on) {
    // Whoever flipped the switch (its button, its key, the tray), its state
    // comes with the command: no other edit needs to have come first.
    config_.timer = on;
    ApplyTimerState();
}

void Session::ApplyTimerState() {
    if (config_.timer) {
        timer_->start(options_.timerMinutes * 60000);
        // An address change runs within seconds; the timer stays for what no
        // local event shows (the router's public IPv4 address).
        if (networkWatch_ == nullptr) {
            networkWatch_ = new NetworkWatch([this] { runs_->Request(RunKind::Network); }, this);
        }
        // Switching the timer on runs at once, in turn with the other runs.
        runs_->Request(RunKind::Update);
    } else {
        StopUpdateTimer();
    }
}

void Session::StopUpdateTimer() {
    if (timer_ != nullptr) timer_->stop();
    delete networkWatch_;
    networkWatch_ = nullptr;
}

// Saved with the configuration, as the timer's switch is.
void Session::ToggleNotices() { config_.notices = !config_.notices; }

void Session::RequestRun(RunKind kind) { runs_->Request(kind); }

void Session::OpenLog() {
    LogOpening opening = OpenLogFile(options_.appDir, config_);
    Tell(opening.reply);
    WatchOpener(std::move(opening.watch));
}

void Session::WatchOpener(std::optional<OpenerWatch> watch) {
    if (!watch) return;
    auto opener = std::make_shared<OpenerWatch>(std::move(*watch));
    auto* notifier = new QSocketNotifier(opener->opener.Descriptor(), QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this, opener, notifier] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        if (const std::string text = OpenerEndedText(*opener); !text.empty()) ShowStatus(text);
    });
}

void Session::ToggleAutostart() { Tell(pelorus::ToggleAutostart(config_.name)); }

void Session::OpenAutostartFolder() {
    Tell(LaunchExternal("Explorer", GetSpecialFolder(CSIDL_STARTUP)));
}

void Session::OpenLink(const std::string& url) { Tell(LaunchExternal("Internet", url)); }

void Session::CheckVersion(QWidget* window) {
    CheckForNewVersion(
        options_, dialogs_, [this](const std::string& text) { ShowStatus(text); }, window);
}

void Session::Tell(const CommandReply& reply) {
    if (!reply.warning.empty()) {
        dialogs_.Ask("Pelorus", Localized(reply.warning).toStdString(), MessageIcon::Warning,
                     MessageButtons::Ok);
    }
    if (!reply.status.empty()) ShowStatus(reply.status);
}

void Session::ShowMainWindow() { emit mainWindowWanted(); }

void Session::Quit() {
    // The windows hide first, with their frames settled; where they are left
    // for the display server to drop, they stay as they are.
    if (!LeaveWindowsAtExit()) emit quitting();
    // A run that waits on the network ends now and leaves no trace.
    runs_->Cancel();
    quitRequested_ = true;
    if (LeaveWindowsAtExit()) {
        // Not quit: that would ask the windows to close.
        QCoreApplication::exit(0);
        return;
    }
    QCoreApplication::quit();
}

void Session::TrayShown() { trayAvailable_ = true; }

void Session::ShowStatus(const std::string& text) {
    SetStatusText("  " + Localized(text).toStdString());
}

void Session::SetStatusText(const std::string& text) {
    statusText_ = text;
    emit statusChanged(Q(text));
}

void Session::SetTrayPicture(TrayPicture picture) {
    proofFailures_.clear();
    trayPicture_ = picture;
    emit trayPictureChanged(picture);
}

std::string Session::TooltipText(const std::string& host, const std::string& onlineIp,
                                 const std::string& text) const {
    // The panel's own length limit cuts what it must; nothing is cut here.
    if (config_.timer || !host.empty() || !onlineIp.empty()) {
        return options_.userAgent + " > " + host + "\n" + Localized(text).toStdString();
    }
    return options_.userAgent;
}

void Session::ShowTrayTooltip(const std::string& tooltip) {
    trayTooltip_ = tooltip;
    emit trayTooltipChanged(Q(trayTooltip_));
}

void Session::SetTrayTooltip(const std::string& text) {
    ShowTrayTooltip(TooltipText(config_.host, memory_.onlineIp, text));
}

void Session::Remember(const RunMemory& memory) { memory_ = memory; }

void Session::ShowRunOutcome(RunKind kind, const RunInput& input, const RunOutcome& outcome) {
    RunMemory next = memory_;
    next.onlineIp = outcome.onlineIp;
    if (!outcome.nextRunTime.empty()) next.nextRunTime = outcome.nextRunTime;
    next.nsLookupCounter = outcome.nsLookupCounter;
    Remember(next);
    ShowStatus(outcome.statusText);
    // Made of the run's own host name and address, not those of the form now.
    if (outcome.tooltip) {
        runHost_ = input.config.host;
        runOnlineIp_ = outcome.onlineIp;
        runTooltip_ = *outcome.tooltip;
        runWasList_ = !outcome.hosts.empty();
        ShowTrayTooltip(TooltipText(runHost_, runOnlineIp_, runTooltip_));
    }
    if (const auto picture = TrayPictureOf(outcome.kind)) SetTrayPicture(*picture);
    emit runEnded(kind, input, outcome);
}

void Session::ShowProof(const ProofReport& report) {
    // Pending says nothing new: the run's own text stands until the end.
    if (quitRequested_ || report.state == ProofState::Pending) return;
    const std::string status = report.status + report.ipv6Note;
    if (runWasList_) {
        // A list's tooltip has a line per name: this name's line tells its proof.
        const std::string head = report.host + " | ";
        std::string lines;
        std::string_view rest = runTooltip_;
        for (bool first = true;; first = false) {
            const std::size_t end = rest.find('\n');
            std::string line(rest.substr(0, end));
            if (line.starts_with(head)) line = head + status;
            lines += (first ? "" : "\n") + line;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        runTooltip_ = lines;
        ShowStatus(ClockTime() + " | " + head + status);
    } else {
        runTooltip_ = status;
        ShowStatus(ClockTime() + " | " + status);
    }
    ShowTrayTooltip(TooltipText(runHost_, runOnlineIp_, runTooltip_));
    if (report.state == ProofState::NotConfirmed) {
        // Over an error picture of the run's own it only joins it: that one
        // stays when the proof is confirmed later.
        if (trayPicture_ != TrayPicture::Error || !proofFailures_.empty()) {
            if (trayPicture_ != TrayPicture::Error) SetTrayPicture(TrayPicture::Error);
            proofFailures_.insert(report.host);
        }
    } else if (report.state == ProofState::Confirmed && proofFailures_.erase(report.host) > 0 &&
               proofFailures_.empty()) {
        SetTrayPicture(TrayPicture::Normal);
    }
    emit proofEnded(report);
}

void Session::Shutdown() {
    StopUpdateTimer();
    if (runs_ != nullptr) runs_->Cancel();
}

}  // namespace pelorus::ui
