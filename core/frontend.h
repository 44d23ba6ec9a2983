#pragma once

#include <cstdlib>
#include <string>

#include "ui/tray_picture.h"

namespace pelorus {

enum class MessageIcon { None, Information, Warning, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// What start-up, loading and the desktop steps need from the windows. The GUI
// implements it; batch mode uses BatchFrontend, tests a recording fake. Runs do
// not talk to it: they return an outcome that each mode shows its own way.
class Frontend {
public:
    virtual ~Frontend() = default;

    /// True once the main window exists (status bar writes go nowhere before).
    virtual bool HasMainWindow() const = 0;
    /// Replaces the text of the status bar's only field.
    virtual void ShowStatusText(const std::string& text) = 0;
    /// Switches the tray icon's picture.
    virtual void ShowTrayPicture(TrayPicture picture) = 0;
    /// Stops the update timer (a refused start must not send meanwhile).
    virtual void StopUpdateTimer() = 0;

    /// Modal message box owned by the active window.
    virtual MessageAnswer ShowMessage(const std::string& title, const std::string& text,
                                      MessageIcon icon, MessageButtons buttons) = 0;

    /// Ends the runs, removes the tray icon and destroys the windows before the
    /// process ends.
    virtual void Shutdown() = 0;
    /// Ends the process with `status` once Shutdown has run. The GUI overrides
    /// it to return through its entry, so that its toolkit goes down in order
    /// rather than under a running exit().
    [[noreturn]] virtual void EndProcess(int status) { std::exit(status); }
};

// Batch mode: no window exists, so everything shown goes nowhere.
class BatchFrontend : public Frontend {
public:
    bool HasMainWindow() const override { return false; }
    void ShowStatusText(const std::string&) override {}
    void ShowTrayPicture(TrayPicture) override {}
    void StopUpdateTimer() override {}
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon,
                              MessageButtons) override {
        return MessageAnswer::Ok;
    }
    void Shutdown() override {}
};

}  // namespace pelorus
