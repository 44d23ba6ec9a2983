#include "ui/gui.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include "core/config_file.h"
#include "core/status.h"
#include "desktop/autostart.h"
#include "desktop/launch.h"
#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/run_queue.h"
#include "ui/settle_frames.h"
#include "ui/tray.h"
#include "ui/url_editor_window.h"
#include "ui/version_check.h"
#include "update/fetch_url.h"

namespace pelorus::ui {

Gui::Gui(AppState& state, Dialogs& dialogs, std::optional<bool> assumeTray)
    : state_(state),
      dialogs_(dialogs),
      assumeTray_(assumeTray),
      runs_(std::make_unique<RunQueue>(state,
                                       [this](const RunInput& input, const RunOutcome& outcome) {
                                           ShowRunOutcome(input, outcome);
                                       })) {}

Gui::~Gui() { Shutdown(); }

void Gui::LoadImagesAndFonts() { resources_.Load(); }

const QIcon& Gui::Image(ImageId id) const { return resources_.Image(id); }

const QFont& Gui::Font(FontId id) const { return resources_.Font(id); }

void Gui::CreateMainWindow() {
    auto* actions = new Actions(resources_);
    main_ = new MainWindow(*actions);
    actions->setParent(main_);
    actions_ = actions;
    main_->move(CentredOn(QApplication::primaryScreen()->availableGeometry(), main_->size()));
    QObject::connect(main_, &MainWindow::closeRequested, main_,
                     [this] { HideWindow(WindowId::Main, true); });
    // Connected in this order: the configuration takes the typed host name
    // before a provider is looked for.
    QObject::connect(main_, &MainWindow::configEdited, main_, [this] { FormEdited(); });
    QObject::connect(main_, &MainWindow::hostNameEdited, main_, [this] { HostNameEdited(); });
    timer_ = new QTimer(main_);
    timer_->setObjectName(QStringLiteral("updateTimer"));
    QObject::connect(timer_, &QTimer::timeout, main_, [this] { runs_->Request(RunKind::Tick); });
    // A tray that comes after the start takes the icon with the picture and
    // tooltip of that moment; a window minimised for want of one stays so.
    tray_ = std::make_unique<Tray>(*actions_, resources_, main_);
    QObject::connect(tray_.get(), &Tray::leftClicked, main_, [this] {
        // While a message box or the file dialog waits, the tray waits too.
        if (QApplication::activeModalWidget() == nullptr) ShowMainWindow();
    });
    QObject::connect(tray_.get(), &Tray::menuAboutToShow, main_, [this] { TrayMenuAboutToShow(); });
    ConnectActions();
    RebuildTrayMenu();
    // The autostart link starts the program with -c: then only the tray icon
    // shows, or, with no tray to show it, the minimised window.
    if (state_.configPath.empty()) {
        main_->show();
    } else if (!TrayAvailable()) {
        main_->showMinimized();
    }
    SetStatus(state_, state_.userAgent);
}

void Gui::ConnectActions() {
    const auto on = [this](Command command, auto handler) {
        QObject::connect(actions_->Of(command), &QAction::triggered, main_, handler);
    };
    on(Command::OpenConfig, [this] {
        const auto chosen = dialogs_.ChooseFile("Wähle eine Konfigurationsdatei..", state_.appDir);
        if (chosen) LoadAndShow(*chosen);
    });
    on(Command::SaveConfig, [this] { SaveConfig(state_); });
    on(Command::EditUpdateUrl, [this] {
        editor_->show();
        editor_->raise();
        editor_->activateWindow();
    });
    on(Command::OpenLog, [this] { OpenLogFile(state_); });
    // The toggle has flipped already, by a click, its key or the tray, and the
    // main window has told the configuration.
    on(Command::TimerToggle, [this] { ApplyTimerState(); });
    on(Command::Update, [this] { runs_->Request(RunKind::Update); });
    on(Command::ForceUpdate, [this] { runs_->Request(RunKind::Force); });
    on(Command::Information, [this] { OpenInfoWindow(); });
    on(Command::HideMainWindow, [this] { HideWindow(WindowId::Main, false); });
    on(Command::HideUrlEditor, [this] { editor_->hide(); });
    on(Command::CloseInformation, [this] { CloseInfoWindow(); });
    on(Command::ToggleAutostart, [this] { ToggleAutostart(state_); });
    on(Command::OpenAutostartFolder,
       [this] { LaunchExternal(state_, "Explorer", GetSpecialFolder(CSIDL_STARTUP)); });
    on(Command::Quit, [this] { Quit(); });
}

void Gui::CreateUrlEditorWindow(int x, int y, int width, int height) {
    editor_ = new UrlEditorWindow(resources_, main_);
    editor_->move(x, y);
    editor_->resize(width, height);
    // Owned by the main window and centred on it; hidden until asked for.
    editor_->move(CentredOn(main_->frameGeometry(), editor_->size()));
    editor_->Layout();
    QObject::connect(editor_, &UrlEditorWindow::closeRequested, editor_,
                     [this] { HideWindow(WindowId::UrlEditor, true); });
    QObject::connect(editor_, &UrlEditorWindow::sslClicked, editor_, [this] { SslClicked(); });
    QObject::connect(editor_, &UrlEditorWindow::configEdited, editor_, [this] { FormEdited(); });
}

void Gui::RegisterShortcuts() {
    auto* mainFirst = new WindowKeysFirst(actions_->AddShortcutsTo(WindowId::Main, main_), main_);
    for (QLineEdit* field : main_->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        field->installEventFilter(mainFirst);
    }
    auto* editorFirst =
        new WindowKeysFirst(actions_->AddShortcutsTo(WindowId::UrlEditor, editor_), editor_);
    for (QLineEdit* field : editor_->findChildren<QLineEdit*>()) {
        field->installEventFilter(editorFirst);
    }
}

void Gui::TrayMenuAboutToShow() {
    // The tray draws the menu; while a modal box waits, its entries wait with
    // everything else, so that no menu is rebuilt under its own running command.
    if (QApplication::activeModalWidget() != nullptr) {
        tray_->UpdateMenu(state_, IsAutostartActive(state_), false);
    } else {
        RebuildTrayMenu();
    }
}

void Gui::RebuildTrayMenu() {
    if (tray_ == nullptr) return;
    tray_->Start(assumeTray_);
    if (!state_.config.timer) SetTrayTooltip("");
    // Looked up now, so an autostart entry deleted from outside shows as inactive.
    tray_->UpdateMenu(state_, IsAutostartActive(state_), true);
}

void Gui::HideWindow(WindowId window, bool closeBox) {
    // Looked at now: a tray may have come since the start.
    const bool trayAvailable = TrayAvailable();
    if (window == WindowId::Main && !trayAvailable) {
        if (closeBox) {
            Quit();  // nothing could bring a hidden window back
        } else {
            main_->showMinimized();
        }
    } else if (window == WindowId::Info) {
        CloseInfoWindow();
    } else {
        SettleFrames();
        (window == WindowId::Main ? static_cast<QWidget*>(main_) : editor_)->hide();
    }
}

void Gui::Quit() {
    if (!LeaveWindowsAtExit()) {
        SettleFrames();
        main_->hide();
    }
    // A run that waits on the network ends now and leaves no trace.
    runs_->Cancel();
    quitRequested_ = true;
    if (LeaveWindowsAtExit()) {
        // The windows stay as they are until the process ends. Not quit: that
        // would ask the windows to close.
        QCoreApplication::exit(0);
        return;
    }
    // Quitting asks every shown window to close and gives up at the first
    // that keeps its close to itself, as all of them do: none stays shown.
    CloseInfoWindow();
    if (editor_ != nullptr && editor_->isVisible()) {
        SettleFrames();
        editor_->hide();
    }
    QCoreApplication::quit();
}

void Gui::OpenInfoWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active == info_) active = nullptr;
    CloseInfoWindow();
    const QRect area = active != nullptr ? active->frameGeometry()
                                         : QApplication::primaryScreen()->availableGeometry();
    InfoWindow::Links links{
        [this](const std::string& url) { LaunchExternal(state_, "Internet", url); },
        [this] { CheckForNewVersion(state_); }};
    auto* info = new InfoWindow(resources_, state_, std::move(links), QSize(500, 530), area);
    info_ = info;
    QObject::connect(info, &InfoWindow::closeRequested, info,
                     [this] { HideWindow(WindowId::Info, true); });
    actions_->AddShortcutsTo(WindowId::Info, info);
    info->show();
    info->raise();
    info->activateWindow();
}

void Gui::CloseInfoWindow() {
    if (info_ == nullptr) return;
    SettleFrames();
    if (info_ == nullptr) return;  // closed while the frames settled
    QWidget* info = info_;
    info_ = nullptr;
    info->hide();
    info->deleteLater();  // the close may come from one of its own events
}

void Gui::ShowMainWindow() {
    main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    main_->show();
    main_->raise();
    main_->activateWindow();
}

void Gui::RunEventLoop() {
    // Windows are only ever hidden; a closed message box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!quitRequested_) QApplication::exec();
}

bool Gui::TrayAvailable() const { return tray_ != nullptr && tray_->Available(); }

void Gui::Shutdown() {
    StopUpdateTimer();
    if (runs_ != nullptr) runs_->Cancel();
    ShutdownNetwork();
    tray_.reset();
    if (LeaveWindowsAtExit()) return;
    delete info_.data();
    // The editor, the actions and the timer go with the main window.
    delete main_;
    main_ = nullptr;
    actions_ = nullptr;
    editor_ = nullptr;
    timer_ = nullptr;
}

void Gui::EndProcess(int status) { throw ProgramEnd{status}; }

}  // namespace pelorus::ui
