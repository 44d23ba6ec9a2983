#include "ui/gui.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "core/config_file.h"
#include "desktop/autostart.h"
#include "desktop/launch.h"
#include "platform/platform.h"
#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/notices.h"
#include "ui/run_queue.h"
#include "ui/settle_frames.h"
#include "ui/tray.h"
#include "ui/url_editor_window.h"
#include "update/fetch_url.h"

namespace pelorus::ui {

Gui::Gui(const Options& options, Config& config, RunMemory& memory, Dialogs& dialogs,
         std::optional<bool> assumeTray)
    : options_(options),
      config_(config),
      memory_(memory),
      dialogs_(dialogs),
      assumeTray_(assumeTray),
      runs_(std::make_unique<RunQueue>(
          options, config, memory,
          [this](RunKind kind, const RunInput& input, const RunOutcome& outcome) {
              ShowRunOutcome(kind, input, outcome);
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
    notices_ =
        std::make_unique<Notices>([this](const QString& title, const QString& text, bool failure) {
            if (tray_ != nullptr) tray_->ShowBalloon(title, text, failure);
        });
    ConnectActions();
    RebuildTrayMenu();
    // The autostart link starts the program with -c: then only the tray icon
    // shows, or, with no tray to show it, the minimised window.
    if (options_.configPath.empty()) {
        main_->show();
    } else if (!TrayAvailable()) {
        main_->showMinimized();
    }
    ShowStatus(options_.userAgent);
}

void Gui::ConnectActions() {
    const auto on = [this](Command command, auto handler) {
        QObject::connect(actions_->Of(command), &QAction::triggered, main_, handler);
    };
    on(Command::OpenConfig, [this] {
        // Where Ctrl+S saves, so the dialog lists what was saved. Not appDir: a
        // portable copy started from another folder saves there, and an
        // installed one has made appDir its current folder.
        std::string folder = platform::CurrentDirectory();
        if (folder.empty()) folder = options_.appDir;
        if (!folder.ends_with('/')) folder += '/';
        const auto chosen = dialogs_.ChooseFile("Wähle eine Konfigurationsdatei..", folder);
        if (chosen) LoadAndShow(*chosen);
    });
    on(Command::SaveConfig, [this] { ShowStatus(SaveConfig(config_)); });
    on(Command::EditUpdateUrl, [this] {
        editor_->show();
        editor_->raise();
        editor_->activateWindow();
    });
    on(Command::OpenLog, [this] {
        LogOpening opening = OpenLogFile(options_.appDir, config_);
        Tell(opening.reply);
        WatchOpener(std::move(opening.watch));
    });
    // The toggle has flipped already, by a click, its key or the tray, and the
    // main window has told the configuration.
    on(Command::TimerToggle, [this] { ApplyTimerState(); });
    on(Command::Update, [this] { runs_->Request(RunKind::Update); });
    on(Command::ForceUpdate, [this] { runs_->Request(RunKind::Force); });
    on(Command::Information, [this] { OpenInfoWindow(); });
    on(Command::HideMainWindow, [this] { HideWindow(WindowId::Main, false); });
    on(Command::HideUrlEditor, [this] { editor_->hide(); });
    on(Command::CloseInformation, [this] { CloseInfoWindow(); });
    on(Command::ToggleAutostart, [this] { Tell(ToggleAutostart(config_.name)); });
    // Saved with the configuration, as the timer's switch is.
    on(Command::ToggleNotices, [this] { config_.notices = !config_.notices; });
    on(Command::OpenAutostartFolder,
       [this] { Tell(LaunchExternal("Explorer", GetSpecialFolder(CSIDL_STARTUP))); });
    on(Command::Quit, [this] { Quit(); });
}

void Gui::WatchOpener(std::optional<OpenerWatch> watch) {
    if (!watch) return;
    auto opener = std::make_shared<OpenerWatch>(std::move(*watch));
    auto* notifier = new QSocketNotifier(opener->opener.Descriptor(), QSocketNotifier::Read, main_);
    QObject::connect(notifier, &QSocketNotifier::activated, main_, [this, opener, notifier] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        if (const std::string text = OpenerEndedText(*opener); !text.empty()) {
            ShowStatus(text);
        }
    });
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
    QObject::connect(editor_, &UrlEditorWindow::templateEdited, editor_, [this] {
        FormEdited();
        KeepUserTemplate();
    });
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

void Gui::RunEventLoop() {
    // Windows are only ever hidden; a closed message box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!quitRequested_) QApplication::exec();
}

void Gui::Shutdown() {
    StopUpdateTimer();
    if (runs_ != nullptr) runs_->Cancel();
    ShutdownNetwork();
    notices_.reset();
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

}  // namespace pelorus::ui
