#include "ui/version_check.h"

#include "core/frontend.h"
#include "core/status.h"
#include "desktop/launch.h"
#include "ui/build_urls.h"
#include "update/version_check.h"

namespace pelorus::ui {

void CheckForNewVersion(AppState& state) {
    switch (CheckPublishedVersion(kVersionFileUrl, state.buildStamp)) {
        case VersionVerdict::Unreachable: {
            const std::string text = "Updateserver ist nicht erreichbar    :-(";
            SetStatus(state, text);
            Ui(state).ShowMessage("Pelorus", text, MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        case VersionVerdict::Unreadable: {
            const std::string text = "Updateserver liefert keine gültige Version    :-(";
            SetStatus(state, text);
            Ui(state).ShowMessage("Pelorus", text, MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        case VersionVerdict::Newer: {
            const std::string question = "Neue Version ist Online, Downloadseite öffnen?";
            SetStatus(state, question);
            if (Ui(state).ShowMessage("Pelorus", question, MessageIcon::None,
                                      MessageButtons::YesNo) == MessageAnswer::Yes) {
                LaunchExternal(state, "Internet", kSupportPageUrl);
            }
            return;
        }
        case VersionVerdict::Current:
            SetStatus(state,
                      "Pelorus " + state.version + " (" + state.buildLabel + ") ist aktuell");
            Ui(state).ShowMessage(
                "Pelorus", "Version " + state.version + " (" + state.buildLabel + ") ist aktuell",
                MessageIcon::Information, MessageButtons::Ok);
            return;
    }
}

}  // namespace pelorus::ui
