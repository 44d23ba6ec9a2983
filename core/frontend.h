#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace pelorus {

// Controls of the form that hold the live configuration in GUI mode.
enum class FormField {
    Name = 12,
    HostName = 13,
    UserName = 14,
    Password = 15,
    UpdateUrl = 16,
};

enum class TrayPicture { Normal, Error };

enum class MessageIcon { None, Information, Warning, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// What the logic needs from the windows. The GUI implements it with real
// widgets; batch mode uses BatchFrontend, tests a recording fake. Writing a
// field through this interface never raises a change event.
class Frontend {
public:
    virtual ~Frontend() = default;

    /// True once the main window exists (status bar writes go nowhere before).
    virtual bool HasMainWindow() const = 0;
    /// Replaces the text of the status bar's only field.
    virtual void ShowStatusText(const std::string& text) = 0;
    /// Switches the tray icon's picture.
    virtual void ShowTrayPicture(TrayPicture picture) = 0;
    /// The tray tooltip for the status part `text` of the last run.
    virtual void SetTrayTooltip(const std::string& text) = 0;

    virtual std::string FieldText(FormField field) const = 0;
    virtual void SetFieldText(FormField field, const std::string& text) = 0;
    virtual bool SslChecked() const = 0;
    virtual void SetSslChecked(bool checked) = 0;
    /// Pressed state of the timer toggle on the toolbar.
    virtual bool TimerToggleDown() const = 0;
    virtual void SetTimerToggle(bool down) = 0;

    /// Starts (or restarts) the update timer with the given interval.
    virtual void StartUpdateTimer(int intervalMs) = 0;
    virtual void StopUpdateTimer() = 0;

    /// Modal message box owned by the active window.
    virtual MessageAnswer ShowMessage(const std::string& title, const std::string& text,
                                      MessageIcon icon, MessageButtons buttons) = 0;
    /// The file-open dialog for configurations, starting in `startFolder`;
    /// nothing when the user cancels. Leaves the current directory alone.
    virtual std::optional<std::string> ChooseFile(const std::string& title,
                                                  const std::string& startFolder) = 0;

    /// Removes the tray icon and destroys the windows before the process ends.
    virtual void Shutdown() = 0;
    /// Ends the process with `status` once Shutdown has run. The GUI overrides
    /// it to return through its entry, so that its toolkit goes down in order
    /// rather than under a running exit().
    [[noreturn]] virtual void EndProcess(int status) { std::exit(status); }
};

// Batch mode: no window exists, so everything is a no-op.
class BatchFrontend final : public Frontend {
public:
    bool HasMainWindow() const override { return false; }
    void ShowStatusText(const std::string&) override {}
    void ShowTrayPicture(TrayPicture) override {}
    void SetTrayTooltip(const std::string&) override {}
    std::string FieldText(FormField) const override { return {}; }
    void SetFieldText(FormField, const std::string&) override {}
    bool SslChecked() const override { return false; }
    void SetSslChecked(bool) override {}
    bool TimerToggleDown() const override { return false; }
    void SetTimerToggle(bool) override {}
    void StartUpdateTimer(int) override {}
    void StopUpdateTimer() override {}
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon,
                              MessageButtons) override {
        return MessageAnswer::Ok;
    }
    std::optional<std::string> ChooseFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void Shutdown() override {}
};

}  // namespace pelorus
