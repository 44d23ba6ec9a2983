// What the logic asks of the windows: the form's values, the status bar, the
// tray, the timer and the modal boxes.
#include <QAction>
#include <QTimer>

#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/gui.h"
#include "ui/main_window.h"
#include "ui/run_queue.h"
#include "ui/tray.h"
#include "ui/url_editor_window.h"

namespace pelorus::ui {

bool Gui::HasMainWindow() const { return main_ != nullptr; }

void Gui::ShowStatusText(const std::string& text) {
    if (main_ != nullptr) main_->ShowStatus(text);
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
    if (field == FormField::UpdateUrl) return editor_ != nullptr ? editor_->Template() : "";
    return main_ != nullptr ? main_->FieldText(field) : "";
}

void Gui::SetFieldText(FormField field, const std::string& text) {
    if (field == FormField::UpdateUrl) {
        if (editor_ != nullptr) editor_->SetTemplate(text);
    } else if (main_ != nullptr) {
        main_->SetFieldText(field, text);
    }
}

bool Gui::SslChecked() const { return editor_ != nullptr && editor_->SslChecked(); }

void Gui::SetSslChecked(bool checked) {
    if (editor_ != nullptr) editor_->SetSslChecked(checked);
}

bool Gui::TimerToggleDown() const {
    return actions_ != nullptr && actions_->Of(Command::TimerToggle)->isChecked();
}

void Gui::SetTimerToggle(bool down) {
    if (actions_ != nullptr) actions_->Of(Command::TimerToggle)->setChecked(down);
}

void Gui::StartUpdateTimer(int intervalMs) {
    if (timer_ != nullptr) timer_->start(intervalMs);
}

void Gui::StopUpdateTimer() {
    if (timer_ != nullptr) timer_->stop();
}

MessageAnswer Gui::ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                               MessageButtons buttons) {
    return dialogs_.Ask(title, text, icon, buttons);
}

std::optional<std::string> Gui::ChooseFile(const std::string& title,
                                           const std::string& startFolder) {
    return dialogs_.ChooseFile(title, startFolder);
}

}  // namespace pelorus::ui
