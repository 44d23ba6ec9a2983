#include "ui/gui.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#include "core/config_file.h"
#include "core/status.h"
#include "desktop/autostart.h"
#include "desktop/launch.h"
#include "ui/build_urls.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/run_queue.h"
#include "ui/settle_frames.h"
#include "ui/tray.h"
#include "ui/url_editor_window.h"
#include "ui/version_check.h"
#include "update/update_cycle.h"
#include "update/update_request.h"

namespace pelorus::ui {
namespace {

constexpr int Number(Command command) { return static_cast<int>(command); }

ControlId ControlOf(FormField field) { return static_cast<ControlId>(static_cast<int>(field)); }

}  // namespace

Gui::Gui(AppState& state) : state_(state), runs_(std::make_unique<RunQueue>(*this, state)) {}

Gui::~Gui() { Shutdown(); }

void Gui::LoadImagesAndFonts() { resources_.Load(); }

const QIcon& Gui::Image(ImageId id) const { return resources_.Image(id); }

const QFont& Gui::Font(FontId id) const { return resources_.Font(id); }

void Gui::CreateMainWindow() {
    main_ = new MainWindow(*this, resources_);
    main_->move(CentredOn(QApplication::primaryScreen()->availableGeometry(), main_->size()));
    // A tray that comes after the start takes the icon with the picture and
    // tooltip of that moment; a window minimised for want of one stays so.
    tray_ = std::make_unique<Tray>(*this, resources_, main_);
    RebuildTrayMenu(WindowId::Main);
    LayoutMainWindow();
    // Switching the timer on (also by loading a configuration) runs at once,
    // in turn with the other runs.
    state_.hooks.queueRun = [](AppState& state) {
        if (auto* gui = dynamic_cast<Gui*>(state.frontend)) {
            gui->runs_->Request(RunKind::Update);
        } else {
            RunUpdateCycle(state);
        }
    };
    // The autostart link starts the program with -c: then only the tray icon
    // shows, or, with no tray to show it, the minimised window.
    if (state_.configPath.empty()) {
        main_->show();
    } else if (!TrayAvailable()) {
        main_->showMinimized();
    }
    SetStatus(state_, state_.userAgent);
}

void Gui::LayoutMainWindow() {
    if (main_ != nullptr) main_->Layout();
}

void Gui::CreateUrlEditorWindow(int x, int y, int width, int height) {
    editor_ = new UrlEditorWindow(*this, resources_, main_);
    editor_->move(x, y);
    editor_->resize(width, height);
    // Owned by the main window and centred on it; hidden until asked for.
    editor_->move(CentredOn(main_->frameGeometry(), editor_->size()));
    LayoutUrlEditorWindow();
}

void Gui::LayoutUrlEditorWindow() {
    if (editor_ != nullptr) editor_->Layout();
}

void Gui::AddShortcut(const ShortcutEntry& entry) {
    QWidget* window = Window(entry.window);
    auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(entry.key)), window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setObjectName(QStringLiteral("shortcut-%1-%2")
                                .arg(static_cast<int>(entry.window))
                                .arg(QString::fromLatin1(entry.key)));
    const WindowId id = entry.window;
    const int number = Number(entry.command);
    QObject::connect(shortcut, &QShortcut::activated, window,
                     [this, id, number] { Dispatch(id, EventKind::Command, number); });
}

void Gui::RegisterShortcuts() {
    QList<QKeySequence> mainKeys, editorKeys;
    for (const ShortcutEntry& entry : kMainAndEditorShortcuts) {
        AddShortcut(entry);
        (entry.window == WindowId::Main ? mainKeys : editorKeys)
            << QKeySequence(QString::fromLatin1(entry.key));
    }
    auto* mainFirst = new WindowKeysFirst(mainKeys, main_);
    for (ControlId id : {ControlId::NameField, ControlId::HostNameField, ControlId::UserNameField,
                         ControlId::PasswordField}) {
        main_->Field(id)->installEventFilter(mainFirst);
    }
    editor_->UrlField()->installEventFilter(new WindowKeysFirst(editorKeys, editor_));
}

void Gui::RebuildTrayMenu(WindowId) {
    if (tray_ == nullptr) return;
    tray_->Start(trayAvailableOverride);
    if (state_.timerEnabled == 0) SetTrayTooltip("");
    // Looked up now, so an autostart entry deleted from outside shows as inactive.
    tray_->UpdateMenu(state_, IsAutostartActive(state_), true);
}

void Gui::Dispatch(WindowId window, EventKind kind, int number) {
    switch (window) {
        case WindowId::Main:
            HandleMainWindowEvent(kind, number);
            break;
        case WindowId::UrlEditor:
            HandleUrlEditorEvent(kind, number);
            break;
        case WindowId::Info:
            HandleInfoWindowEvent(kind, number);
            break;
    }
    bool quit = kind == EventKind::Command && number == Number(Command::Quit);
    // Looked at now: a tray may have come since the start.
    const bool trayAvailable = TrayAvailable();
    if (window == WindowId::Main && kind == EventKind::CloseRequest && !trayAvailable) {
        quit = true;  // nothing could bring a hidden window back
    }
    const bool hide = kind == EventKind::CloseRequest ||
                      (kind == EventKind::Command && number == Number(Command::HideMainWindow));
    if (quit && LeaveWindowsAtExit()) {
        // The windows stay as they are until the process ends.
    } else if (hide || quit) {
        if (window == WindowId::Info) {
            CloseInfoWindow();
        } else if (window == WindowId::Main && !trayAvailable && !quit) {
            main_->showMinimized();
        } else if (QWidget* w = Window(window)) {
            SettleFrames();
            w->hide();
        }
    }
    if (quit) {
        // A run that waits on the network ends now and leaves no trace.
        runs_->Cancel();
        quitRequested_ = true;
        if (LeaveWindowsAtExit()) {
            // Not quit: that would ask the windows to close.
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
}

void Gui::HandleMainWindowEvent(EventKind kind, int number) {
    switch (kind) {
        case EventKind::Command:
            Perform(ActionOf(WindowId::Main, static_cast<Command>(number)));
            break;
        case EventKind::Timer:
            runs_->Request(RunKind::Tick);
            break;
        // While a message box or the file dialog waits, the tray waits too, as
        // every window does; otherwise a menu could be rebuilt under its own
        // running command.
        case EventKind::TrayLeftPress:
            if (QApplication::activeModalWidget() == nullptr) ShowMainWindow();
            break;
        case EventKind::TrayRightPress:
            // The tray draws the menu; its entries wait with everything else.
            if (QApplication::activeModalWidget() != nullptr) {
                tray_->UpdateMenu(state_, IsAutostartActive(state_), false);
            } else {
                RebuildTrayMenu(WindowId::Main);
            }
            break;
        case EventKind::Resize:
            LayoutMainWindow();
            break;
        case EventKind::FieldEdited:
            if (number == static_cast<int>(ControlId::HostNameField)) FindProviderTemplate(state_);
            break;
        case EventKind::CloseRequest:
        case EventKind::BoxClicked:
        case EventKind::LinkClicked:
            break;
    }
}

void Gui::HandleUrlEditorEvent(EventKind kind, int number) {
    switch (kind) {
        case EventKind::BoxClicked:
            ApplySslScheme(state_);
            break;
        case EventKind::Command:
            Perform(ActionOf(WindowId::UrlEditor, static_cast<Command>(number)));
            break;
        case EventKind::Resize:
            LayoutUrlEditorWindow();
            break;
        default:
            break;
    }
}

void Gui::HandleInfoWindowEvent(EventKind kind, int number) {
    if (kind == EventKind::Command) {
        Perform(ActionOf(WindowId::Info, static_cast<Command>(number)));
    } else if (kind == EventKind::LinkClicked) {
        switch (static_cast<ControlId>(number)) {
            case ControlId::SupportLink:
                LaunchExternal(state_, "Internet", kSupportPageUrl);
                break;
            case ControlId::DonationLink:
                LaunchExternal(state_, "Internet", kDonationPageUrl);
                break;
            case ControlId::UpdateLink:
                if (kVersionCheckEnabled) CheckForNewVersion(state_);
                break;
            default:
                break;
        }
    }
}

void Gui::OpenInfoWindow(int x, int y, int width, int height) {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active == info_) active = nullptr;
    CloseInfoWindow();
    const QRect area = active != nullptr ? active->frameGeometry()
                                         : QApplication::primaryScreen()->availableGeometry();
    auto* info = new InfoWindow(*this, resources_, state_, QSize(width, height), area);
    Q_UNUSED(x);
    Q_UNUSED(y);
    info_ = info;
    for (const ShortcutEntry& entry : kInfoShortcuts) AddShortcut(entry);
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

QWidget* Gui::InfoControl(ControlId id) const {
    return info_ != nullptr ? info_->Control(id) : nullptr;
}

void Gui::Perform(Action action) {
    switch (action) {
        case Action::OpenConfigDialog:
            OpenConfigDialog(state_);
            break;
        case Action::SaveConfig:
            SaveConfig(state_);
            break;
        case Action::ShowUrlEditor:
            editor_->show();
            editor_->raise();
            editor_->activateWindow();
            break;
        case Action::HideUrlEditor:
            editor_->hide();
            break;
        case Action::Update:
            runs_->Request(RunKind::Update);
            break;
        case Action::ForceUpdate:
            runs_->Request(RunKind::Force);
            break;
        case Action::ApplyTimerState:
            ApplyTimerState(state_);
            break;
        case Action::ToggleTimer:
            ToggleTimer(state_);
            break;
        case Action::OpenLogFile:
            OpenLogFile(state_);
            break;
        case Action::OpenInfoWindow:
            OpenInfoWindow(0, 0, 500, 530);
            break;
        case Action::CloseInfoWindow:
            CloseInfoWindow();
            break;
        case Action::ToggleAutostart:
            ToggleAutostart(state_);
            break;
        case Action::OpenAutostartFolder:
            LaunchExternal(state_, "Explorer", GetSpecialFolder(CSIDL_STARTUP));
            break;
        case Action::None:
            break;
    }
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

QWidget* Gui::Window(WindowId window) const {
    switch (window) {
        case WindowId::Main:
            return main_;
        case WindowId::UrlEditor:
            return editor_;
        case WindowId::Info:
            return info_;
    }
    return nullptr;
}

QLineEdit* Gui::Field(ControlId id) const {
    if (id == ControlId::UpdateUrlField) return editor_ != nullptr ? editor_->UrlField() : nullptr;
    return main_ != nullptr ? main_->Field(id) : nullptr;
}

QLabel* Gui::Label(ControlId id) const {
    if (id == ControlId::VariablesLabel)
        return editor_ != nullptr ? editor_->VariablesLabel() : nullptr;
    return main_ != nullptr ? main_->Label(id) : nullptr;
}

QAction* Gui::ToolbarAction(Command command) const {
    return main_ != nullptr ? main_->ToolbarAction(command) : nullptr;
}

QGroupBox* Gui::Frame() const { return main_ != nullptr ? main_->Frame() : nullptr; }

QCheckBox* Gui::SslBox() const { return editor_ != nullptr ? editor_->SslBox() : nullptr; }

QToolBar* Gui::ToolBar() const { return main_ != nullptr ? main_->ToolBar() : nullptr; }

StatusLabel* Gui::StatusField() const { return main_ != nullptr ? main_->StatusField() : nullptr; }

QTimer* Gui::UpdateTimer() const { return main_ != nullptr ? main_->UpdateTimer() : nullptr; }

QSystemTrayIcon* Gui::TrayIcon() const { return tray_ != nullptr ? tray_->Icon() : nullptr; }

QMenu* Gui::TrayMenu() const { return tray_ != nullptr ? tray_->Menu() : nullptr; }

bool Gui::TrayAvailable() const { return tray_ != nullptr && tray_->Available(); }

bool Gui::HasMainWindow() const { return main_ != nullptr; }

void Gui::ShowStatusText(const std::string& text) {
    if (QLabel* field = StatusField()) {
        field->setText(Q(text));
        // What a narrow window cuts off stays readable here.
        field->setToolTip(Q(text).trimmed());
    }
}

void Gui::ShowTrayPicture(TrayPicture picture) {
    trayPicture_ = picture;
    if (tray_ != nullptr) tray_->SetPicture(picture);
}

std::string Gui::TooltipText(const AppState& state, const std::string& text) {
    // The panel's own length limit cuts what it must; nothing is cut here.
    if (state.timerEnabled == 1 || !state.hostName.empty() || !state.onlineIp.empty()) {
        return state.userAgent + " > " + state.hostName + "\n" + text;
    }
    return state.userAgent;
}

void Gui::ShowTrayTooltip(const std::string& tooltip) {
    trayTooltip_ = tooltip;
    if (tray_ != nullptr) tray_->SetTooltip(Q(trayTooltip_));
}

void Gui::SetTrayTooltip(const std::string& text) { ShowTrayTooltip(TooltipText(state_, text)); }

bool Gui::RunBusy() const { return runs_ != nullptr && runs_->Busy(); }

std::string Gui::FieldText(FormField field) const {
    const QLineEdit* edit = Field(ControlOf(field));
    return edit != nullptr ? edit->text().toStdString() : std::string();
}

void Gui::SetFieldText(FormField field, const std::string& text) {
    if (QLineEdit* edit = Field(ControlOf(field))) edit->setText(Q(text));
}

bool Gui::SslChecked() const { return SslBox() != nullptr && SslBox()->isChecked(); }

void Gui::SetSslChecked(bool checked) {
    if (QCheckBox* box = SslBox()) box->setChecked(checked);
}

bool Gui::TimerToggleDown() const {
    const QAction* toggle = ToolbarAction(Command::TimerToggle);
    return toggle != nullptr && toggle->isChecked();
}

void Gui::SetTimerToggle(bool down) {
    if (QAction* toggle = ToolbarAction(Command::TimerToggle)) toggle->setChecked(down);
}

void Gui::StartUpdateTimer(int intervalMs) {
    if (QTimer* timer = UpdateTimer()) timer->start(intervalMs);
}

void Gui::StopUpdateTimer() {
    if (QTimer* timer = UpdateTimer()) timer->stop();
}

MessageAnswer Gui::ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                               MessageButtons buttons) {
    shownMessages.push_back({title, text, icon, buttons});
    if (!queuedAnswers.empty()) {
        const MessageAnswer answer = queuedAnswers.front();
        queuedAnswers.pop_front();
        return answer;
    }
    if (defaultAnswer) return *defaultAnswer;
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MessageIcon::None:
            break;
        case MessageIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        case MessageIcon::Warning:
            qtIcon = QMessageBox::Warning;
            break;
        case MessageIcon::Error:
            qtIcon = QMessageBox::Critical;
            break;
    }
    const auto qtButtons = buttons == MessageButtons::YesNo
                               ? QMessageBox::Yes | QMessageBox::No
                               : QMessageBox::StandardButtons(QMessageBox::Ok);
    // On the heap and watched: the window that owns the box may go while it
    // waits (a tray reached over D-Bus is not blocked by a modal box).
    QPointer<QMessageBox> box =
        new QMessageBox(qtIcon, Q(title), Q(text), qtButtons, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);  // "Konfiguration <name>" is no markup
    const int result = box->exec();
    delete box.data();
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return result == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<std::string> Gui::ChooseFile(const std::string& title,
                                           const std::string& startFolder) {
    if (!queuedFiles.empty()) {
        auto chosen = queuedFiles.front();
        queuedFiles.pop_front();
        return chosen;
    }
    const QString file =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(title), Q(startFolder),
                                     QStringLiteral("Config (*.cfg *.bat);;All Files (*)"));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

void Gui::Shutdown() {
    if (main_ != nullptr) StopUpdateTimer();
    if (runs_ != nullptr) runs_->Cancel();
    tray_.reset();
    if (LeaveWindowsAtExit()) return;
    delete info_.data();
    // The editor is owned by the main window and goes with it.
    delete main_;
    main_ = nullptr;
    editor_ = nullptr;
}

void Gui::EndProcess(int status) { throw ProgramEnd{status}; }

}  // namespace pelorus::ui
