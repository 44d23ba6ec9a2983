#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/app_state.h"
#include "core/command_reply.h"
#include "core/config.h"
#include "desktop/launch.h"
#include "ui/run_queue.h"
#include "ui/tray_picture.h"
#include "update/update_cycle.h"
#include "update/update_request.h"

class QTimer;
class QWidget;

namespace pelorus::ui {

class Dialogs;
class NetworkWatch;

/// GUI mode's model: the configuration as the user edits it, what the runs
/// remember, the status bar's text and the tray's picture and tooltip, with
/// the update timer and the runs. The windows and the tray show what its
/// signals say and send it commands; none of them calls another.
class Session final : public QObject {
    Q_OBJECT

public:
    Session(const Options& options, Dialogs& dialogs, QObject* parent = nullptr);
    ~Session() override;

    const Options& options() const { return options_; }
    const Config& config() const { return config_; }
    const RunMemory& memory() const { return memory_; }
    const std::string& statusText() const { return statusText_; }
    TrayPicture trayPicture() const { return trayPicture_; }
    /// The tray tooltip as plain text.
    const std::string& trayTooltip() const { return trayTooltip_; }
    /// Whether an update run is going on or waiting for its turn.
    bool RunBusy() const;
    /// Whether a tray shows the icon, so that a hidden window can come back.
    bool TrayAvailable() const { return trayAvailable_; }
    bool QuitRequested() const { return quitRequested_; }

    // Commands of the windows and the tray.

    /// Loads the configuration `path` names and shows it; a file that cannot
    /// be loaded leaves the configuration as it is and says why.
    void Load(const std::string& path);
    /// Asks the user for a configuration file in the folder saving writes to,
    /// and loads it.
    void ChooseAndLoad();
    void Save();
    /// Makes `config` the configuration and shows it; raises no edit.
    void ShowConfig(const Config& config);
    /// The user changed the form: the configuration takes what it shows.
    void Edit(const Config& config);
    /// The user typed the host name: the provider's template is looked up.
    void EditHostName(const Config& config);
    /// The user typed a template or chose one: it is remembered as the user's own.
    void EditTemplate(const Config& config);
    /// The user clicked the box "SSL": the template's scheme follows it.
    void ClickSsl(const Config& config);
    /// The timer's switch: on starts the timer and a run, off stops it.
    void SwitchTimer(bool on);
    void ToggleNotices();
    void RequestRun(RunKind kind);
    void OpenLog();
    void ToggleAutostart();
    void OpenAutostartFolder();
    void OpenLink(const std::string& url);
    /// Asks from `window` whether a newer build is published; the check
    /// belongs to that window.
    void CheckVersion(QWidget* window);
    /// Brings the main window to the front, unless a modal box waits.
    void ShowMainWindow();
    /// Ends the runs and the event loop; the windows hide.
    void Quit();
    /// The tray's icon is shown: a hidden window can come back through it.
    void TrayShown();
    /// Shows the tooltip for the status part `text` of the configuration.
    void SetTrayTooltip(const std::string& text);
    /// The status bar's text `text`, behind two blanks.
    void ShowStatus(const std::string& text);
    /// Replaces the status bar's text as it stands.
    void SetStatusText(const std::string& text);
    void SetTrayPicture(TrayPicture picture);
    /// Puts what runs remember in place, as a run that ended leaves it.
    void Remember(const RunMemory& memory);
    /// Shows what a run of `kind` came to, as the run queue hands it over.
    void ShowRunOutcome(RunKind kind, const RunInput& input, const RunOutcome& outcome);
    /// Shows what a proof of the last run's names came to: a confirmation in
    /// the status bar and that name's part of the tooltip (and it clears the
    /// error picture a failed proof set); a failed one with the error picture
    /// too; one that cannot be made without the error picture; a pending one
    /// not at all.
    void ShowProof(const ProofReport& report);
    /// Ends the runs and stops the timer, for good.
    void Shutdown();

signals:
    /// The configuration changed other than by an edit in the windows.
    void configChanged(const Config& config);
    /// A configuration was loaded: a template before it is no own template.
    void configLoaded();
    void statusChanged(const QString& text);
    void trayPictureChanged(TrayPicture picture);
    void trayTooltipChanged(const QString& tooltip);
    void mainWindowWanted();
    /// The program quits: every window hides.
    void quitting();
    /// A run ended (not cancelled) with `outcome`.
    void runEnded(RunKind kind, const RunInput& input, const RunOutcome& outcome);
    /// A proof of the last run came to `report`, and the session shows it.
    void proofEnded(const ProofReport& report);

private:
    void Tell(const CommandReply& reply);
    void KeepUserTemplate();
    void ApplyTimerState();
    void StopUpdateTimer();
    void WatchOpener(std::optional<OpenerWatch> watch);
    /// The whole tooltip for the status part `text` of a run for `host` that
    /// found `onlineIp`.
    std::string TooltipText(const std::string& host, const std::string& onlineIp,
                            const std::string& text) const;
    void ShowTrayTooltip(const std::string& tooltip);

    const Options& options_;
    Dialogs& dialogs_;
    Config config_;
    RunMemory memory_;
    std::string statusText_;
    TrayPicture trayPicture_ = TrayPicture::Normal;
    std::string trayTooltip_;
    // The last run's host, address and tooltip status part (a list's: a line
    // per name), which its proofs' reports bring up to date.
    std::string runHost_;
    std::string runOnlineIp_;
    std::string runTooltip_;
    bool runWasList_ = false;
    // The names whose failed proof set the error picture; a run's own picture
    // replaces theirs.
    std::set<std::string> proofFailures_;
    bool trayAvailable_ = false;
    bool quitRequested_ = false;
    // The template the user last typed, chose from a list, clicked the box of
    // or loaded: what a host name of no provider gives back.
    std::optional<OwnTemplate> userTemplate_;
    QTimer* timer_ = nullptr;
    NetworkWatch* networkWatch_ = nullptr;  // while the timer is on
    std::unique_ptr<RunQueue> runs_;
};

}  // namespace pelorus::ui
