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
#include <QSignalSpy>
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
#include "ui/url_editor_window.h"

using pelorus::Config;
using pelorus::TrayPicture;
using pelorus::test::Activate;
using pelorus::test::GuiUnderTest;
using pelorus::ui::ImageId;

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

        QToolBar* bar = t.Find<QToolBar>("toolBar");
        QCOMPARE(bar->iconSize(), QSize(24, 24));
        QStringList tips;
        for (QAction* a : bar->actions()) tips << (a->isSeparator() ? "-" : a->toolTip());
        QCOMPARE(tips, QStringList({"[CTRL]+[O] Konfiguration öffnen",
                                    "[CTRL]+[S] Konfiguration speichern", "-",
                                    "[CTRL]+[E] Editiere Update-URL", "[CTRL]+[L] Logfile öffnen",
                                    "-", "[CTRL]+[T] Timer Ein/Aus", "[CTRL]+[R] Starte Update",
                                    "[CTRL]+[F] Starte Force-Update", "-", "[F1] Information"}));
        QAction* toggle = t.Find<QAction>("timerToggleAction");
        QVERIFY(toggle->isCheckable());
        QVERIFY(!toggle->isChecked());
        QVERIFY(SameIcon(toggle->icon(), t.gui.Image(ImageId::Timer)));
        // A screen reader announces each button by its tooltip.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(toggle));
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QStringLiteral("[CTRL]+[T] Timer Ein/Aus"));
        QCOMPARE(button->toolTip(), QStringLiteral("[CTRL]+[T] Timer Ein/Aus"));

        QCOMPARE(t.Find<QLineEdit>("nameField")->toolTip(),
                 QStringLiteral("Beliebiger Name für Konfiguration"));
        QCOMPARE(t.Find<QLineEdit>("hostNameField")->toolTip(),
                 QStringLiteral("Dein DynDNS Hostname (FQDN)"));
        QCOMPARE(t.Find<QLineEdit>("passwordField")->echoMode(), QLineEdit::Password);
        QCOMPARE(t.Find<QLabel>("userNameLabel")->buddy(), t.Find<QLineEdit>("userNameField"));
        QCOMPARE(t.Find<QGroupBox>("dynDnsFrame")->title(), QStringLiteral("DynDNS"));
        // Tab goes through the fields in creation order.
        QCOMPARE(t.Find<QLineEdit>("nameField")->nextInFocusChain(),
                 t.Find<QLineEdit>("hostNameField"));
        QCOMPARE(t.Find<QLineEdit>("hostNameField")->nextInFocusChain(),
                 t.Find<QLineEdit>("userNameField"));
        QCOMPARE(t.Find<QLineEdit>("userNameField")->nextInFocusChain(),
                 t.Find<QLineEdit>("passwordField"));

        QWidget* editor = t.Editor();
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->parentWidget(), main);
        QCOMPARE(editor->size(), QSize(655, 65));
        QCOMPARE(editor->minimumSize(), QSize(455, 65));
        QCOMPARE(editor->maximumSize(), QSize(800, 65));
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->font().pointSize(), 8);
        QCOMPARE(t.Find<QLineEdit>("nameField")->font().pointSize(), 9);
        QCOMPARE(t.Find<QCheckBox>("sslBox")->text(), QStringLiteral("SSL"));
        QCOMPARE(t.Find<QLabel>("variablesLabel")->text(),
                 QStringLiteral("Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6"));
        const QLabel* variables = t.Find<QLabel>("variablesLabel");
        QVERIFY(variables->sizeHint().width() <= variables->width());
    }

    void withAConfigurationOnlyTheTrayIconShows() {
        WriteText(app_.path() + "/home.cfg", "NAME = home\nHOST = h.ddnss.de\n");
        GuiUnderTest t(app_.path().toStdString() + "/", (app_.path() + "/home").toStdString());
        QVERIFY(!t.Main()->isVisible());
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon") != nullptr);
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon")->isVisible());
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
        const int tb = t.Find<QToolBar>("toolBar")->height();
        int i = 0;
        for (const char* name : {"nameField", "hostNameField", "userNameField", "passwordField"}) {
            QCOMPARE(t.Find<QLineEdit>(name)->geometry(),
                     QRect(115, tb + 25 + 30 * i++, field, 25));
        }
        QCOMPARE(t.Find<QGroupBox>("dynDnsFrame")->geometry(), QRect(10, tb + 5, frame, 150));
        QCOMPARE(t.Find<QLabel>("nameLabel")->geometry(), QRect(20, tb + 30, 90, 20));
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
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->geometry(), QRect(10, 30, field, 25));
        QCOMPARE(t.Find<QCheckBox>("sslBox")->geometry(), QRect(box, 30, 45, 25));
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
        QVERIFY(t.Find<QAction>("timerToggleAction")->isChecked());
        QVERIFY(t.Timer()->isActive());
        QVERIFY(t.state.config.timer);
        t.gui.ShowStatusText("");
        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QCOMPARE(t.Status(), std::string(kRefusal));

        t.Set(&Config::name, "saved");
        QTest::keyClick(main, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(t.Status(), std::string("  saved.cfg gespeichert"));
        QVERIFY(QFile::exists(app_.path() + "/saved.cfg"));

        t.dialogs.files.push_back(std::nullopt);
        QTest::keyClick(main, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(t.dialogs.files.empty());  // the dialog was asked

        t.Editor()->show();
        QVERIFY(Activate(t.Editor()));
        QTest::keyClick(t.Editor(), Qt::Key_Escape);
        QVERIFY(!t.Editor()->isVisible());

        QVERIFY(Activate(main));
        QTest::keyClick(main, Qt::Key_Escape);
        QVERIFY(!main->isVisible());
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon")->isVisible());
        QVERIFY(t.Timer()->isActive());  // hiding stops nothing
    }

    // Each command by its toolbar button, its key and its tray entry.
    void everyCommandActsByTheTable() {
        struct Case {
            const char* how;  // an action's name, "key:" a key in the main window, "tray:" an entry
            const char* effect;
        };
        const Case cases[] = {
            {"openConfigAction", "dialog"},
            {"key:Ctrl+O", "dialog"},
            {"saveConfigAction", "saved"},
            {"key:Ctrl+S", "saved"},
            {"editUpdateUrlAction", "editor"},
            {"key:Ctrl+U", "editor"},
            {"updateAction", "refused"},
            {"key:Ctrl+R", "refused"},
            {"tray:8", "refused"},
            {"timer", "refused"},
            {"forceUpdateAction", "refused"},
            {"key:Ctrl+F", "refused"},
            {"tray:9", "refused"},
            {"key:Ctrl+T", "timer"},
            {"tray:6", "timer"},
            {"key:Esc", "hidden"},
            {"tray:11", "quit"},
            {"openLogAction", "no log"},
            {"key:Ctrl+L", "no log"},
            {"tray:2", "no log"},
            {"informationAction", "info"},
            {"key:F1", "info"},
            {"tray:0", "info"},
            {"tray:4", "autostart"},
            {"tray:5", "folder"},
            {"key:Ctrl+E", "nothing"},  // named in a tooltip, bound to nothing
        };
        for (const Case& c : cases) {
            const QByteArray what(c.how);
            GuiUnderTest t(app_.path().toStdString() + "/");
            QFile::remove(opened_);
            t.dialogs.files.push_back(std::nullopt);
            t.Set(&Config::name, "cmd");
            t.gui.ShowStatusText("before");
            if (what.startsWith("key:")) {
                QVERIFY(Activate(t.Main()));
                QTest::keySequence(t.Main(), QKeySequence(QString::fromLatin1(what.mid(4))));
            } else if (what.startsWith("tray:")) {
                t.TrayMenu()->actions().at(what.mid(5).toInt())->trigger();
            } else if (what == "timer") {
                QVERIFY(QMetaObject::invokeMethod(t.Timer(), "timeout"));
            } else {
                t.Find<QAction>(c.how)->trigger();
            }
            QVERIFY(t.WaitForRuns());
            const std::string effect = c.effect;
            QVERIFY2((effect == "dialog") == t.dialogs.files.empty(), what);
            QVERIFY2((effect == "saved") == (t.Status() == "  cmd.cfg gespeichert"), what);
            QVERIFY2((effect == "editor") == t.Editor()->isVisible(), what);
            // Switching the timer on runs an update at once, refused with an empty form.
            QVERIFY2((effect == "refused" || effect == "timer") == (t.Status() == kRefusal), what);
            QVERIFY2((effect == "timer") == t.Timer()->isActive(), what);
            QVERIFY2((effect == "hidden" || effect == "quit") == !t.Main()->isVisible(), what);
            QVERIFY2((effect == "quit") == t.gui.QuitRequested(), what);
            QVERIFY2((effect == "no log") ==
                         (!t.dialogs.shown.empty() &&
                          t.dialogs.shown.back().text.starts_with("Die Datei <cmd_")),
                     what);
            QVERIFY2((effect == "info") == (t.Info() != nullptr), what);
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
        QAction* toggle = t.Find<QAction>("timerToggleAction");
        toggle->trigger();  // a click: the button flips first, then the command comes
        QVERIFY(t.WaitForRuns());
        QVERIFY(toggle->isChecked());
        QVERIFY(t.state.config.timer);
        QCOMPARE(t.Timer()->interval(), 180000);
        QVERIFY(t.Timer()->isActive());
        QCOMPARE(t.Status(), std::string(kRefusal));  // switching on runs at once
        // Address changes start runs while the timer is on, and only then.
        QVERIFY(t.Main()->findChild<QObject*>("networkWatch") != nullptr);

        t.ShowTrayMenu();
        QVERIFY(MenuLines(t.TrayMenu()).at(6).startsWith("Timer aktiv ("));

        QVERIFY(Activate(t.Main()));
        QTest::keyClick(t.Main(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY(!toggle->isChecked());
        QVERIFY(!t.state.config.timer);
        QVERIFY(!t.Timer()->isActive());
        QVERIFY(t.Main()->findChild<QObject*>("networkWatch") == nullptr);
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(6), QStringLiteral("Timer inaktiv"));
    }

    void aManualRunDoesNotMoveTheNextTick() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Trigger("timerToggleAction");
        const int started = t.Timer()->remainingTime();
        QTest::qWait(400);
        t.Trigger("updateAction");
        // Restarted, the timer would be as far from its tick as when it started.
        QVERIFY(t.Timer()->remainingTime() <= started - 300);
        QVERIFY(t.Timer()->isActive());
    }

    void theTrayMenuIsBuiltAnewWithTheCurrentState() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()),
                 QStringList({"Information", "-", "Keine Konfiguration", "-", "Autostart inaktiv",
                              "Autostart öffnen", "Timer inaktiv", "-", "Update", "Force-Update",
                              "-", "Beenden"}));
        const QList<QAction*> actions = t.TrayMenu()->actions();
        QVERIFY(SameIcon(actions.at(0)->icon(), t.gui.Image(ImageId::InformationSmall)));
        QVERIFY(SameIcon(actions.at(4)->icon(), t.gui.Image(ImageId::Inactive)));
        QVERIFY(SameIcon(actions.at(11)->icon(), t.gui.Image(ImageId::Quit)));
        // A key would show beside its label: the keys belong to the windows.
        for (const QAction* action : actions) QVERIFY(action->shortcut().isEmpty());

        t.state.config.host = "h.ddnss.de";
        t.state.config.timer = true;
        t.state.nextRunTime = "14:05:09";
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(2), QStringLiteral("h.ddnss.de (Log)"));
        QCOMPARE(MenuLines(t.TrayMenu()).at(6), QStringLiteral("Timer aktiv (14:05:09)"));
        QVERIFY(SameIcon(t.TrayMenu()->actions().at(6)->icon(), t.gui.Image(ImageId::Active)));

        // The autostart label follows the entry's presence at each build.
        t.Set(&Config::name, "Home");
        t.TrayMenu()->actions().at(4)->trigger();  // "Autostart inaktiv": creates it
        QCOMPARE(t.Status(), std::string("  Autostart aktiviert"));
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(4), QStringLiteral("Autostart aktiv"));
        QVERIFY(SameIcon(t.TrayMenu()->actions().at(4)->icon(), t.gui.Image(ImageId::Active)));
        QVERIFY(
            QFile::remove(config_ + "/autostart/pelorus_gui_tests_Home.desktop"));  // from outside
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(4), QStringLiteral("Autostart inaktiv"));

        // An entry raises its command for window 0.
        t.TrayMenu()->actions().at(11)->trigger();
        QVERIFY(t.gui.QuitRequested());
    }

    void theTrayMenuIsTheIconsOwnAndWaitsWhileAModalBoxDoes() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QMenu* menu = t.TrayMenu();
        QCOMPARE(t.Find<QSystemTrayIcon>("trayIcon")->contextMenu(),
                 menu);  // the tray draws it, not the program
        const QList<QAction*> actions = menu->actions();

        // Opening it brings it up to date in place.
        t.state.config.host = "h.ddnss.de";
        emit menu->aboutToShow();
        QCOMPARE(t.TrayMenu(), menu);
        QCOMPARE(menu->actions(), actions);
        QCOMPARE(MenuLines(menu).at(2), QStringLiteral("h.ddnss.de (Log)"));

        // While a message box waits, the entries wait too.
        t.dialogs.defaultAnswer.reset();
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

        t.state.config.host = "a-rather-long-host-name.dynamic-dns-provider.example";
        t.ShowTrayMenu();
        QCOMPARE(t.gui.TrayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n");
        t.gui.SetTrayTooltip("Status(Server): good");
        // Nothing is cut: the panel's own limit is the panel's business.
        QCOMPARE(t.gui.TrayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n"
                 "Status(Server): good");

        t.state.config.host.clear();
        t.state.onlineIp = "203.0.113.7";
        t.gui.SetTrayTooltip("x");
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5 > \nx"));

        // While the timer runs, opening the menu leaves the last run's text.
        t.state.config.timer = true;
        t.ShowTrayMenu();
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5 > \nx"));
    }

    void onlyTheUsersOwnEditsChooseAProvider() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QLineEdit* host = t.Find<QLineEdit>("hostNameField");
        QLineEdit* url = t.Find<QLineEdit>("updateUrlField");
        t.Set(&Config::updateUrl, "http://keep.example/<H>");
        t.Set(&Config::host, "home.ddnss.de");
        QCOMPARE(url->text(), QStringLiteral("http://keep.example/<H>"));

        host->clear();
        int runs = 0;
        QObject::connect(host, &QLineEdit::textEdited, [&runs] { ++runs; });
        host->setFocus();
        QTest::keyClicks(host, "x.ddnss.de");
        QCOMPARE(runs, 10);  // once per change
        QCOMPARE(url->text(),
                 QStringLiteral("https://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>"));
        QVERIFY(t.Find<QCheckBox>("sslBox")->isChecked());
        QCOMPARE(t.Status(), std::string("  Anbieter-URL gefunden:  ddnss.de"));
        QTest::keyClick(host, Qt::Key_Backspace);  // x.ddnss.d: no provider any more
        QCOMPARE(url->text(), QStringLiteral("http://localhost/update?hostname=<H>"));
        QVERIFY(!t.Find<QCheckBox>("sslBox")->isChecked());
    }

    // What the program writes into the form is no edit; what the user does is.
    void onlyTheUsersOwnChangesAreEditsOfTheConfiguration() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        auto* main = qobject_cast<pelorus::ui::MainWindow*>(t.Main());
        auto* editor = qobject_cast<pelorus::ui::UrlEditorWindow*>(t.Editor());
        QVERIFY(main != nullptr && editor != nullptr);
        QSignalSpy mainEdits(main, &pelorus::ui::MainWindow::configEdited);
        QSignalSpy editorEdits(editor, &pelorus::ui::UrlEditorWindow::configEdited);
        t.gui.ShowConfig(Config{"x.ddnss.de", "x.ddnss.de", "x.ddnss.de", "x.ddnss.de",
                                "x.ddnss.de", true, true});
        QCOMPARE(mainEdits.count(), 0);
        QCOMPARE(editorEdits.count(), 0);

        struct Case {
            const char* what;
            std::function<void()> edit;
            QSignalSpy* spy;
        };
        const Case cases[] = {
            {"typing a name", [&t] { QTest::keyClicks(t.Find<QLineEdit>("nameField"), "a"); },
             &mainEdits},
            {"typing a password",
             [&t] { QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "a"); }, &mainEdits},
            {"the timer's button", [&t] { t.Trigger("timerToggleAction"); }, &mainEdits},
            {"typing a template",
             [&t] { QTest::keyClicks(t.Find<QLineEdit>("updateUrlField"), "a"); }, &editorEdits},
            {"the SSL box",
             [&t] { QTest::mouseClick(t.Find<QCheckBox>("sslBox"), Qt::LeftButton); },
             &editorEdits},
        };
        t.Editor()->show();
        for (const Case& c : cases) {
            const qsizetype before = c.spy->count();
            c.edit();
            QVERIFY2(c.spy->count() > before, c.what);
        }
        // And every edit is the configuration's.
        QCOMPARE(t.state.config, (Config{"x.ddnss.dea", "x.ddnss.de", "x.ddnss.dea", "x.ddnss.de",
                                         "x.ddnss.dea", false, false}));
    }

    void theSslBoxRewritesTheSchemeAtOnce() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Set(&Config::updateUrl, "http://a/?u=http://b");
        t.Editor()->show();
        QTest::mouseClick(t.Find<QCheckBox>("sslBox"), Qt::LeftButton);
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->text().toStdString(),
                 std::string("https://a/?u=https://b"));
        t.Trigger("hideUrlEditorAction");
        QVERIFY(!t.Editor()->isVisible());
        t.Trigger("editUpdateUrlAction");
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->text().toStdString(),
                 std::string("https://a/?u=https://b"));
        QVERIFY(t.Find<QCheckBox>("sslBox")->isChecked());
    }

    void loadingFillsTheFormWithoutChangeEventsAndFollowsTimer() {
        WriteText(app_.path() + "/t.cfg",
                  "NAME = t\nHOST = t.ddnss.de\nUURL = http://mine.example/<H>\nUSER = u\n"
                  "SSL = 1\nTIMER = 1\n");
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.gui.ShowTrayPicture(TrayPicture::Error);
        t.dialogs.files.push_back((app_.path() + "/t.cfg").toStdString());
        t.Trigger("openConfigAction");
        QCOMPARE(t.Find<QLineEdit>("hostNameField")->text().toStdString(),
                 std::string("t.ddnss.de"));
        // The loaded template survives: filling the host field chose no provider.
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->text().toStdString(),
                 std::string("https://mine.example/<H>"));
        QVERIFY(t.Find<QCheckBox>("sslBox")->isChecked());
        QCOMPARE(t.gui.CurrentTrayPicture(), TrayPicture::Normal);
        QVERIFY(t.Find<QAction>("timerToggleAction")->isChecked());
        QVERIFY(t.Timer()->isActive());
        QCOMPARE(t.Status(), std::string(kRefusal));  // no password: the first run is refused
    }

    // The dialog starts in the application folder; a cancel changes nothing, a
    // chosen file is loaded and named, and one that cannot be loaded leaves the
    // configuration as it was.
    void theDialogStartsInTheAppFolderAndLoadsWhatIsChosen() {
        WriteText(app_.path() + "/home.cfg",
                  "NAME = home\nHOST = h.example\nUURL = https://x/<H>\nSSL = 0\nTIMER = 0\n");
        WriteText(app_.path() + "/start.bat", "NAME = script\n");
        const QString before = QDir::currentPath();
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.dialogs.files = {std::nullopt, (app_.path() + "/home.cfg").toStdString(),
                           (app_.path() + "/start.bat").toStdString()};
        t.gui.ShowStatusText("before");
        t.gui.ShowTrayPicture(TrayPicture::Error);
        t.Find<QAction>("timerToggleAction")->setChecked(true);
        t.Timer()->start(1000);

        t.Trigger("openConfigAction");  // cancelled
        QCOMPARE(t.Status(), std::string("before"));
        QCOMPARE(t.dialogs.fileDialogs.size(), std::size_t{1});
        QCOMPARE(t.dialogs.fileDialogs[0].first, std::string("Wähle eine Konfigurationsdatei.."));
        QCOMPARE(t.dialogs.fileDialogs[0].second, app_.path().toStdString() + "/");

        t.Trigger("openConfigAction");
        QCOMPARE(t.Status(), std::string("  home.cfg geladen"));
        // The unchecked box turns the loaded template to plain HTTP.
        QCOMPARE(t.state.config,
                 (Config{"home", "h.example", "http://x/<H>", "", "", false, false}));
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->text(), QStringLiteral("http://x/<H>"));
        QCOMPARE(t.gui.CurrentTrayPicture(), TrayPicture::Normal);
        QVERIFY(!t.Find<QAction>("timerToggleAction")->isChecked());
        QVERIFY(!t.Timer()->isActive());

        // A script picked through the filter is looked for with ".cfg" added.
        t.Trigger("openConfigAction");
        QCOMPARE(t.Status(), "  Konfiguration <start.bat.cfg> nicht vorhanden! (gesucht in " +
                                 app_.path().toStdString() + ")");
        QCOMPARE(t.state.config.name, std::string("home"));
        QCOMPARE(QDir::currentPath(), before);
    }

    void closingOnlyHidesAndTheTrayBringsTheWindowBack() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Trigger("editUpdateUrlAction");
        QVERIFY(t.Editor()->close() == false);
        QVERIFY(!t.Editor()->isVisible());
        QVERIFY(t.Main()->close() == false);
        QVERIFY(!t.Main()->isVisible());
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon")->isVisible());

        t.Main()->showMinimized();
        emit t.Find<QSystemTrayIcon>("trayIcon")->activated(QSystemTrayIcon::Trigger);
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
        t.Trigger("hideMainWindowAction");  // Esc
        QVERIFY(t.Main()->isVisible());
        QVERIFY(t.Main()->windowState() & Qt::WindowMinimized);
        QVERIFY(!t.gui.QuitRequested());
        QVERIFY(t.Main()->close() == false);  // the close box ends the program
        QVERIFY(t.gui.QuitRequested());
    }

    void markupInRepliesAndNamesIsShownAsText() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        pelorus::SetStatus(t.state, "<b>nochg</b> <img src=\"/dev/zero\">");
        QCOMPARE(t.Find<pelorus::ui::StatusLabel>("statusField")->textFormat(), Qt::PlainText);
        t.state.config.host = "h";
        t.gui.SetTrayTooltip("<b>bad</b>\n&x");
        QCOMPARE(
            t.Find<QSystemTrayIcon>("trayIcon")->toolTip(),
            QStringLiteral("<html>Pelorus/18.5 &gt; h<br>&lt;b&gt;bad&lt;/b&gt;<br>&amp;x</html>"));

        // A real message box, answered by the test once it is up.
        t.dialogs.defaultAnswer.reset();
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
        t.Trigger("editUpdateUrlAction");
        QTimer::singleShot(0, [&t] { t.Trigger("quitAction"); });
        t.gui.RunEventLoop();  // returns once Quit is triggered
        QVERIFY(t.gui.QuitRequested());
        QVERIFY(!t.Main()->isVisible());
    }

    void theInformationWindowIsBuiltAnewEachTime() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QVERIFY(Activate(t.Main()));
        QTest::keyClick(t.Main(), Qt::Key_F1);
        QWidget* info = t.Info();
        QVERIFY(info != nullptr && info->isVisible());
        QCOMPARE(info->windowTitle(), QStringLiteral("Pelorus"));
        QCOMPARE(info->size(), QSize(500, 530));
        QCOMPARE(info->minimumSize(), info->maximumSize());  // a fixed border
        // Centred to the pixel that odd sizes allow.
        QVERIFY((info->frameGeometry().center() - t.Main()->frameGeometry().center())
                    .manhattanLength() <= 2);

        const auto text = [&t](const char* name) {
            QWidget* control = t.InfoControl(name);
            if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
            if (auto* frame = qobject_cast<QGroupBox*>(control)) return frame->title();
            return QString();
        };
        QCOMPARE(text("infoTitle"), QStringLiteral("Pelorus 18.5     (Build: 2600)"));
        QCOMPARE(text("infoAbout"),
                 QStringLiteral("Pelorus ist ein Client für DynDNS Dienste.\n"
                                "Update-URL Parameter sind für universellen Einsatz anpassbar."));
        QCOMPARE(text("infoVariables"),
                 QStringLiteral("<H>\tHostname\n<U>\tUsername\n<P>\tPassword\n<I>\tIP Adresse\n"
                                "<I6>\tIPv6 Adresse"));
        {
            // Five lines in a label made for four: none may be cut off.
            const QWidget* variables = t.InfoControl("infoVariables");
            QVERIFY(variables->sizeHint().height() <= variables->height());
        }
        QVERIFY(
            text("infoTips")
                .endsWith("starte das Programm mit folgenden Parametern: \"pelorus -c my.cfg\"."));
        QCOMPARE(text("supportLink"), QStringLiteral("pelorus.example.org"));
        QCOMPARE(text("donationLink"), QStringLiteral("donate.example.org"));
        QCOMPARE(text("updateLink"), QStringLiteral("Aktualisierung prüfen"));
        QCOMPARE(text("tipsFrame"), QStringLiteral("Tips"));
        QCOMPARE(text("variablesFrame"), QStringLiteral("Variablen der Update-URL"));
        QCOMPARE(t.InfoControl("infoTitle")->font().pointSize(), 9);
        QCOMPARE(t.InfoControl("infoTips")->font().pointSize(), 8);
        QCOMPARE(t.InfoControl("hyperlinksFrame")->font().pointSize(), 8);

        QWidget* link = t.InfoControl("supportLink");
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
        QWidget* again = t.Info();
        QVERIFY(again != nullptr && again != info);
        QVERIFY(Activate(again));
        QTest::keyClick(again, Qt::Key_Escape);
        QVERIFY(t.Info() == nullptr);
        t.Trigger("informationAction");
        QVERIFY(Activate(t.Info()));
        QTest::keyClick(t.Info(), Qt::Key_F1);
        QVERIFY(t.Info() == nullptr);
        t.Trigger("informationAction");
        QVERIFY(t.Info()->close() == false);  // the close box
        QVERIFY(t.Info() == nullptr);

        // From the tray with the main window hidden: centred on the screen.
        t.Main()->hide();
        QApplication::setActiveWindow(nullptr);
        t.TrayMenu()->actions().at(0)->trigger();
        QVERIFY((t.Info()->frameGeometry().center() -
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
        QVERIFY(
            SameIcon(t.Find<QSystemTrayIcon>("trayIcon")->icon(), t.gui.Image(ImageId::TrayError)));
        QVERIFY(!QApplication::windowIcon().availableSizes().isEmpty());
    }
};

QTEST_MAIN(WindowTest)
#include "test_windows.moc"
