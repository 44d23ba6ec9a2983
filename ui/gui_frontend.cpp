// What the windows show of the commands and the runs: the status bar, the
// tray and its menu, the timer and the modal boxes.
#include <QAction>
#include <QApplication>
#include <QTimer>

#include "desktop/autostart.h"
#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/gui.h"
#include "ui/main_window.h"
#include "ui/network_watch.h"
#include "ui/run_queue.h"
#include "ui/tray.h"
#include "ui/url_editor_window.h"

namespace pelorus::ui {

void Gui::ShowStatusText(const std::string& text) {
    if (main_ != nullptr) main_->ShowStatus(text);
}

void Gui::ShowStatus(const std::string& text) { ShowStatusText("  " + text); }

void Gui::Tell(const CommandReply& reply) {
    if (!reply.warning.empty()) {
        dialogs_.Ask("Pelorus", reply.warning, MessageIcon::Warning, MessageButtons::Ok);
    }
    if (!reply.status.empty()) ShowStatus(reply.status);
}

void Gui::ShowTrayPicture(TrayPicture picture) {
    trayPicture_ = picture;
    if (tray_ != nullptr) tray_->SetPicture(picture);
}

std::string Gui::TooltipText(const Config& config, const std::string& onlineIp,
                             const std::string& text) const {
    // The panel's own length limit cuts what it must; nothing is cut here.
    if (config_.timer || !config.host.empty() || !onlineIp.empty()) {
        return options_.userAgent + " > " + config.host + "\n" + text;
    }
    return options_.userAgent;
}

void Gui::ShowTrayTooltip(const std::string& tooltip) {
    trayTooltip_ = tooltip;
    if (tray_ != nullptr) tray_->SetTooltip(Q(trayTooltip_));
}

void Gui::SetTrayTooltip(const std::string& text) {
    ShowTrayTooltip(TooltipText(config_, memory_.onlineIp, text));
}

bool Gui::RunBusy() const { return runs_ != nullptr && runs_->Busy(); }

void Gui::StopUpdateTimer() {
    if (timer_ != nullptr) timer_->stop();
    delete networkWatch_;
    networkWatch_ = nullptr;
}

MessageAnswer Gui::ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                               MessageButtons buttons) {
    return dialogs_.Ask(title, text, icon, buttons);
}

void Gui::TrayMenuAboutToShow() {
    // The tray draws the menu; while a modal box waits, its entries wait with
    // everything else, so that no menu is rebuilt under its own running command.
    if (QApplication::activeModalWidget() != nullptr) {
        tray_->UpdateMenu(config_, memory_, IsAutostartActive(config_.name), false);
    } else {
        RebuildTrayMenu();
    }
}

void Gui::RebuildTrayMenu() {
    if (tray_ == nullptr) return;
    tray_->Start(assumeTray_);
    if (!config_.timer) SetTrayTooltip("");
    // Looked up now, so an autostart entry deleted from outside shows as inactive.
    tray_->UpdateMenu(config_, memory_, IsAutostartActive(config_.name), true);
}

}  // namespace pelorus::ui
