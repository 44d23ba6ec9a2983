#pragma once

#include "core/marked_text.h"

// The numbers of the windows, the information window's controls, the
// commands, images and fonts, and the tables built from them (toolbar, keys,
// tray menu, information window, update-URL editor). The widgets themselves go
// by object names.

#include "update/provider_presets.h"

namespace pelorus::ui {

enum class WindowId { Main = 0, UrlEditor = 1, Info = 2 };

// The information window's controls, as its table numbers them.
enum class ControlId {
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
    HideMainWindow = 1009,
    HideUrlEditor = 1010,
    CloseInformation = 1011,  // Esc and F1 in the information window
    ToggleAutostart = 1019,
    OpenAutostartFolder = 1020,
    ToggleNotices = 1025,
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

// The toolbar from left to right, with each command's key in the main window;
// Command::None is a separator.
struct ToolbarEntry {
    Command command;
    ImageId image;
    bool toggle;
    const char* key;  // QKeySequence's portable text
    const char* tooltip;
};
inline constexpr ToolbarEntry kToolbar[] = {
    {Command::OpenConfig, ImageId::OpenConfig, false, "Ctrl+O",
     QT_TRANSLATE_NOOP("Pelorus", "[CTRL]+[O] Konfiguration öffnen")},
    {Command::SaveConfig, ImageId::SaveConfig, false, "Ctrl+S",
     QT_TRANSLATE_NOOP("Pelorus", "[CTRL]+[S] Konfiguration speichern")},
    {Command::None, {}, false, nullptr, nullptr},
    // Names Ctrl+E, although the key is Ctrl+U and Ctrl+E is bound to nothing.
    {Command::EditUpdateUrl, ImageId::EditUpdateUrl, false, "Ctrl+U",
     QT_TRANSLATE_NOOP("Pelorus", "[CTRL]+[E] Editiere Update-URL")},
    {Command::OpenLog, ImageId::OpenLog, false, "Ctrl+L",
     QT_TRANSLATE_NOOP("Pelorus", "[CTRL]+[L] Logfile öffnen")},
    {Command::None, {}, false, nullptr, nullptr},
    {Command::TimerToggle, ImageId::Timer, true, "Ctrl+T",
     QT_TRANSLATE_NOOP("Pelorus", "[CTRL]+[T] Timer Ein/Aus")},
    {Command::Update, ImageId::Update, false, "Ctrl+R",
     QT_TRANSLATE_NOOP("Pelorus", "[CTRL]+[R] Starte Update")},
    {Command::ForceUpdate, ImageId::ForceUpdate, false, "Ctrl+F",
     QT_TRANSLATE_NOOP("Pelorus", "[CTRL]+[F] Starte Force-Update")},
    {Command::None, {}, false, nullptr, nullptr},
    {Command::Information, ImageId::Information, false, "F1",
     QT_TRANSLATE_NOOP("Pelorus", "[F1] Information")},
};

// The keys of commands without a button. Every key acts only while its own
// window is active.
struct ShortcutEntry {
    WindowId window;
    const char* key;
    Command command;
};
inline constexpr ShortcutEntry kWindowKeys[] = {
    {WindowId::Main, "Esc", Command::HideMainWindow},
    {WindowId::UrlEditor, "Esc", Command::HideUrlEditor},
    {WindowId::UrlEditor, "Ctrl+U", Command::HideUrlEditor},
    {WindowId::Info, "Esc", Command::CloseInformation},
    {WindowId::Info, "F1", Command::CloseInformation},
};

// The tray menu from top to bottom; Command::None is a separator. Entries
// whose label follows the state have it made when the menu is built; those
// of a toolbar command raise its action.
enum class TrayLabel { Fixed, LogOfHost, Autostart, Notices, Timer };
struct TrayMenuEntry {
    Command command;
    ImageId image;
    TrayLabel kind;
    const char* label;
};
inline constexpr TrayMenuEntry kTrayMenu[] = {
    {Command::Information, ImageId::InformationSmall, TrayLabel::Fixed,
     QT_TRANSLATE_NOOP("Pelorus", "Information")},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::OpenLog, ImageId::OpenLogSmall, TrayLabel::LogOfHost, nullptr},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::ToggleAutostart, ImageId::Inactive, TrayLabel::Autostart, nullptr},
    {Command::OpenAutostartFolder, ImageId::AutostartFolder, TrayLabel::Fixed,
     QT_TRANSLATE_NOOP("Pelorus", "Autostart öffnen")},
    {Command::ToggleNotices, ImageId::Inactive, TrayLabel::Notices, nullptr},
    {Command::TimerToggle, ImageId::Inactive, TrayLabel::Timer, nullptr},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::Update, ImageId::UpdateSmall, TrayLabel::Fixed,
     QT_TRANSLATE_NOOP("Pelorus", "Update")},
    {Command::ForceUpdate, ImageId::ForceUpdateSmall, TrayLabel::Fixed,
     QT_TRANSLATE_NOOP("Pelorus", "Force-Update")},
    {Command::None, {}, TrayLabel::Fixed, nullptr},
    {Command::Quit, ImageId::Quit, TrayLabel::Fixed, QT_TRANSLATE_NOOP("Pelorus", "Beenden")},
};

// The information window's controls in the order they are made. The
// "Support" label and the notice in the licence frame have no number of their
// own: nothing refers to them after creation.
enum class InfoKind { Label, Link, Frame };
inline constexpr int kSupportLabel = 0;
inline constexpr int kNoticeLabel = -1;
struct InfoControlEntry {
    int id;            // a ControlId, kSupportLabel or kNoticeLabel
    const char* name;  // the object name
    InfoKind kind;
    int x, y, width, height;
};
inline constexpr InfoControlEntry kInfoControls[] = {
    {18, "infoTitle", InfoKind::Label, 15, 15, 480, 25},
    {19, "infoAbout", InfoKind::Label, 25, 70, 460, 35},
    {kNoticeLabel, "noticeLabel", InfoKind::Label, 25, 145, 455, 45},
    {21, "infoVariables", InfoKind::Label, 25, 235, 145, 75},
    {22, "infoTemplates", InfoKind::Label, 200, 235, 280, 75},
    {23, "infoTips", InfoKind::Label, 25, 350, 455, 85},
    {kSupportLabel, "supportLabel", InfoKind::Label, 25, 470, 60, 15},
    {26, "supportLink", InfoKind::Link, 95, 470, 150, 15},
    {24, "donationLabel", InfoKind::Label, 25, 485, 60, 15},
    {27, "donationLink", InfoKind::Link, 95, 485, 150, 15},
    {25, "updateLabel", InfoKind::Label, 245, 470, 60, 15},
    {28, "updateLink", InfoKind::Link, 315, 470, 150, 15},
    {29, "informationFrame", InfoKind::Frame, 10, 45, 480, 65},
    {30, "licenceFrame", InfoKind::Frame, 10, 120, 480, 80},
    {31, "variablesFrame", InfoKind::Frame, 10, 210, 165, 105},
    {34, "hyperlinksFrame", InfoKind::Frame, 10, 445, 480, 70},
    {32, "templatesFrame", InfoKind::Frame, 190, 210, 300, 105},
    {33, "tipsFrame", InfoKind::Frame, 10, 325, 480, 110},
};

// The update-URL editor: its client size at creation and its bounds. The
// height is fixed; the provider row and the reply-words row under the
// template made it 70 taller.
inline constexpr int kEditorWidth = 655;
inline constexpr int kEditorMinWidth = 455;
inline constexpr int kEditorMaxWidth = 800;
inline constexpr int kEditorHeight = 135;

// Where the editor's controls stand. A negative x counts from the right edge;
// a width of 0 or less is the client width less its amount.
struct EditorControlEntry {
    const char* name;  // the object name
    int x, y, width, height;
};
inline constexpr EditorControlEntry kEditorControls[] = {
    {"updateUrlField", 10, 30, -75, 25},
    {"sslBox", -55, 30, 45, 25},
    {"variablesLabel", 10, 10, 480, 20},
    // The provider row, under the template; at the narrowest width its right
    // end is the SSL box's.
    {"providerLabel", 10, 65, 60, 25},
    {"providerList", 75, 65, 240, 25},
    {"familyList", 325, 65, 120, 25},
    // An own template's reply words, under the provider row; its right end too.
    {"goodWordsLabel", 10, 100, 60, 25},
    {"goodWordsField", 75, 100, 150, 25},
    {"badWordsLabel", 235, 100, 70, 25},
    {"badWordsField", 310, 100, -320, 25},
};

inline constexpr const char* kProviderLabel = QT_TRANSLATE_NOOP("Pelorus", "Anbieter:");
inline constexpr const char* kOwnTemplate = QT_TRANSLATE_NOOP("Pelorus", "Eigene Vorlage");
inline constexpr const char* kGoodWordsLabel = QT_TRANSLATE_NOOP("Pelorus", "Gut:");
inline constexpr const char* kBadWordsLabel = QT_TRANSLATE_NOOP("Pelorus", "Schlecht:");
inline constexpr const char* kGoodWordsTip = QT_TRANSLATE_NOOP(
    "Pelorus", "Erste Wörter einer Antwort, die das Update annehmen (GOOD), durch Kommas getrennt");
inline constexpr const char* kBadWordsTip = QT_TRANSLATE_NOOP(
    "Pelorus", "Erste Wörter einer Antwort, die das Update ablehnen (BAD), durch Kommas getrennt");
struct FamilyEntry {
    AddressFamilies families;
    const char* label;
};
inline constexpr FamilyEntry kFamilyLabels[] = {
    {AddressFamilies::Ipv4, QT_TRANSLATE_NOOP("Pelorus", "IPv4")},
    {AddressFamilies::Ipv4AndIpv6, QT_TRANSLATE_NOOP("Pelorus", "IPv4 und IPv6")},
    {AddressFamilies::Ipv6Only, QT_TRANSLATE_NOOP("Pelorus", "nur IPv6")},
};

}  // namespace pelorus::ui
