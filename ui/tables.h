#pragma once

// Every number of the windows, controls, commands, images and fonts, and the
// tables built from them (toolbar, shortcuts, commands, tray menu). Each
// number lives here and nowhere else.

#include "core/frontend.h"

namespace pelorus::ui {

enum class WindowId { Main = 0, UrlEditor = 1, Info = 2 };

enum class ControlId {
    StatusBar = 3,
    TrayIcon = 4,
    NameLabel = 6,
    HostNameLabel = 7,
    UserNameLabel = 8,
    PasswordLabel = 9,
    VariablesLabel = 10,
    SslBox = 11,
    NameField = 12,
    HostNameField = 13,
    UserNameField = 14,
    PasswordField = 15,
    UpdateUrlField = 16,
    InfoTitle = 18,
    InfoAbout = 19,
    InfoVariables = 21,
    InfoTemplates = 22,
    InfoTips = 23,
    DonationLabel = 24,
    UpdateLabel = 25,
    SupportLink = 26,
    DonationLink = 27,
    UpdateLink = 28,
    InformationFrame = 29,
    LicenceFrame = 30,
    VariablesFrame = 31,
    TemplatesFrame = 32,
    TipsFrame = 33,
    HyperlinksFrame = 34,
    DynDnsFrame = 35,
};

enum class Command {
    None = 0,
    Quit = 5,
    OpenConfig = 1000,
    SaveConfig = 1001,
    EditUpdateUrl = 1002,
    OpenLog = 1003,
    Update = 1004,
    ForceUpdate = 1005,
    TimerToggle = 1006,
    Information = 1007,
    UpdateTimer = 1008,
    HideMainWindow = 1009,
    HideUrlEditor = 1010,
    InformationKey = 1011,
    OpenConfigKey = 1012,
    EditUpdateUrlKey = 1013,
    SaveConfigKey = 1014,
    OpenLogKey = 1015,
    ToggleTimerKey = 1016,
    UpdateKey = 1017,
    ForceUpdateKey = 1018,
    ToggleAutostart = 1019,
    OpenAutostartFolder = 1020,
    OpenLogMenu = 1021,
    UpdateMenu = 1022,
    ForceUpdateMenu = 1023,
    ToggleTimerMenu = 1024,
};

enum class ImageId {
    Inactive = 36,
    Active = 37,
    OpenConfig = 38,
    SaveConfig = 39,
    EditUpdateUrl = 40,
    OpenLog = 41,
    Update = 42,
    ForceUpdate = 43,
    Information = 44,
    InformationSmall = 45,
    Quit = 46,
    OpenLogSmall = 47,
    UpdateSmall = 48,
    ForceUpdateSmall = 49,
    Timer = 51,
    AutostartFolder = 52,
    TrayNormal = 53,
    TrayError = 54,
};

inline constexpr ImageId kAllImages[] = {
    ImageId::Inactive,      ImageId::Active,
    ImageId::OpenConfig,    ImageId::SaveConfig,
    ImageId::EditUpdateUrl, ImageId::OpenLog,
    ImageId::Update,        ImageId::ForceUpdate,
    ImageId::Information,   ImageId::InformationSmall,
    ImageId::Quit,          ImageId::OpenLogSmall,
    ImageId::UpdateSmall,   ImageId::ForceUpdateSmall,
    ImageId::Timer,         ImageId::AutostartFolder,
    ImageId::TrayNormal,    ImageId::TrayError,
};

enum class FontId { Normal = 0, Small = 2 };

struct FontEntry {
    FontId id;
    const char* family;
    int points;
};
inline constexpr FontEntry kFonts[] = {
    {FontId::Normal, "Verdana", 9},
    {FontId::Small, "Verdana", 8},
};

// The toolbar from left to right; Command::None is a separator.
struct ToolbarEntry {
    Command command;
    ImageId image;
    bool toggle;
    const char* tooltip;
};
inline constexpr ToolbarEntry kToolbar[] = {
    {Command::OpenConfig, ImageId::OpenConfig, false, "[CTRL]+[O] Konfiguration öffnen"},
    {Command::SaveConfig, ImageId::SaveConfig, false, "[CTRL]+[S] Konfiguration speichern"},
    {Command::None, {}, false, nullptr},
    // Names Ctrl+E, although the editor's key is Ctrl+U and Ctrl+E is bound to nothing.
    {Command::EditUpdateUrl, ImageId::EditUpdateUrl, false, "[CTRL]+[E] Editiere Update-URL"},
    {Command::OpenLog, ImageId::OpenLog, false, "[CTRL]+[L] Logfile öffnen"},
    {Command::None, {}, false, nullptr},
    {Command::TimerToggle, ImageId::Timer, true, "[CTRL]+[T] Timer Ein/Aus"},
    {Command::Update, ImageId::Update, false, "[CTRL]+[R] Starte Update"},
    {Command::ForceUpdate, ImageId::ForceUpdate, false, "[CTRL]+[F] Starte Force-Update"},
    {Command::None, {}, false, nullptr},
    {Command::Information, ImageId::Information, false, "[F1] Information"},
};

// Each shortcut raises its command only while its own window is active.
struct ShortcutEntry {
    WindowId window;
    const char* key;  // QKeySequence's portable text
    Command command;
};
inline constexpr ShortcutEntry kMainAndEditorShortcuts[] = {
    {WindowId::Main, "Esc", Command::HideMainWindow},
    {WindowId::Main, "F1", Command::InformationKey},
    {WindowId::Main, "Ctrl+O", Command::OpenConfigKey},
    {WindowId::Main, "Ctrl+S", Command::SaveConfigKey},
    {WindowId::Main, "Ctrl+L", Command::OpenLogKey},
    {WindowId::Main, "Ctrl+U", Command::EditUpdateUrlKey},
    {WindowId::Main, "Ctrl+T", Command::ToggleTimerKey},
    {WindowId::Main, "Ctrl+R", Command::UpdateKey},
    {WindowId::Main, "Ctrl+F", Command::ForceUpdateKey},
    {WindowId::UrlEditor, "Esc", Command::HideUrlEditor},
    {WindowId::UrlEditor, "Ctrl+U", Command::HideUrlEditor},
};
inline constexpr ShortcutEntry kInfoShortcuts[] = {
    {WindowId::Info, "Esc", Command::InformationKey},
    {WindowId::Info, "F1", Command::InformationKey},
};

// What a command does.
enum class Action {
    None,
    OpenConfigDialog,
    SaveConfig,
    ShowUrlEditor,
    OpenLogFile,
    Update,
    ForceUpdate,
    ApplyTimerState,
    ToggleTimer,
    OpenInfoWindow,
    HideUrlEditor,
    CloseInfoWindow,
    ToggleAutostart,
    OpenAutostartFolder,
};

struct CommandEntry {
    WindowId window;
    Command command;
    Action action;
};
// Commands 5 (quit) and 1009 (hide the main window) belong to the event loop.
inline constexpr CommandEntry kCommands[] = {
    {WindowId::Main, Command::OpenConfig, Action::OpenConfigDialog},
    {WindowId::Main, Command::SaveConfig, Action::SaveConfig},
    {WindowId::Main, Command::EditUpdateUrl, Action::ShowUrlEditor},
    {WindowId::Main, Command::OpenLog, Action::OpenLogFile},
    {WindowId::Main, Command::Update, Action::Update},
    {WindowId::Main, Command::ForceUpdate, Action::ForceUpdate},
    {WindowId::Main, Command::TimerToggle, Action::ApplyTimerState},
    {WindowId::Main, Command::Information, Action::OpenInfoWindow},
    {WindowId::Main, Command::UpdateTimer, Action::Update},
    {WindowId::UrlEditor, Command::HideUrlEditor, Action::HideUrlEditor},
    {WindowId::Main, Command::InformationKey, Action::OpenInfoWindow},
    {WindowId::Info, Command::InformationKey, Action::CloseInfoWindow},
    {WindowId::Main, Command::OpenConfigKey, Action::OpenConfigDialog},
    {WindowId::Main, Command::EditUpdateUrlKey, Action::ShowUrlEditor},
    {WindowId::Main, Command::SaveConfigKey, Action::SaveConfig},
    {WindowId::Main, Command::OpenLogKey, Action::OpenLogFile},
    {WindowId::Main, Command::ToggleTimerKey, Action::ToggleTimer},
    {WindowId::Main, Command::UpdateKey, Action::Update},
    {WindowId::Main, Command::ForceUpdateKey, Action::ForceUpdate},
    {WindowId::Main, Command::ToggleAutostart, Action::ToggleAutostart},
    {WindowId::Main, Command::OpenAutostartFolder, Action::OpenAutostartFolder},
    {WindowId::Main, Command::OpenLogMenu, Action::OpenLogFile},
    {WindowId::Main, Command::UpdateMenu, Action::Update},
    {WindowId::Main, Command::ForceUpdateMenu, Action::ForceUpdate},
    {WindowId::Main, Command::ToggleTimerMenu, Action::ToggleTimer},
};

// The tray menu from top to bottom; Command::None is a separator. Entries
// whose label follows the state have it made when the menu is built.
enum class TrayLabel { Fixed, LogOfHost, Autostart, Timer };
struct TrayMenuEntry {
    Command command;
    ImageId image;
    TrayLabel kind;
    const char* label;
};
inline constexpr TrayMenuEntry kTrayMenu[] = {
    {Command::InformationKey, ImageId::InformationSmall, TrayLabel::Fixed, "Information"},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::OpenLogMenu, ImageId::OpenLogSmall, TrayLabel::LogOfHost, nullptr},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::ToggleAutostart, ImageId::Inactive, TrayLabel::Autostart, nullptr},
    {Command::OpenAutostartFolder, ImageId::AutostartFolder, TrayLabel::Fixed, "Autostart öffnen"},
    {Command::ToggleTimerMenu, ImageId::Inactive, TrayLabel::Timer, nullptr},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::UpdateMenu, ImageId::UpdateSmall, TrayLabel::Fixed, "Update"},
    {Command::ForceUpdateMenu, ImageId::ForceUpdateSmall, TrayLabel::Fixed, "Force-Update"},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::Quit, ImageId::Quit, TrayLabel::Fixed, "Beenden"},
};

// The information window's controls in the order they are made. The
// "Support" label and the notice in the licence frame have no number of their
// own: nothing refers to them after creation.
enum class InfoKind { Label, Link, Frame };
inline constexpr int kSupportLabel = 0;
inline constexpr int kNoticeLabel = -1;
struct InfoControlEntry {
    int id;  // a ControlId, kSupportLabel or kNoticeLabel
    InfoKind kind;
    int x, y, width, height;
};
inline constexpr InfoControlEntry kInfoControls[] = {
    {18, InfoKind::Label, 15, 15, 480, 25},
    {19, InfoKind::Label, 25, 70, 460, 35},
    {kNoticeLabel, InfoKind::Label, 25, 145, 455, 45},
    {21, InfoKind::Label, 25, 235, 145, 75},
    {22, InfoKind::Label, 200, 235, 280, 75},
    {23, InfoKind::Label, 25, 350, 455, 85},
    {kSupportLabel, InfoKind::Label, 25, 470, 60, 15},
    {26, InfoKind::Link, 95, 470, 150, 15},
    {24, InfoKind::Label, 25, 485, 60, 15},
    {27, InfoKind::Link, 95, 485, 150, 15},
    {25, InfoKind::Label, 245, 470, 60, 15},
    {28, InfoKind::Link, 315, 470, 150, 15},
    {29, InfoKind::Frame, 10, 45, 480, 65},
    {30, InfoKind::Frame, 10, 120, 480, 80},
    {31, InfoKind::Frame, 10, 210, 165, 105},
    {34, InfoKind::Frame, 10, 445, 480, 70},
    {32, InfoKind::Frame, 190, 210, 300, 105},
    {33, InfoKind::Frame, 10, 325, 480, 110},
};

/// The action of `command` raised in `window`; Action::None when it has none.
constexpr Action ActionOf(WindowId window, Command command) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.window == window && entry.command == command) return entry.action;
    }
    return Action::None;
}

}  // namespace pelorus::ui
