#include "ui/gui.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <functional>

#include "core/config_file.h"
#include "core/status.h"
#include "desktop/autostart.h"
#include "desktop/launch.h"
#include "ui/version_check.h"
#include "update/update_cycle.h"
#include "update/update_request.h"

// The pictures are compiled into a static library, whose resource registration
// the linker would drop unless something refers to it.
static void RegisterImageResources() { Q_INIT_RESOURCE(images); }

namespace pelorus::ui {

// A top-level window that reports its resize and close requests to the
// dispatcher under its number; a close request only hides it.
class NumberedWindow final : public QWidget {
public:
    NumberedWindow(WindowId id, Gui& gui, QWidget* owner)
        : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          id_(id),
          gui_(gui) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        gui_.Dispatch(id_, EventKind::Resize, 0);
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        gui_.Dispatch(id_, EventKind::CloseRequest, 0);
    }

private:
    WindowId id_;
    Gui& gui_;
};

// A label that acts as a hyperlink: blue, black under the mouse, never
// underlined, with the hand cursor; a click goes to the dispatcher.
class HyperlinkLabel final : public QLabel {
public:
    HyperlinkLabel(const QString& text, int number, Gui& gui, QWidget* parent)
        : QLabel(text, parent), number_(number), gui_(gui) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        SetColour(Qt::blue);
    }
    QColor Colour() const { return palette().color(QPalette::WindowText); }

protected:
    void enterEvent(QEnterEvent* event) override {
        SetColour(Qt::black);
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        SetColour(Qt::blue);
        QLabel::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            gui_.Dispatch(WindowId::Info, EventKind::LinkClicked, number_);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
            gui_.Dispatch(WindowId::Info, EventKind::LinkClicked, number_);
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    void SetColour(const QColor& colour) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, colour);
        setPalette(colours);
    }

    int number_;
    Gui& gui_;
};

namespace {

// The host part of a web address, shown as a hyperlink's text.
QString HostOf(const char* url) { return QUrl(QString::fromUtf8(url)).host(); }

// A window's shortcuts come before the editing keys of its text fields: on X11
// a field takes Ctrl+U to delete its whole line, which would swallow the
// editor's key and the text with it.
class WindowKeysFirst final : public QObject {
public:
    WindowKeysFirst(QList<QKeySequence> keys, QObject* parent)
        : QObject(parent), keys_(std::move(keys)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (keys_.contains(QKeySequence(key->keyCombination()))) {
                event->ignore();  // not the field's: the shortcut map gets it
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QKeySequence> keys_;
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr int Number(Command command) { return static_cast<int>(command); }

QString ObjectName(const char* kind, Command command) {
    return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(Number(command));
}

ControlId ControlOf(FormField field) { return static_cast<ControlId>(static_cast<int>(field)); }

QPoint CentredOn(const QRect& area, const QSize& size) {
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

}  // namespace

Gui::Gui(AppState& state) : state_(state) {}

Gui::~Gui() { Shutdown(); }

void Gui::LoadImagesAndFonts() {
    RegisterImageResources();
    for (ImageId id : kAllImages) {
        const QString base = QStringLiteral(":/images/%1").arg(static_cast<int>(id));
        // Decoded here, once; the 2x picture serves high-density screens.
        QIcon icon;
        icon.addPixmap(QPixmap(base + QStringLiteral(".png")));
        QPixmap sharp(base + QStringLiteral("@2x.png"));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            icon.addPixmap(sharp);
        }
        images_[id] = icon;
    }
    QIcon appIcon;
    for (int size : {16, 32, 48, 256}) {
        appIcon.addPixmap(QPixmap(QStringLiteral(":/images/app-%1.png").arg(size)));
    }
    QApplication::setWindowIcon(appIcon);
    for (const FontEntry& entry : kFonts) {
        fonts_[entry.id] = QFont(QLatin1String(entry.family), entry.points);
    }
}

const QIcon& Gui::Image(ImageId id) const { return images_.at(id); }

const QFont& Gui::Font(FontId id) const { return fonts_.at(id); }

void Gui::CreateMainWindow() {
    main_ = new NumberedWindow(WindowId::Main, *this, nullptr);
    main_->setObjectName(QStringLiteral("window-0"));
    main_->setWindowTitle(QStringLiteral("Pelorus"));
    main_->resize(345, 225);
    main_->setMinimumSize(345, 225);
    main_->setMaximumSize(500, 225);
    main_->move(CentredOn(QApplication::primaryScreen()->availableGeometry(), main_->size()));

    RebuildTrayMenu(WindowId::Main);

    toolBar_ = new QToolBar(main_);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setMovable(false);
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.command == Command::None) {
            toolBar_->addSeparator();
            continue;
        }
        // The tooltip is also the text a screen reader announces.
        QAction* action = toolBar_->addAction(Image(entry.image), QString::fromUtf8(entry.tooltip));
        action->setToolTip(QString::fromUtf8(entry.tooltip));
        action->setObjectName(ObjectName("command", entry.command));
        action->setCheckable(entry.toggle);
        const int number = Number(entry.command);
        QObject::connect(action, &QAction::triggered, main_,
                         [this, number] { Dispatch(WindowId::Main, EventKind::Command, number); });
        toolbarActions_[entry.command] = action;
    }
    toolBar_->setGeometry(0, 0, main_->width(), toolBar_->sizeHint().height());

    const struct {
        ControlId id;
        const char* tooltip;
    } fieldTable[] = {
        {ControlId::NameField, "Beliebiger Name für Konfiguration"},
        {ControlId::HostNameField, "Dein DynDNS Hostname (FQDN)"},
        {ControlId::UserNameField, nullptr},
        {ControlId::PasswordField, nullptr},
    };
    const int tb = toolBar_->height();
    int row = 0;
    for (const auto& wanted : fieldTable) {
        auto* field = new QLineEdit(main_);
        field->setObjectName(QStringLiteral("control-%1").arg(static_cast<int>(wanted.id)));
        field->setGeometry(115, tb + 25 + 30 * row++, main_->width() - 145, 25);
        if (wanted.tooltip != nullptr) field->setToolTip(QString::fromUtf8(wanted.tooltip));
        fields_[wanted.id] = field;
    }
    fields_[ControlId::PasswordField]->setEchoMode(QLineEdit::Password);
    // Only the user's own edits choose a provider template; text the program
    // writes into the field raises no such event.
    QObject::connect(fields_[ControlId::HostNameField], &QLineEdit::textEdited, main_, [this] {
        Dispatch(WindowId::Main, EventKind::FieldEdited,
                 static_cast<int>(ControlId::HostNameField));
    });

    const struct {
        ControlId id, buddy;
        const char* text;
    } labelTable[] = {
        {ControlId::NameLabel, ControlId::NameField, "Name"},
        {ControlId::HostNameLabel, ControlId::HostNameField, "Hostname"},
        {ControlId::UserNameLabel, ControlId::UserNameField, "Username"},
        {ControlId::PasswordLabel, ControlId::PasswordField, "Password"},
    };
    row = 0;
    for (const auto& wanted : labelTable) {
        auto* label = new QLabel(QString::fromUtf8(wanted.text), main_);
        label->setObjectName(QStringLiteral("control-%1").arg(static_cast<int>(wanted.id)));
        label->setGeometry(20, tb + 30 + 30 * row++, 90, 20);
        // A screen reader names each field by its label.
        label->setBuddy(fields_[wanted.buddy]);
        fields_[wanted.buddy]->setAccessibleName(label->text());
        labels_[wanted.id] = label;
    }

    frame_ = new QGroupBox(QStringLiteral("DynDNS"), main_);
    frame_->setObjectName(QStringLiteral("control-35"));
    frame_->setGeometry(10, tb + 5, main_->width() - 25, 150);
    frame_->lower();  // created last, but drawn behind the fields it frames

    statusBar_ = new QStatusBar(main_);
    statusBar_->setObjectName(QStringLiteral("control-3"));
    statusBar_->setSizeGripEnabled(false);
    statusField_ = new QLabel(statusBar_);
    // Provider replies are shown here: never as markup.
    statusField_->setTextFormat(Qt::PlainText);
    statusBar_->addWidget(statusField_, 1);

    timer_ = new QTimer(main_);
    QObject::connect(timer_, &QTimer::timeout, main_, [this] {
        Dispatch(WindowId::Main, EventKind::Timer, Number(Command::UpdateTimer));
    });

    LayoutMainWindow();
    trayAvailable_ = trayAvailableOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    // The autostart link starts the program with -c: then only the tray icon
    // shows, or, with no tray to show it, the minimised window.
    if (state_.configPath.empty()) {
        main_->show();
    } else if (!trayAvailable_) {
        main_->showMinimized();
    }
    SetStatus(state_, state_.userAgent);
}

void Gui::LayoutMainWindow() {
    if (toolBar_ == nullptr || statusBar_ == nullptr) return;
    const int width = main_->width();
    toolBar_->setGeometry(0, 0, width, toolBar_->sizeHint().height());
    const int tb = toolBar_->height();
    int row = 0;
    for (ControlId id : {ControlId::NameField, ControlId::HostNameField, ControlId::UserNameField,
                         ControlId::PasswordField}) {
        fields_[id]->setGeometry(115, tb + 25 + 30 * row++, width - 145, 25);
    }
    frame_->setGeometry(10, tb + 5, width - 25, 150);
    const int statusHeight = statusBar_->sizeHint().height();
    statusBar_->setGeometry(0, main_->height() - statusHeight, width, statusHeight);
}

void Gui::CreateUrlEditorWindow(int x, int y, int width, int height) {
    editor_ = new NumberedWindow(WindowId::UrlEditor, *this, main_);
    editor_->setObjectName(QStringLiteral("window-1"));
    editor_->setWindowTitle(QStringLiteral("Pelorus"));
    editor_->move(x, y);
    editor_->resize(width, height);
    editor_->setMinimumSize(455, 65);
    editor_->setMaximumSize(800, 65);
    // Owned by the main window and centred on it; hidden until asked for.
    editor_->move(CentredOn(main_->frameGeometry(), editor_->size()));

    auto* field = new QLineEdit(editor_);
    field->setObjectName(QStringLiteral("control-16"));
    field->setFont(Font(FontId::Small));
    field->setAccessibleName(QStringLiteral("Update-URL"));
    fields_[ControlId::UpdateUrlField] = field;

    sslBox_ = new QCheckBox(QStringLiteral("SSL"), editor_);
    sslBox_->setObjectName(QStringLiteral("control-11"));
    // clicked, not toggled: the program's own setChecked raises nothing.
    QObject::connect(sslBox_, &QCheckBox::clicked, editor_, [this] {
        Dispatch(WindowId::UrlEditor, EventKind::BoxClicked, static_cast<int>(ControlId::SslBox));
    });

    auto* label = new QLabel(
        QStringLiteral("Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6"), editor_);
    label->setObjectName(QStringLiteral("control-10"));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(10, 10, 480, 20);
    label->setBuddy(field);
    labels_[ControlId::VariablesLabel] = label;
    LayoutUrlEditorWindow();
}

void Gui::LayoutUrlEditorWindow() {
    if (sslBox_ == nullptr) return;
    const int width = editor_->width();
    sslBox_->setGeometry(width - 55, 30, 45, 25);
    fields_[ControlId::UpdateUrlField]->setGeometry(10, 30, width - 75, 25);
}

void Gui::AddShortcut(const ShortcutEntry& entry) {
    QWidget* window = Window(entry.window);
    auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(entry.key)), window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setObjectName(QStringLiteral("shortcut-%1-%2")
                                .arg(static_cast<int>(entry.window))
                                .arg(QString::fromLatin1(entry.key)));
    const WindowId id = entry.window;
    const int number = Number(entry.command);
    QObject::connect(shortcut, &QShortcut::activated, window,
                     [this, id, number] { Dispatch(id, EventKind::Command, number); });
}

void Gui::RegisterShortcuts() {
    QList<QKeySequence> mainKeys, editorKeys;
    for (const ShortcutEntry& entry : kMainAndEditorShortcuts) {
        AddShortcut(entry);
        (entry.window == WindowId::Main ? mainKeys : editorKeys)
            << QKeySequence(QString::fromLatin1(entry.key));
    }
    auto* mainFirst = new WindowKeysFirst(mainKeys, main_);
    for (ControlId id : {ControlId::NameField, ControlId::HostNameField, ControlId::UserNameField,
                         ControlId::PasswordField}) {
        fields_[id]->installEventFilter(mainFirst);
    }
    fields_[ControlId::UpdateUrlField]->installEventFilter(
        new WindowKeysFirst(editorKeys, editor_));
}

void Gui::RebuildTrayMenu(WindowId window) {
    if (tray_ == nullptr) {
        tray_ = new QSystemTrayIcon(Image(ImageId::TrayNormal), Window(window));
        trayPicture_ = TrayPicture::Normal;
        QObject::connect(tray_, &QSystemTrayIcon::activated, Window(window),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) {
                                 Dispatch(WindowId::Main, EventKind::TrayLeftPress, 4);
                             } else if (reason == QSystemTrayIcon::Context) {
                                 Dispatch(WindowId::Main, EventKind::TrayRightPress, 4);
                             }
                         });
        tray_->show();
    }
    if (state_.timerEnabled == 0) SetTrayTooltip("");

    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->setObjectName(QStringLiteral("tray-menu"));
    for (const TrayMenuEntry& entry : kTrayMenu) {
        if (entry.command == Command::None) {
            trayMenu_->addSeparator();
            continue;
        }
        ImageId image = entry.image;
        QString label = entry.label != nullptr ? QString::fromUtf8(entry.label) : QString();
        switch (entry.kind) {
            case TrayLabel::Fixed:
                break;
            case TrayLabel::LogOfHost:
                label = state_.hostName.empty() ? QStringLiteral("Keine Konfiguration")
                                                : Q(state_.hostName + " (Log)");
                break;
            case TrayLabel::Autostart:
                // The entry's presence is looked up now, so one deleted from
                // outside shows as inactive.
                if (IsAutostartActive(state_)) {
                    label = QStringLiteral("Autostart aktiv");
                    image = ImageId::Active;
                } else {
                    label = QStringLiteral("Autostart inaktiv");
                    image = ImageId::Inactive;
                }
                break;
            case TrayLabel::Timer:
                if (state_.timerEnabled == 1) {
                    label = Q("Timer aktiv (" + state_.nextRunTime + ")");
                    image = ImageId::Active;
                } else {
                    label = QStringLiteral("Timer inaktiv");
                    image = ImageId::Inactive;
                }
                break;
        }
        QAction* action = trayMenu_->addAction(Image(image), label);
        action->setObjectName(ObjectName("tray", entry.command));
        const int number = Number(entry.command);
        QObject::connect(action, &QAction::triggered, trayMenu_.get(),
                         [this, number] { Dispatch(WindowId::Main, EventKind::Command, number); });
    }
}

void Gui::Dispatch(WindowId window, EventKind kind, int number) {
    switch (window) {
        case WindowId::Main:
            HandleMainWindowEvent(kind, number);
            break;
        case WindowId::UrlEditor:
            HandleUrlEditorEvent(kind, number);
            break;
        case WindowId::Info:
            HandleInfoWindowEvent(kind, number);
            break;
    }
    bool quit = kind == EventKind::Command && number == Number(Command::Quit);
    if (window == WindowId::Main && kind == EventKind::CloseRequest && !trayAvailable_) {
        quit = true;  // nothing could bring a hidden window back
    }
    if (kind == EventKind::CloseRequest || quit ||
        (kind == EventKind::Command && number == Number(Command::HideMainWindow))) {
        if (window == WindowId::Info) {
            CloseInfoWindow();
        } else if (window == WindowId::Main && !trayAvailable_ && !quit) {
            main_->showMinimized();
        } else if (QWidget* w = Window(window)) {
            w->hide();
        }
    }
    if (quit) {
        quitRequested_ = true;
        QCoreApplication::quit();
    }
}

void Gui::HandleMainWindowEvent(EventKind kind, int number) {
    switch (kind) {
        case EventKind::Command:
        case EventKind::Timer:
            Perform(ActionOf(WindowId::Main, static_cast<Command>(number)));
            break;
        // While a message box or the file dialog waits, the tray waits too, as
        // every window does; otherwise a menu could be rebuilt under its own
        // running command.
        case EventKind::TrayLeftPress:
            if (QApplication::activeModalWidget() == nullptr) ShowMainWindow();
            break;
        case EventKind::TrayRightPress:
            if (QApplication::activeModalWidget() != nullptr) break;
            RebuildTrayMenu(WindowId::Main);
            if (trayMenu_) trayMenu_->popup(QCursor::pos());
            break;
        case EventKind::Resize:
            LayoutMainWindow();
            break;
        case EventKind::FieldEdited:
            if (number == static_cast<int>(ControlId::HostNameField)) FindProviderTemplate(state_);
            break;
        case EventKind::CloseRequest:
        case EventKind::BoxClicked:
        case EventKind::LinkClicked:
            break;
    }
}

void Gui::HandleUrlEditorEvent(EventKind kind, int number) {
    switch (kind) {
        case EventKind::BoxClicked:
            ApplySslScheme(state_);
            break;
        case EventKind::Command:
            Perform(ActionOf(WindowId::UrlEditor, static_cast<Command>(number)));
            break;
        case EventKind::Resize:
            LayoutUrlEditorWindow();
            break;
        default:
            break;
    }
}

void Gui::HandleInfoWindowEvent(EventKind kind, int number) {
    if (kind == EventKind::Command) {
        Perform(ActionOf(WindowId::Info, static_cast<Command>(number)));
    } else if (kind == EventKind::LinkClicked) {
        switch (static_cast<ControlId>(number)) {
            case ControlId::SupportLink:
                LaunchExternal(state_, "Internet", kSupportPageUrl);
                break;
            case ControlId::DonationLink:
                LaunchExternal(state_, "Internet", kDonationPageUrl);
                break;
            case ControlId::UpdateLink:
                if (kVersionCheckEnabled) CheckForNewVersion(state_);
                break;
            default:
                break;
        }
    }
}

void Gui::OpenInfoWindow(int x, int y, int width, int height) {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active == info_) active = nullptr;
    CloseInfoWindow();
    auto* info = new NumberedWindow(WindowId::Info, *this, nullptr);
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->setObjectName(QStringLiteral("window-2"));
    info->setWindowTitle(QStringLiteral("Pelorus"));
    info->move(x, y);
    info->setFixedSize(width, height);
    const QRect area = active != nullptr ? active->frameGeometry()
                                         : QApplication::primaryScreen()->availableGeometry();
    info->move(CentredOn(area, info->size()));
    info_ = info;

    const QString tips = QStringLiteral(
        "Dieses Tool kann auch im Batchmodus ohne Oberfläche (für Geplante-Taks) gestartet werden."
        " Auf der Webseite findest du Beispiele für die Konfiguration."
        " Um eine Standardkonfiguration zu laden, starte das Programm mit folgenden Parametern: "
        "\"pelorus -c my.cfg\".");
    const auto textOf = [&](int id) -> QString {
        switch (static_cast<ControlId>(id)) {
            case ControlId::InfoTitle:
                return Q("Pelorus " + state_.version + "     (" + state_.buildLabel + ")");
            case ControlId::InfoAbout:
                return QStringLiteral(
                    "Pelorus ist ein Client für DynDNS Dienste.\n"
                    "Update-URL Parameter sind für universellen Einsatz anpassbar.");
            case ControlId::InfoVariables:
                return QStringLiteral(
                    "<H>\tHostname\n<U>\tUsername\n<P>\tPassword\n<I>\tIP Adresse\n"
                    "<I6>\tIPv6 Adresse");
            case ControlId::InfoTemplates:
                return QStringLiteral(
                    "Bei Eingabe des Hostnamens werden die integrierten Update-URLs durchsucht. "
                    "Falls dein Anbieter nicht hinterlegt ist kannst du uns die passende URL und "
                    "Parameter zukommen lassen.");
            case ControlId::InfoTips:
                return tips;
            case ControlId::DonationLabel:
                return QStringLiteral("Spenden");
            case ControlId::UpdateLabel:
                return QStringLiteral("Update");
            case ControlId::SupportLink:
                return HostOf(kSupportPageUrl);
            case ControlId::DonationLink:
                return HostOf(kDonationPageUrl);
            case ControlId::UpdateLink:
                // A packager may build without the check (distributions forbid calling home).
                return kVersionCheckEnabled ? QStringLiteral("Aktualisierung prüfen")
                                            : QStringLiteral("beim Paketbau abgeschaltet");
            case ControlId::InformationFrame:
                return QStringLiteral("Information");
            case ControlId::LicenceFrame:
                return QStringLiteral("Lizenz");
            case ControlId::VariablesFrame:
                return QStringLiteral("Variablen der Update-URL");
            case ControlId::TemplatesFrame:
                return QStringLiteral("Anbieter Vorlagen");
            case ControlId::TipsFrame:
                return QStringLiteral("Tips");
            case ControlId::HyperlinksFrame:
                return QStringLiteral("Hyperlinks");
            default:
                return id == kNoticeLabel ? Q(state_.noticeLine) : QStringLiteral("Support");
        }
    };

    infoControls_.clear();
    bool first = true;
    for (const InfoControlEntry& entry : kInfoControls) {
        QWidget* control = nullptr;
        const QString text = textOf(entry.id);
        if (entry.kind == InfoKind::Frame) {
            control = new QGroupBox(text, info);
        } else if (entry.kind == InfoKind::Link &&
                   (entry.id != static_cast<int>(ControlId::UpdateLink) || kVersionCheckEnabled)) {
            control = new HyperlinkLabel(text, entry.id, *this, info);
        } else {
            auto* label = new QLabel(text, info);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(entry.height > 20 &&
                               entry.id != static_cast<int>(ControlId::InfoTitle));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            control = label;
        }
        // The title line in the normal font, everything after it in the small one.
        control->setFont(Font(first ? FontId::Normal : FontId::Small));
        first = false;
        control->setGeometry(entry.x, entry.y, entry.width, entry.height);
        if (entry.kind == InfoKind::Frame) control->lower();  // behind the texts it frames
        if (entry.id > 0) {
            control->setObjectName(QStringLiteral("control-%1").arg(entry.id));
            infoControls_[static_cast<ControlId>(entry.id)] = control;
        }
    }
    for (const ShortcutEntry& entry : kInfoShortcuts) AddShortcut(entry);
    info->show();
    info->raise();
    info->activateWindow();
}

void Gui::CloseInfoWindow() {
    infoControls_.clear();
    if (info_ == nullptr) return;
    QWidget* info = info_;
    info_ = nullptr;
    info->hide();
    info->deleteLater();  // the close may come from one of its own events
}

QWidget* Gui::InfoControl(ControlId id) const {
    const auto it = infoControls_.find(id);
    return it == infoControls_.end() ? nullptr : it->second;
}

void Gui::Perform(Action action) {
    switch (action) {
        case Action::OpenConfigDialog:
            OpenConfigDialog(state_);
            break;
        case Action::SaveConfig:
            SaveConfig(state_);
            break;
        case Action::ShowUrlEditor:
            editor_->show();
            editor_->raise();
            editor_->activateWindow();
            break;
        case Action::HideUrlEditor:
            editor_->hide();
            break;
        case Action::Update:
            RunUpdateCycle(state_);
            break;
        case Action::ForceUpdate:
            ForceUpdate(state_);
            break;
        case Action::ApplyTimerState:
            ApplyTimerState(state_);
            break;
        case Action::ToggleTimer:
            ToggleTimer(state_);
            break;
        case Action::OpenLogFile:
            OpenLogFile(state_);
            break;
        case Action::OpenInfoWindow:
            OpenInfoWindow(0, 0, 500, 530);
            break;
        case Action::CloseInfoWindow:
            CloseInfoWindow();
            break;
        case Action::ToggleAutostart:
            ToggleAutostart(state_);
            break;
        case Action::OpenAutostartFolder:
            LaunchExternal(state_, "Explorer", GetSpecialFolder(CSIDL_STARTUP));
            break;
        case Action::None:
            break;
    }
}

void Gui::ShowMainWindow() {
    main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    main_->show();
    main_->raise();
    main_->activateWindow();
}

void Gui::RunEventLoop() {
    // Windows are only ever hidden; a closed message box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!quitRequested_) QApplication::exec();
}

QWidget* Gui::Window(WindowId window) const {
    switch (window) {
        case WindowId::Main:
            return main_;
        case WindowId::UrlEditor:
            return editor_;
        case WindowId::Info:
            return info_;
    }
    return nullptr;
}

QLineEdit* Gui::Field(ControlId id) const {
    const auto it = fields_.find(id);
    return it == fields_.end() ? nullptr : it->second;
}

QLabel* Gui::Label(ControlId id) const {
    const auto it = labels_.find(id);
    return it == labels_.end() ? nullptr : it->second;
}

QAction* Gui::ToolbarAction(Command command) const {
    const auto it = toolbarActions_.find(command);
    return it == toolbarActions_.end() ? nullptr : it->second;
}

bool Gui::HasMainWindow() const { return main_ != nullptr; }

void Gui::ShowStatusText(const std::string& text) {
    if (statusField_ != nullptr) statusField_->setText(Q(text));
}

void Gui::ShowTrayPicture(TrayPicture picture) {
    trayPicture_ = picture;
    if (tray_ != nullptr) {
        tray_->setIcon(
            Image(picture == TrayPicture::Normal ? ImageId::TrayNormal : ImageId::TrayError));
    }
}

void Gui::SetTrayTooltip(const std::string& text) {
    // The panel's own length limit cuts what it must; nothing is cut here.
    if (state_.timerEnabled == 1 || !state_.hostName.empty() || !state_.onlineIp.empty()) {
        trayTooltip_ = state_.userAgent + " > " + state_.hostName + "\n" + text;
    } else {
        trayTooltip_ = state_.userAgent;
    }
    // Qt would take a reply that looks like markup for rich text: escaped, it
    // shows as the text it is.
    if (tray_ != nullptr) {
        tray_->setToolTip(QStringLiteral("<html>") +
                          Q(trayTooltip_).toHtmlEscaped().replace('\n', QStringLiteral("<br>")) +
                          QStringLiteral("</html>"));
    }
}

std::string Gui::FieldText(FormField field) const {
    const QLineEdit* edit = Field(ControlOf(field));
    return edit != nullptr ? edit->text().toStdString() : std::string();
}

void Gui::SetFieldText(FormField field, const std::string& text) {
    if (QLineEdit* edit = Field(ControlOf(field))) edit->setText(Q(text));
}

bool Gui::SslChecked() const { return sslBox_ != nullptr && sslBox_->isChecked(); }

void Gui::SetSslChecked(bool checked) {
    if (sslBox_ != nullptr) sslBox_->setChecked(checked);
}

bool Gui::TimerToggleDown() const {
    const QAction* toggle = ToolbarAction(Command::TimerToggle);
    return toggle != nullptr && toggle->isChecked();
}

void Gui::SetTimerToggle(bool down) {
    if (QAction* toggle = ToolbarAction(Command::TimerToggle)) toggle->setChecked(down);
}

void Gui::StartUpdateTimer(int intervalMs) {
    if (timer_ != nullptr) timer_->start(intervalMs);
}

void Gui::StopUpdateTimer() {
    if (timer_ != nullptr) timer_->stop();
}

MessageAnswer Gui::ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                               MessageButtons buttons) {
    shownMessages.push_back({title, text, icon, buttons});
    if (!queuedAnswers.empty()) {
        const MessageAnswer answer = queuedAnswers.front();
        queuedAnswers.pop_front();
        return answer;
    }
    if (defaultAnswer) return *defaultAnswer;
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MessageIcon::None:
            break;
        case MessageIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        case MessageIcon::Warning:
            qtIcon = QMessageBox::Warning;
            break;
        case MessageIcon::Error:
            qtIcon = QMessageBox::Critical;
            break;
    }
    const auto qtButtons = buttons == MessageButtons::YesNo
                               ? QMessageBox::Yes | QMessageBox::No
                               : QMessageBox::StandardButtons(QMessageBox::Ok);
    // On the heap and watched: the window that owns the box may go while it
    // waits (a tray reached over D-Bus is not blocked by a modal box).
    QPointer<QMessageBox> box =
        new QMessageBox(qtIcon, Q(title), Q(text), qtButtons, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);  // "Konfiguration <name>" is no markup
    const int result = box->exec();
    delete box.data();
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return result == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<std::string> Gui::ChooseFile(const std::string& title,
                                           const std::string& startFolder) {
    if (!queuedFiles.empty()) {
        auto chosen = queuedFiles.front();
        queuedFiles.pop_front();
        return chosen;
    }
    const QString file =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(title), Q(startFolder),
                                     QStringLiteral("Config (*.cfg *.bat);;All Files (*)"));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

void Gui::Shutdown() {
    delete info_;
    infoControls_.clear();
    if (tray_ != nullptr) tray_->hide();
    trayMenu_.reset();
    delete tray_;
    tray_ = nullptr;
    // The editor is owned by the main window and goes with it.
    delete main_;
    main_ = nullptr;
    editor_ = nullptr;
    toolBar_ = nullptr;
    statusBar_ = nullptr;
    statusField_ = nullptr;
    sslBox_ = nullptr;
    timer_ = nullptr;
    frame_ = nullptr;
    fields_.clear();
    labels_.clear();
    toolbarActions_.clear();
}

}  // namespace pelorus::ui
