#pragma once

#include "ui/tables.h"

namespace pelorus::ui {

enum class EventKind {
    Command,         // toolbar button, shortcut or tray menu entry
    Timer,           // the update timer's tick
    TrayLeftPress,   // on the tray icon
    TrayRightPress,  // the tray menu is about to show
    CloseRequest,    // close box, system menu, Alt+F4
    Resize,
    FieldEdited,  // the user's own edit of a text field
    BoxClicked,   // a click of a check box, by mouse or keyboard
    LinkClicked,  // a click on a hyperlink of the information window
};

/// Where every window, the tray and the timer send their events, under the
/// numbers of the command table.
class Dispatcher {
public:
    virtual void Dispatch(WindowId window, EventKind kind, int number) = 0;

protected:
    ~Dispatcher() = default;
};

}  // namespace pelorus::ui
