#pragma once

#include <optional>
#include <string>

namespace pelorus {

enum class MessageIcon { None, Information, Warning, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

}  // namespace pelorus

namespace pelorus::ui {

/// The modal boxes the program asks the user with.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    /// A message box owned by the active window; the button the user chose.
    virtual MessageAnswer Ask(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) = 0;
    /// The file-open dialog for configurations, starting in `startFolder`;
    /// nothing when the user cancels.
    virtual std::optional<std::string> ChooseFile(const std::string& title,
                                                  const std::string& startFolder) = 0;
};

/// Qt's own message box and file dialog.
class QtDialogs : public Dialogs {
public:
    MessageAnswer Ask(const std::string& title, const std::string& text, MessageIcon icon,
                      MessageButtons buttons) override;
    std::optional<std::string> ChooseFile(const std::string& title,
                                          const std::string& startFolder) override;
};

}  // namespace pelorus::ui
