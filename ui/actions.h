#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <map>

#include "ui/resources.h"
#include "ui/tables.h"

class QAction;
class QWidget;

namespace pelorus::ui {

/// One QAction per command. The toolbar button, the keyboard shortcut and the
/// tray entry of a command all raise the same action; its handler is connected
/// once, by the controller.
class Actions final : public QObject {
    Q_OBJECT

public:
    explicit Actions(const Resources& resources, QObject* parent = nullptr);

    /// The action of `command`; nullptr for Command::None.
    QAction* Of(Command command) const;
    /// Whether the command has a button on the toolbar.
    static bool OnToolbar(Command command);
    /// Adds to `window` the actions whose keys belong to `id`, so that they act
    /// only while that window is active, and returns those keys.
    QList<QKeySequence> AddShortcutsTo(WindowId id, QWidget* window) const;

private:
    std::map<Command, QAction*> actions_;
};

}  // namespace pelorus::ui
