#include "ui/version_check.h"

#include "desktop/launch.h"
#include "ui/build_urls.h"
#include "update/version_check.h"

namespace pelorus::ui {

void CheckForNewVersion(const Options& options, Dialogs& dialogs,
                        const std::function<void(const std::string&)>& showStatus) {
    switch (CheckPublishedVersion(kVersionFileUrl, options.buildStamp)) {
        case VersionVerdict::Unreachable: {
            const std::string text = "Updateserver ist nicht erreichbar    :-(";
            showStatus(text);
            dialogs.Ask("Pelorus", text, MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        case VersionVerdict::Unreadable: {
            const std::string text = "Updateserver liefert keine gültige Version    :-(";
            showStatus(text);
            dialogs.Ask("Pelorus", text, MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        case VersionVerdict::Newer: {
            const std::string question = "Neue Version ist Online, Downloadseite öffnen?";
            showStatus(question);
            if (dialogs.Ask("Pelorus", question, MessageIcon::None, MessageButtons::YesNo) ==
                MessageAnswer::Yes) {
                LaunchExternal("Internet", kSupportPageUrl);
            }
            return;
        }
        case VersionVerdict::Current:
            showStatus("Pelorus " + options.version + " (" + options.buildLabel + ") ist aktuell");
            dialogs.Ask("Pelorus",
                        "Version " + options.version + " (" + options.buildLabel + ") ist aktuell",
                        MessageIcon::Information, MessageButtons::Ok);
            return;
    }
}

}  // namespace pelorus::ui
