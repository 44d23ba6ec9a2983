// Showing, hiding and closing the windows, and quitting.
#include <QApplication>
#include <QScreen>

#include "desktop/launch.h"
#include "ui/actions.h"
#include "ui/gui.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/run_queue.h"
#include "ui/settle_frames.h"
#include "ui/tray.h"
#include "ui/url_editor_window.h"
#include "ui/version_check.h"

namespace pelorus::ui {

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
        [this](const std::string& url) { Tell(LaunchExternal("Internet", url)); },
        [this] {
            CheckForNewVersion(
                options_, dialogs_, [this](const std::string& text) { ShowStatus(text); }, info_);
        }};
    auto* info = new InfoWindow(resources_, options_, std::move(links), QSize(500, 530), area);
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

bool Gui::TrayAvailable() const { return tray_ != nullptr && tray_->Available(); }

}  // namespace pelorus::ui
