#include "ui/actions.h"

#include <QAction>
#include <QWidget>
#include <iterator>
#include <vector>

#include "ui/translation.h"

namespace pelorus::ui {
namespace {

// Every key with its window and command: the toolbar's in the main window,
// then the others.
std::vector<ShortcutEntry> AllKeys() {
    std::vector<ShortcutEntry> keys;
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.key != nullptr) keys.push_back({WindowId::Main, entry.key, entry.command});
    }
    keys.insert(keys.end(), std::begin(kWindowKeys), std::end(kWindowKeys));
    return keys;
}

struct ActionName {
    Command command;
    const char* name;
};
constexpr ActionName kActionNames[] = {
    {Command::OpenConfig, "openConfigAction"},
    {Command::SaveConfig, "saveConfigAction"},
    {Command::EditUpdateUrl, "editUpdateUrlAction"},
    {Command::OpenLog, "openLogAction"},
    {Command::TimerToggle, "timerToggleAction"},
    {Command::Update, "updateAction"},
    {Command::ForceUpdate, "forceUpdateAction"},
    {Command::Information, "informationAction"},
    {Command::HideMainWindow, "hideMainWindowAction"},
    {Command::HideUrlEditor, "hideUrlEditorAction"},
    {Command::CloseInformation, "closeInformationAction"},
    {Command::ToggleAutostart, "toggleAutostartAction"},
    {Command::OpenAutostartFolder, "openAutostartFolderAction"},
    {Command::ToggleNotices, "toggleNoticesAction"},
    {Command::Quit, "quitAction"},
};

}  // namespace

Actions::Actions(const Resources& resources, QObject* parent) : QObject(parent) {
    for (const ActionName& entry : kActionNames) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(entry.name));
        actions_[entry.command] = action;
    }
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.command == Command::None) continue;
        QAction* action = actions_.at(entry.command);
        // The tooltip is also the text a screen reader announces.
        const QString tooltip = Tr(entry.tooltip);
        action->setIcon(resources.Image(entry.image));
        action->setText(tooltip);
        action->setToolTip(tooltip);
        // A click flips the timer's toggle before the action comes; a key or
        // the tray entry flips it through trigger() alike.
        action->setCheckable(entry.toggle);
    }
    std::map<Command, QList<QKeySequence>> keys;
    for (const ShortcutEntry& entry : AllKeys()) {
        keys[entry.command] << QKeySequence(QString::fromLatin1(entry.key));
    }
    for (const auto& [command, sequences] : keys) {
        QAction* action = actions_.at(command);
        action->setShortcuts(sequences);
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

QAction* Actions::Of(Command command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

bool Actions::OnToolbar(Command command) {
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.command == command && command != Command::None) return true;
    }
    return false;
}

QList<QKeySequence> Actions::AddShortcutsTo(WindowId id, QWidget* window) const {
    QList<QKeySequence> keys;
    for (const ShortcutEntry& entry : AllKeys()) {
        if (entry.window != id) continue;
        QAction* action = actions_.at(entry.command);
        if (!window->actions().contains(action)) window->addAction(action);
        keys << QKeySequence(QString::fromLatin1(entry.key));
    }
    return keys;
}

}  // namespace pelorus::ui
