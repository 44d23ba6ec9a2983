// Window logic of GUI mode, on Qt's offscreen platform: sizes and layout, the
// toolbar, shortcuts, commands, the tray menu and tooltip, the timer.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <regex>

#include "core/status.h"
#include "core/text.h"
#include "support/gui_fixture.h"
#include "ui/version_check.h"

using pelorus::FormField;
using pelorus::TrayPicture;
using pelorus::test::Activate;
using pelorus::test::GuiUnderTest;
using pelorus::ui::Command;
using pelorus::ui::ControlId;
using pelorus::ui::EventKind;
using pelorus::ui::ImageId;
using pelorus::ui::WindowId;

namespace {

const char* const kRefusal = "  So so, einfach mal so rumdrücken gel *mhm* ;)";

void WriteText(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// The menu's entries as "label" lines, "-" for a separator.
QStringList MenuLines(const QMenu* menu) {
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        lines << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return lines;
}

bool SameIcon(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir app_;
    QString previousDir_;
    QString config_;  // XDG_CONFIG_HOME, holding the autostart folder
    QString opened_;  // what the stand-in for xdg-open was given

    static QString ReadAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        // The desktop's opener is a stand-in that writes down its argument.
        QVERIFY(app_.isValid());
        const QString bin = app_.path() + "/bin";
        QDir().mkpath(bin);
        opened_ = app_.path() + "/opened.txt";
        WriteText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" +
                                         opened_.toStdString() + ".tmp\" && mv \"" +
                                         opened_.toStdString() + ".tmp\" \"" +
                                         opened_.toStdString() + "\"\n");
        QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toLocal8Bit());
        config_ = app_.path() + "/config";
        qputenv("XDG_CONFIG_HOME", config_.toLocal8Bit());
    }

    void init() {
        QVERIFY(app_.isValid());
        QDir(app_.path()).mkpath(QStringLiteral("Logs"));
        QDir(app_.path()).mkpath(QStringLiteral("IP"));
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(app_.path());  // SaveConfig writes here
    }
    void cleanup() { QDir::setCurrent(previousDir_); }

    void mainWindowIsBuiltAsTheTablesSay() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QWidget* main = t.Main();
        QCOMPARE(main->windowTitle(), QStringLiteral("Pelorus"));
        QCOMPARE(main->size(), QSize(345, 225));
        QCOMPARE(main->minimumSize(), QSize(345, 225));
        QCOMPARE(main->maximumSize(), QSize(500, 225));
        QVERIFY(!(main->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(main->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(main->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(main->isVisible());  // no -c: shown at once
        QCOMPARE(t.Status(), std::string("  Pelorus/18.5"));

        QToolBar* bar = t.gui.ToolBar();
        QCOMPARE(bar->iconSize(), QSize(24, 24));
        QStringList tips;
        for (QAction* a : bar->actions()) tips << (a->isSeparator() ? "-" : a->toolTip());
        QCOMPARE(tips, QStringList({"[CTRL]+[O] Konfiguration öffnen",
                                    "[CTRL]+[S] Konfiguration speichern", "-",
                                    "[CTRL]+[E] Editiere Update-URL", "[CTRL]+[L] Logfile öffnen",
                                    "-", "[CTRL]+[T] Timer Ein/Aus", "[CTRL]+[R] Starte Update",
                                    "[CTRL]+[F] Starte Force-Update", "-", "[F1] Information"}));
        QAction* toggle = t.gui.ToolbarAction(Command::TimerToggle);
        QVERIFY(toggle->isCheckable());
        QVERIFY(!toggle->isChecked());
        QVERIFY(SameIcon(toggle->icon(), t.gui.Image(ImageId::Timer)));
        // A screen reader announces each button by its tooltip.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(toggle));
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QStringLiteral("[CTRL]+[T] Timer Ein/Aus"));

        QCOMPARE(t.gui.Field(ControlId::NameField)->toolTip(),
                 QStringLiteral("Beliebiger Name für Konfiguration"));
        QCOMPARE(t.gui.Field(ControlId::HostNameField)->toolTip(),
                 QStringLiteral("Dein DynDNS Hostname (FQDN)"));
        QCOMPARE(t.gui.Field(ControlId::PasswordField)->echoMode(), QLineEdit::Password);
        QCOMPARE(t.gui.Label(ControlId::UserNameLabel)->buddy(),
                 t.gui.Field(ControlId::UserNameField));
        QCOMPARE(t.gui.Frame()->title(), QStringLiteral("DynDNS"));
        // Tab goes through the fields in creation order.
        QCOMPARE(t.gui.Field(ControlId::NameField)->nextInFocusChain(),
                 t.gui.Field(ControlId::HostNameField));
        QCOMPARE(t.gui.Field(ControlId::HostNameField)->nextInFocusChain(),
                 t.gui.Field(ControlId::UserNameField));
        QCOMPARE(t.gui.Field(ControlId::UserNameField)->nextInFocusChain(),
                 t.gui.Field(ControlId::PasswordField));

        QWidget* editor = t.Editor();
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->parentWidget(), main);
        QCOMPARE(editor->size(), QSize(655, 65));
        QCOMPARE(editor->minimumSize(), QSize(455, 65));
        QCOMPARE(editor->maximumSize(), QSize(800, 65));
        QCOMPARE(t.gui.Field(ControlId::UpdateUrlField)->font().pointSize(), 8);
        QCOMPARE(t.gui.Field(ControlId::NameField)->font().pointSize(), 9);
        QCOMPARE(t.gui.SslBox()->text(), QStringLiteral("SSL"));
        QCOMPARE(t.gui.Label(ControlId::VariablesLabel)->text(),
                 QStringLiteral("Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6"));
        const QLabel* variables = t.gui.Label(ControlId::VariablesLabel);
        QVERIFY(variables->sizeHint().width() <= variables->width());
    }

    void withAConfigurationOnlyTheTrayIconShows() {
        WriteText(app_.path() + "/home.cfg", "NAME = home\nHOST = h.ddnss.de\n");
        GuiUnderTest t(app_.path().toStdString() + "/", (app_.path() + "/home").toStdString());
        QVERIFY(!t.Main()->isVisible());
        QVERIFY(t.gui.TrayIcon() != nullptr);
        QVERIFY(t.gui.TrayIcon()->isVisible());
    }

    void layoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("frame");
        QTest::newRow("narrowest") << 345 << 200 << 320;
        QTest::newRow("widest") << 500 << 355 << 475;
        QTest::newRow("beyond the bound") << 700 << 355 << 475;
    }
    void layoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, field);
        QFETCH(int, frame);
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Main()->resize(width, 300);
        QCOMPARE(t.Main()->height(), 225);
        const int tb = t.gui.ToolBar()->height();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(t.gui.Field(static_cast<ControlId>(12 + i))->geometry(),
                     QRect(115, tb + 25 + 30 * i, field, 25));
        }
        QCOMPARE(t.gui.Frame()->geometry(), QRect(10, tb + 5, frame, 150));
        QCOMPARE(t.gui.Label(ControlId::NameLabel)->geometry(), QRect(20, tb + 30, 90, 20));
    }

    void editorLayoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("box");
        QTest::newRow("narrowest") << 455 << 380 << 400;
        QTest::newRow("at creation") << 655 << 580 << 600;
        QTest::newRow("widest") << 800 << 725 << 745;
        QTest::newRow("below the bound") << 300 << 380 << 400;
    }
    void editorLayoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, field);
        QFETCH(int, box);
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Editor()->show();  // a hidden window gets its resize events only when shown
        t.Editor()->resize(width, 100);
        QCOMPARE(t.Editor()->height(), 65);
        QCOMPARE(t.gui.Field(ControlId::UpdateUrlField)->geometry(), QRect(10, 30, field, 25));
        QCOMPARE(t.gui.SslBox()->geometry(), QRect(box, 30, 45, 25));
    }

    void shortcutsActOnTheirOwnWindowOnly() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QWidget* main = t.Main();
        QVERIFY(Activate(main));

        QTest::keyClick(main, Qt::Key_E,
                        Qt::ControlModifier);  // named in a tooltip, bound to nothing
        QVERIFY(!t.Editor()->isVisible());
        QCOMPARE(t.Status(), std::string("  Pelorus/18.5"));

        QTest::keyClick(main, Qt::Key_U, Qt::ControlModifier);
        QVERIFY(t.Editor()->isVisible());
        QVERIFY(Activate(t.Editor()));
        QTest::keyClick(t.Editor(), Qt::Key_U, Qt::ControlModifier);
        QVERIFY(!t.Editor()->isVisible());
        QVERIFY(main->isVisible());

        QVERIFY(Activate(main));
        QTest::keyClick(main, Qt::Key_R, Qt::ControlModifier);  // empty form: refused
        QVERIFY(t.WaitForRuns());
        QCOMPARE(t.Status(), std::string(kRefusal));
        QTest::keyClick(main, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY(t.gui.TimerToggleDown());
        QVERIFY(t.gui.UpdateTimer()->isActive());
        QCOMPARE(t.state.timerEnabled, 1);
        t.gui.ShowStatusText("");
        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QCOMPARE(t.Status(), std::string(kRefusal));

        t.gui.SetFieldText(FormField::Name, "saved");
        QTest::keyClick(main, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(t.Status(), std::string("  saved.cfg gespeichert"));
        QVERIFY(QFile::exists(app_.path() + "/saved.cfg"));

        t.gui.queuedFiles.push_back(std::nullopt);
        QTest::keyClick(main, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(t.gui.queuedFiles.empty());  // the dialog was asked

        t.Editor()->show();
        QVERIFY(Activate(t.Editor()));
        QTest::keyClick(t.Editor(), Qt::Key_Escape);
        QVERIFY(!t.Editor()->isVisible());

        QVERIFY(Activate(main));
        QTest::keyClick(main, Qt::Key_Escape);
        QVERIFY(!main->isVisible());
        QVERIFY(t.gui.TrayIcon()->isVisible());
        QVERIFY(t.gui.UpdateTimer()->isActive());  // hiding stops nothing
    }

    void everyCommandActsByTheTable() {
        struct Case {
            Command command;
            WindowId window;
            const char* effect;
        };
        const Case cases[] = {
            {Command::OpenConfig, WindowId::Main, "dialog"},
            {Command::OpenConfigKey, WindowId::Main, "dialog"},
            {Command::SaveConfig, WindowId::Main, "saved"},
            {Command::SaveConfigKey, WindowId::Main, "saved"},
            {Command::EditUpdateUrl, WindowId::Main, "editor"},
            {Command::EditUpdateUrlKey, WindowId::Main, "editor"},
            {Command::Update, WindowId::Main, "refused"},
            {Command::UpdateKey, WindowId::Main, "refused"},
            {Command::UpdateMenu, WindowId::Main, "refused"},
            {Command::UpdateTimer, WindowId::Main, "refused"},
            {Command::ForceUpdate, WindowId::Main, "refused"},
            {Command::ForceUpdateKey, WindowId::Main, "refused"},
            {Command::ForceUpdateMenu, WindowId::Main, "refused"},
            {Command::ToggleTimerKey, WindowId::Main, "timer"},
            {Command::ToggleTimerMenu, WindowId::Main, "timer"},
            {Command::HideMainWindow, WindowId::Main, "hidden"},
            {Command::Quit, WindowId::Main, "quit"},
            {Command::OpenLog, WindowId::Main, "no log"},
            {Command::OpenLogKey, WindowId::Main, "no log"},
            {Command::OpenLogMenu, WindowId::Main, "no log"},
            {Command::Information, WindowId::Main, "info"},
            {Command::InformationKey, WindowId::Main, "info"},
            {Command::ToggleAutostart, WindowId::Main, "autostart"},
            {Command::OpenAutostartFolder, WindowId::Main, "folder"},
            {Command::HideUrlEditor, WindowId::Main, "nothing"},  // not a command of window 0
        };
        for (const Case& c : cases) {
            const QByteArray what = QByteArray::number(static_cast<int>(c.command));
            GuiUnderTest t(app_.path().toStdString() + "/");
            QFile::remove(opened_);
            t.gui.queuedFiles.push_back(std::nullopt);
            t.gui.SetFieldText(FormField::Name, "cmd");
            t.gui.ShowStatusText("before");
            t.Command(c.command, c.window);
            const std::string effect = c.effect;
            QVERIFY2((effect == "dialog") == t.gui.queuedFiles.empty(), what);
            QVERIFY2((effect == "saved") == (t.Status() == "  cmd.cfg gespeichert"), what);
            QVERIFY2((effect == "editor") == t.Editor()->isVisible(), what);
            // Switching the timer on runs an update at once, refused with an empty form.
            QVERIFY2((effect == "refused" || effect == "timer") == (t.Status() == kRefusal), what);
            QVERIFY2((effect == "timer") == t.gui.UpdateTimer()->isActive(), what);
            QVERIFY2((effect == "hidden" || effect == "quit") == !t.Main()->isVisible(), what);
            QVERIFY2((effect == "quit") == t.gui.QuitRequested(), what);
            QVERIFY2((effect == "no log") ==
                         (!t.gui.shownMessages.empty() &&
                          t.gui.shownMessages.back().text.starts_with("Die Datei <cmd_")),
                     what);
            QVERIFY2((effect == "info") == (t.gui.Window(WindowId::Info) != nullptr), what);
            QVERIFY2((effect == "autostart") == (t.Status() == "  Autostart aktiviert"), what);
            if (effect == "folder") {
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened_), 90000);
                QCOMPARE(ReadAll(opened_), config_ + "/autostart/\n");
            }
            if (effect == "nothing") QVERIFY2(t.Status() == "before", what);
            QFile::remove(app_.path() + "/cmd.cfg");
            QFile::remove(config_ + "/autostart/pelorus_gui_tests_cmd.desktop");
        }
    }

    void theTimerButtonAndCtrlTAgree() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QAction* toggle = t.gui.ToolbarAction(Command::TimerToggle);
        toggle->trigger();  // a click: the button flips first, then the command comes
        QVERIFY(t.WaitForRuns());
        QVERIFY(toggle->isChecked());
        QCOMPARE(t.state.timerEnabled, 1);
        QCOMPARE(t.gui.UpdateTimer()->interval(), 180000);
        QVERIFY(t.gui.UpdateTimer()->isActive());
        QCOMPARE(t.Status(), std::string(kRefusal));  // switching on runs at once

        t.gui.RebuildTrayMenu(WindowId::Main);
        QVERIFY(MenuLines(t.gui.TrayMenu()).at(6).startsWith("Timer aktiv ("));

        t.Command(Command::ToggleTimerKey);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(t.state.timerEnabled, 0);
        QVERIFY(!t.gui.UpdateTimer()->isActive());
        t.gui.RebuildTrayMenu(WindowId::Main);
        QCOMPARE(MenuLines(t.gui.TrayMenu()).at(6), QStringLiteral("Timer inaktiv"));
    }

    void aManualRunDoesNotMoveTheNextTick() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Command(Command::ToggleTimerKey);
        const int started = t.gui.UpdateTimer()->remainingTime();
        QTest::qWait(400);
        t.Command(Command::Update);
        // Restarted, the timer would be as far from its tick as when it started.
        QVERIFY(t.gui.UpdateTimer()->remainingTime() <= started - 300);
        QVERIFY(t.gui.UpdateTimer()->isActive());
    }

    void theTrayMenuIsBuiltAnewWithTheCurrentState() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.gui.RebuildTrayMenu(WindowId::Main);
        QCOMPARE(MenuLines(t.gui.TrayMenu()),
                 QStringList({"Information", "-", "Keine Konfiguration", "-", "Autostart inaktiv",
                              "Autostart öffnen", "Timer inaktiv", "-", "Update", "Force-Update",
                              "-", "Beenden"}));
        const QList<QAction*> actions = t.gui.TrayMenu()->actions();
        QVERIFY(SameIcon(actions.at(0)->icon(), t.gui.Image(ImageId::InformationSmall)));
        QVERIFY(SameIcon(actions.at(4)->icon(), t.gui.Image(ImageId::Inactive)));
        QVERIFY(SameIcon(actions.at(11)->icon(), t.gui.Image(ImageId::Quit)));

        t.state.hostName = "h.ddnss.de";
        t.state.timerEnabled = 1;
        t.state.nextRunTime = "14:05:09";
        t.gui.RebuildTrayMenu(WindowId::Main);
        QCOMPARE(MenuLines(t.gui.TrayMenu()).at(2), QStringLiteral("h.ddnss.de (Log)"));
        QCOMPARE(MenuLines(t.gui.TrayMenu()).at(6), QStringLiteral("Timer aktiv (14:05:09)"));
        QVERIFY(SameIcon(t.gui.TrayMenu()->actions().at(6)->icon(), t.gui.Image(ImageId::Active)));

        // The autostart label follows the entry's presence at each build.
        t.state.configName = "Home";
        t.gui.SetFieldText(FormField::Name, "Home");
        t.gui.TrayMenu()->actions().at(4)->trigger();  // "Autostart inaktiv": creates it
        QCOMPARE(t.Status(), std::string("  Autostart aktiviert"));
        t.gui.RebuildTrayMenu(WindowId::Main);
        QCOMPARE(MenuLines(t.gui.TrayMenu()).at(4), QStringLiteral("Autostart aktiv"));
        QVERIFY(SameIcon(t.gui.TrayMenu()->actions().at(4)->icon(), t.gui.Image(ImageId::Active)));
        QVERIFY(
            QFile::remove(config_ + "/autostart/pelorus_gui_tests_Home.desktop"));  // from outside
        t.gui.RebuildTrayMenu(WindowId::Main);
        QCOMPARE(MenuLines(t.gui.TrayMenu()).at(4), QStringLiteral("Autostart inaktiv"));

        // An entry raises its command for window 0.
        t.gui.TrayMenu()->actions().at(11)->trigger();
        QVERIFY(t.gui.QuitRequested());
    }

    void theTrayMenuIsTheIconsOwnAndWaitsWhileAModalBoxDoes() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QMenu* menu = t.gui.TrayMenu();
        QCOMPARE(t.gui.TrayIcon()->contextMenu(), menu);  // the tray draws it, not the program
        const QList<QAction*> actions = menu->actions();

        // Opening it brings it up to date in place.
        t.state.hostName = "h.ddnss.de";
        emit menu->aboutToShow();
        QCOMPARE(t.gui.TrayMenu(), menu);
        QCOMPARE(menu->actions(), actions);
        QCOMPARE(MenuLines(menu).at(2), QStringLiteral("h.ddnss.de (Log)"));

        // While a message box waits, the entries wait too.
        t.gui.defaultAnswer.reset();
        bool enabledDuringBox = true;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            emit menu->aboutToShow();
            enabledDuringBox = std::any_of(actions.begin(), actions.end(), [](QAction* a) {
                return !a->isSeparator() && a->isEnabled();
            });
            actions.back()->trigger();  // "Beenden" greyed out: nothing happens
            box->accept();
        });
        t.gui.ShowMessage("Pelorus", "x", pelorus::MessageIcon::Warning,
                          pelorus::MessageButtons::Ok);
        QVERIFY(!enabledDuringBox);
        QVERIFY(!t.gui.QuitRequested());
        emit menu->aboutToShow();
        QVERIFY(
            std::all_of(actions.begin(), actions.end(), [](QAction* a) { return a->isEnabled(); }));
    }

    void theTooltipFollowsItsRules() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5"));
        t.gui.SetTrayTooltip("Status(Server): good");
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5"));  // nothing known yet

        t.state.hostName = "a-rather-long-host-name.dynamic-dns-provider.example";
        t.gui.RebuildTrayMenu(WindowId::Main);
        QCOMPARE(t.gui.TrayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n");
        t.gui.SetTrayTooltip("Status(Server): good");
        // Nothing is cut: the panel's own limit is the panel's business.
        QCOMPARE(t.gui.TrayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n"
                 "Status(Server): good");

        t.state.hostName.clear();
        t.state.onlineIp = "203.0.113.7";
        t.gui.SetTrayTooltip("x");
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5 > \nx"));

        // While the timer runs, opening the menu leaves the last run's text.
        t.state.timerEnabled = 1;
        t.gui.RebuildTrayMenu(WindowId::Main);
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5 > \nx"));
    }

    void onlyTheUsersOwnEditsChooseAProvider() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QLineEdit* host = t.gui.Field(ControlId::HostNameField);
        QLineEdit* url = t.gui.Field(ControlId::UpdateUrlField);
        t.gui.SetFieldText(FormField::UpdateUrl, "http://keep.example/<H>");
        t.gui.SetFieldText(FormField::HostName, "home.ddnss.de");
        QCOMPARE(url->text(), QStringLiteral("http://keep.example/<H>"));

        host->clear();
        int runs = 0;
        QObject::connect(host, &QLineEdit::textEdited, [&runs] { ++runs; });
        host->setFocus();
        QTest::keyClicks(host, "x.ddnss.de");
        QCOMPARE(runs, 10);  // once per change
        QCOMPARE(url->text(),
                 QStringLiteral("https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>"));
        QVERIFY(t.gui.SslBox()->isChecked());
        QCOMPARE(t.Status(), std::string("  Anbieter-URL gefunden:  ddnss.de"));
        QTest::keyClick(host, Qt::Key_Backspace);  // x.ddnss.d: no provider any more
        QCOMPARE(url->text(), QStringLiteral("http://localhost/update?hostname=<H>"));
        QVERIFY(!t.gui.SslBox()->isChecked());
    }

    void theSslBoxRewritesTheSchemeAtOnce() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.gui.SetFieldText(FormField::UpdateUrl, "http://a/?u=http://b");
        t.Editor()->show();
        QTest::mouseClick(t.gui.SslBox(), Qt::LeftButton);
        QCOMPARE(t.gui.FieldText(FormField::UpdateUrl), std::string("https://a/?u=https://b"));
        t.Command(Command::HideUrlEditor, WindowId::UrlEditor);
        QVERIFY(!t.Editor()->isVisible());
        t.Command(Command::EditUpdateUrl);
        QCOMPARE(t.gui.FieldText(FormField::UpdateUrl), std::string("https://a/?u=https://b"));
        QVERIFY(t.gui.SslBox()->isChecked());
    }

    void loadingFillsTheFormWithoutChangeEventsAndFollowsTimer() {
        WriteText(app_.path() + "/t.cfg",
                  "NAME = t\nHOST = t.ddnss.de\nUURL = http://mine.example/<H>\nUSER = u\n"
                  "SSL = 1\nTIMER = 1\n");
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.gui.ShowTrayPicture(TrayPicture::Error);
        t.gui.queuedFiles.push_back((app_.path() + "/t.cfg").toStdString());
        t.Command(Command::OpenConfig);
        QCOMPARE(t.gui.FieldText(FormField::HostName), std::string("t.ddnss.de"));
        // The loaded template survives: filling the host field chose no provider.
        QCOMPARE(t.gui.FieldText(FormField::UpdateUrl), std::string("https://mine.example/<H>"));
        QVERIFY(t.gui.SslBox()->isChecked());
        QCOMPARE(t.gui.CurrentTrayPicture(), TrayPicture::Normal);
        QVERIFY(t.gui.TimerToggleDown());
        QVERIFY(t.gui.UpdateTimer()->isActive());
        QCOMPARE(t.Status(), std::string(kRefusal));  // no password: the first run is refused
    }

    void closingOnlyHidesAndTheTrayBringsTheWindowBack() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Command(Command::EditUpdateUrl);
        QVERIFY(t.Editor()->close() == false);
        QVERIFY(!t.Editor()->isVisible());
        QVERIFY(t.Main()->close() == false);
        QVERIFY(!t.Main()->isVisible());
        QVERIFY(t.gui.TrayIcon()->isVisible());

        t.Main()->showMinimized();
        t.gui.Dispatch(WindowId::Main, EventKind::TrayLeftPress, 4);
        QVERIFY(t.Main()->isVisible());
        QVERIFY(!(t.Main()->windowState() & Qt::WindowMinimized));
    }

    void withoutATrayTheWindowStaysReachable() {
        WriteText(app_.path() + "/home.cfg", "NAME = home\n");
        GuiUnderTest t(app_.path().toStdString() + "/", (app_.path() + "/home").toStdString(),
                       false);
        QVERIFY(t.Main()->isVisible());
        QVERIFY(t.Main()->windowState() & Qt::WindowMinimized);
        t.Main()->showNormal();
        t.Command(Command::HideMainWindow);  // Esc
        QVERIFY(t.Main()->isVisible());
        QVERIFY(t.Main()->windowState() & Qt::WindowMinimized);
        QVERIFY(!t.gui.QuitRequested());
        QVERIFY(t.Main()->close() == false);  // the close box ends the program
        QVERIFY(t.gui.QuitRequested());
    }

    void markupInRepliesAndNamesIsShownAsText() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        pelorus::SetStatus(t.state, "<b>nochg</b> <img src=\"/dev/zero\">");
        QCOMPARE(t.gui.StatusField()->textFormat(), Qt::PlainText);
        t.state.hostName = "h";
        t.gui.SetTrayTooltip("<b>bad</b>\n&x");
        QCOMPARE(
            t.gui.TrayIcon()->toolTip(),
            QStringLiteral("<html>Pelorus/18.5 &gt; h<br>&lt;b&gt;bad&lt;/b&gt;<br>&amp;x</html>"));

        // A real message box, answered by the test once it is up.
        t.gui.defaultAnswer.reset();
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&format] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            format = box->textFormat();
            box->accept();
        });
        t.gui.ShowMessage("Pelorus", "Konfiguration <home> läuft schon aktiv !",
                          pelorus::MessageIcon::Warning, pelorus::MessageButtons::Ok);
        QCOMPARE(format, Qt::PlainText);
    }

    void quittingWorksWhileTheEditorIsOpen() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Command(Command::EditUpdateUrl);
        QTimer::singleShot(0, [&t] { t.Command(Command::Quit); });
        t.gui.RunEventLoop();  // returns once command 5 arrives
        QVERIFY(t.gui.QuitRequested());
        QVERIFY(!t.Main()->isVisible());
    }

    void theInformationWindowIsBuiltAnewEachTime() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QVERIFY(Activate(t.Main()));
        QTest::keyClick(t.Main(), Qt::Key_F1);
        QWidget* info = t.gui.Window(WindowId::Info);
        QVERIFY(info != nullptr && info->isVisible());
        QCOMPARE(info->windowTitle(), QStringLiteral("Pelorus"));
        QCOMPARE(info->size(), QSize(500, 530));
        QCOMPARE(info->minimumSize(), info->maximumSize());  // a fixed border
        // Centred to the pixel that odd sizes allow.
        QVERIFY((info->frameGeometry().center() - t.Main()->frameGeometry().center())
                    .manhattanLength() <= 2);

        const auto text = [&t](ControlId id) {
            QWidget* control = t.gui.InfoControl(id);
            if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
            if (auto* frame = qobject_cast<QGroupBox*>(control)) return frame->title();
            return QString();
        };
        QCOMPARE(text(ControlId::InfoTitle), QStringLiteral("Pelorus 18.5     (Build: 2600)"));
        QCOMPARE(text(ControlId::InfoAbout),
                 QStringLiteral("Pelorus ist ein Client für DynDNS Dienste.\n"
                                "Update-URL Parameter sind für universellen Einsatz anpassbar."));
        QCOMPARE(text(ControlId::InfoVariables),
                 QStringLiteral("<H>\tHostname\n<U>\tUsername\n<P>\tPassword\n<I>\tIP Adresse\n"
                                "<I6>\tIPv6 Adresse"));
        {
            // Five lines in a label made for four: none may be cut off.
            const QWidget* variables = t.gui.InfoControl(ControlId::InfoVariables);
            QVERIFY(variables->sizeHint().height() <= variables->height());
        }
        QVERIFY(
            text(ControlId::InfoTips)
                .endsWith("starte das Programm mit folgenden Parametern: \"pelorus -c my.cfg\"."));
        QCOMPARE(text(ControlId::SupportLink), QStringLiteral("pelorus.example.org"));
        QCOMPARE(text(ControlId::DonationLink), QStringLiteral("donate.example.org"));
        QCOMPARE(text(ControlId::UpdateLink), QStringLiteral("Aktualisierung prüfen"));
        QCOMPARE(text(ControlId::TipsFrame), QStringLiteral("Tips"));
        QCOMPARE(text(ControlId::VariablesFrame), QStringLiteral("Variablen der Update-URL"));
        QCOMPARE(t.gui.InfoControl(ControlId::InfoTitle)->font().pointSize(), 9);
        QCOMPARE(t.gui.InfoControl(ControlId::InfoTips)->font().pointSize(), 8);
        QCOMPARE(t.gui.InfoControl(ControlId::HyperlinksFrame)->font().pointSize(), 8);

        QWidget* link = t.gui.InfoControl(ControlId::SupportLink);
        const auto colour = [link] { return link->palette().color(QPalette::WindowText); };
        QCOMPARE(colour(), QColor(0, 0, 255));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!link->font().underline());
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(link, &enter);
        QCOMPARE(colour(), QColor(0, 0, 0));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(colour(), QColor(0, 0, 255));
        QFile::remove(opened_);
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened_), 90000);
        QCOMPARE(ReadAll(opened_), QStringLiteral("http://pelorus.example.org/pelorus/\n"));

        // F1 in the main window builds it anew; Esc and F1 in it close it.
        QVERIFY(Activate(t.Main()));
        QTest::keyClick(t.Main(), Qt::Key_F1);
        QWidget* again = t.gui.Window(WindowId::Info);
        QVERIFY(again != nullptr && again != info);
        QVERIFY(Activate(again));
        QTest::keyClick(again, Qt::Key_Escape);
        QVERIFY(t.gui.Window(WindowId::Info) == nullptr);
        t.Command(Command::Information);
        QVERIFY(Activate(t.gui.Window(WindowId::Info)));
        QTest::keyClick(t.gui.Window(WindowId::Info), Qt::Key_F1);
        QVERIFY(t.gui.Window(WindowId::Info) == nullptr);
        t.Command(Command::Information);
        QVERIFY(t.gui.Window(WindowId::Info)->close() == false);  // the close box
        QVERIFY(t.gui.Window(WindowId::Info) == nullptr);

        // From the tray with the main window hidden: centred on the screen.
        t.Main()->hide();
        QApplication::setActiveWindow(nullptr);
        t.Command(Command::InformationKey);
        QVERIFY((t.gui.Window(WindowId::Info)->frameGeometry().center() -
                 QApplication::primaryScreen()->availableGeometry().center())
                    .manhattanLength() <= 2);
    }

    void imagesAreDecodedOnceIntoTheTable() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        const struct {
            ImageId id;
            int pixels;
        } sizes[] = {{ImageId::Inactive, 16},   {ImageId::OpenConfig, 24}, {ImageId::Timer, 32},
                     {ImageId::TrayNormal, 32}, {ImageId::TrayError, 32},  {ImageId::Quit, 16}};
        for (const auto& s : sizes) {
            const QList<QSize> available = t.gui.Image(s.id).availableSizes();
            QVERIFY2(available.contains(QSize(s.pixels, s.pixels)),
                     QByteArray::number(static_cast<int>(s.id)));
        }
        QVERIFY(!SameIcon(t.gui.Image(ImageId::TrayNormal), t.gui.Image(ImageId::TrayError)));
        t.gui.ShowTrayPicture(TrayPicture::Error);
        QVERIFY(SameIcon(t.gui.TrayIcon()->icon(), t.gui.Image(ImageId::TrayError)));
        QVERIFY(!QApplication::windowIcon().availableSizes().isEmpty());
    }
};

QTEST_MAIN(WindowTest)
#include "test_windows.moc"
