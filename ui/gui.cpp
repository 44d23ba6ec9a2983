#include "ui/gui.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>

#include "ui/actions.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/notices.h"
#include "ui/run_queue.h"
#include "ui/session.h"
#include "ui/settle_frames.h"
#include "ui/translation.h"
#include "ui/tray.h"
#include "ui/url_editor_window.h"
#include "ui/version_check.h"
#include "update/fetch_url.h"

namespace pelorus::ui {

Gui::Gui(const Options& options, Dialogs& dialogs, std::optional<bool> assumeTray)
    : options_(options), dialogs_(dialogs), assumeTray_(assumeTray) {
    InstallTranslation();
}

Gui::~Gui() { Shutdown(); }

void Gui::LoadImagesAndFonts() { resources_.Load(); }

const QFont& Gui::Font(FontId id) const { return resources_.Font(id); }

void Gui::CreateMainWindow() {
    auto* actions = new Actions(resources_);
    session_ = new Session(options_, dialogs_);
    main_ = new MainWindow(*actions, *session_);
    actions->setParent(main_);
    session_->setParent(main_);
    actions_ = actions;
    main_->move(CentredOn(QApplication::primaryScreen()->availableGeometry(), main_->size()));
    // A tray that comes after the start takes the icon with the picture and
    // tooltip of that moment; a window minimised for want of one stays so.
    tray_ = std::make_unique<Tray>(*actions_, resources_, *session_, main_, assumeTray_);
    notices_ =
        std::make_unique<Notices>([this](const QString& title, const QString& text, bool failure) {
            if (tray_ != nullptr) tray_->ShowBalloon(title, text, failure);
        });
    QObject::connect(session_, &Session::runEnded, main_,
                     [this](RunKind kind, const RunInput& input, const RunOutcome& outcome) {
                         if (notices_ == nullptr) return;
                         const bool byHand = kind == RunKind::Update || kind == RunKind::Force;
                         const bool inView = main_->isVisible() && !main_->isMinimized();
                         notices_->RunEnded(outcome, input.config.host, session_->config().notices,
                                            byHand && inView);
                     });
    QObject::connect(session_, &Session::proofEnded, main_, [this](const ProofReport& report) {
        if (notices_ != nullptr) notices_->ProofEnded(report, session_->config().notices);
    });
    ConnectActions();
    tray_->Refresh();
    // The autostart link starts the program with -c: then only the tray icon
    // shows, or, with no tray to show it, the minimised window.
    if (options_.configPath.empty()) {
        main_->show();
    } else if (!session_->TrayAvailable()) {
        main_->showMinimized();
    }
    session_->ShowStatus(options_.userAgent);
}

void Gui::ConnectActions() {
    // The windows connect their own: the editor's opening, each window's Esc.
    const auto on = [this](Command command, auto handler) {
        QObject::connect(actions_->Of(command), &QAction::triggered, session_, handler);
    };
    Session& session = *session_;
    on(Command::OpenConfig, [&session] { session.ChooseAndLoad(); });
    on(Command::SaveConfig, [&session] { session.Save(); });
    on(Command::OpenLog, [&session] { session.OpenLog(); });
    // The toggle has flipped already, by a click, its key or the tray: its
    // state comes with the action.
    on(Command::TimerToggle, [&session](bool checked) { session.SwitchTimer(checked); });
    on(Command::Update, [&session] { session.RequestRun(RunKind::Update); });
    on(Command::ForceUpdate, [&session] { session.RequestRun(RunKind::Force); });
    on(Command::Information, [this] { OpenInfoWindow(); });
    on(Command::ToggleAutostart, [&session] { session.ToggleAutostart(); });
    on(Command::ToggleNotices, [&session] { session.ToggleNotices(); });
    on(Command::OpenAutostartFolder, [&session] { session.OpenAutostartFolder(); });
    on(Command::Quit, [&session] { session.Quit(); });
}

void Gui::CreateUrlEditorWindow(int x, int y, int width, int height) {
    editor_ = new UrlEditorWindow(resources_, *actions_, *session_, main_);
    editor_->move(x, y);
    editor_->resize(width, height);
    // Owned by the main window and centred on it; hidden until asked for.
    editor_->move(CentredOn(main_->frameGeometry(), editor_->size()));
    editor_->Layout();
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

void Gui::LoadAndShow(const std::string& path) { session_->Load(path); }

void Gui::OpenInfoWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active == info_) active = nullptr;
    if (info_ != nullptr) info_->Close();
    const QRect area = active != nullptr ? active->frameGeometry()
                                         : QApplication::primaryScreen()->availableGeometry();
    auto* info = new InfoWindow(resources_, *actions_, *session_, QSize(500, 530), area);
    info_ = info;
    actions_->AddShortcutsTo(WindowId::Info, info);
    info->show();
    info->raise();
    info->activateWindow();
}

void Gui::RunEventLoop() {
    // Windows are only ever hidden; a closed message box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (session_ == nullptr || !session_->QuitRequested()) QApplication::exec();
}

void Gui::Shutdown() {
    if (session_ != nullptr) session_->Shutdown();
    // A version check still in its transfer ends before the network layer goes.
    if (info_ != nullptr) {
        for (VersionCheck* check : info_->findChildren<VersionCheck*>()) check->Cancel();
    }
    ShutdownNetwork();
    notices_.reset();
    tray_.reset();
    if (LeaveWindowsAtExit()) return;
    delete info_.data();
    // The session, the editor and the actions go with the main window.
    delete main_;
    main_ = nullptr;
    actions_ = nullptr;
    editor_ = nullptr;
    session_ = nullptr;
}

}  // namespace pelorus::ui
