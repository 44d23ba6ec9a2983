// The tray icon, its menu and its tooltip on Qt's offscreen platform.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "gui/window_test.h"
#include "support/gui_fixture.h"

using pelorus::Config;
using pelorus::RunMemory;
using pelorus::test::Entry;
using pelorus::test::GuiUnderTest;
using pelorus::test::MenuLines;
using pelorus::test::SameIcon;
using pelorus::test::WriteText;
using pelorus::ui::ImageId;

class TrayTest : public QObject, public pelorus::test::WindowFolder {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SetUpFolder()); }
    void init() { QVERIFY(EnterFolder()); }
    void cleanup() { LeaveFolder(); }

    void withAConfigurationOnlyTheTrayIconShows() {
        WriteText(app_.path() + "/home.cfg", "NAME = home\nHOST = h.ddnss.de\n");
        GuiUnderTest t(app_.path().toStdString() + "/", (app_.path() + "/home").toStdString());
        QVERIFY(!t.Main()->isVisible());
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon") != nullptr);
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon")->isVisible());
    }

    void theTrayMenuIsBuiltAnewWithTheCurrentState() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()),
                 QStringList({"Information", "-", "Keine Konfiguration", "-", "Autostart inaktiv",
                              "Autostart öffnen", "Hinweise aktiv", "Timer inaktiv", "-", "Update",
                              "Force-Update", "-", "Beenden"}));
        const auto entry = [&t](const char* name) { return Entry(t.TrayMenu(), name); };
        QVERIFY(
            SameIcon(entry("trayInformationAction")->icon(), t.Image(ImageId::InformationSmall)));
        QVERIFY(SameIcon(entry("toggleAutostartAction")->icon(), t.Image(ImageId::Inactive)));
        QVERIFY(SameIcon(entry("toggleNoticesAction")->icon(), t.Image(ImageId::Active)));
        QVERIFY(SameIcon(entry("quitAction")->icon(), t.Image(ImageId::Quit)));
        // A key would show beside its label: the keys belong to the windows.
        for (const QAction* action : t.TrayMenu()->actions()) QVERIFY(action->shortcut().isEmpty());

        t.Session().ShowConfig(Config{.host = "h.ddnss.de", .timer = true});
        t.Remember(&RunMemory::nextRunTime, "14:05:09");
        t.ShowTrayMenu();
        QCOMPARE(entry("trayOpenLogAction")->text(), QStringLiteral("h.ddnss.de (Log)"));
        QCOMPARE(entry("trayTimerToggleAction")->text(), QStringLiteral("Timer aktiv (14:05:09)"));
        QVERIFY(SameIcon(entry("trayTimerToggleAction")->icon(), t.Image(ImageId::Active)));

        // The notices' switch belongs to the configuration, which a save writes.
        entry("toggleNoticesAction")->trigger();
        QVERIFY(!t.Session().config().notices);
        t.ShowTrayMenu();
        QCOMPARE(entry("toggleNoticesAction")->text(), QStringLiteral("Hinweise inaktiv"));
        QVERIFY(SameIcon(entry("toggleNoticesAction")->icon(), t.Image(ImageId::Inactive)));
        entry("toggleNoticesAction")->trigger();
        QVERIFY(t.Session().config().notices);

        // The autostart label follows the entry's presence at each build.
        t.Set(&Config::name, "Home");
        entry("toggleAutostartAction")->trigger();  // "Autostart inaktiv": creates it
        QCOMPARE(t.Status(), std::string("  Autostart aktiviert"));
        t.ShowTrayMenu();
        QCOMPARE(entry("toggleAutostartAction")->text(), QStringLiteral("Autostart aktiv"));
        QVERIFY(SameIcon(entry("toggleAutostartAction")->icon(), t.Image(ImageId::Active)));
        QVERIFY(QFile::remove(AutostartEntry("Home")));  // from outside
        t.ShowTrayMenu();
        QCOMPARE(entry("toggleAutostartAction")->text(), QStringLiteral("Autostart inaktiv"));

        // An entry raises its command for window 0.
        entry("quitAction")->trigger();
        QVERIFY(t.Session().QuitRequested());
    }

    void theTrayMenuIsTheIconsOwnAndWaitsWhileAModalBoxDoes() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QMenu* menu = t.TrayMenu();
        QCOMPARE(t.Find<QSystemTrayIcon>("trayIcon")->contextMenu(),
                 menu);  // the tray draws it, not the program
        const QList<QAction*> actions = menu->actions();

        // Opening it brings it up to date in place.
        t.Set(&Config::host, "h.ddnss.de");
        emit menu->aboutToShow();
        QCOMPARE(t.TrayMenu(), menu);
        QCOMPARE(menu->actions(), actions);
        QCOMPARE(Entry(menu, "trayOpenLogAction")->text(), QStringLiteral("h.ddnss.de (Log)"));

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
            Entry(menu, "quitAction")->trigger();  // "Beenden" greyed out: nothing happens
            box->accept();
        });
        t.dialogs.Ask("Pelorus", "x", pelorus::MessageIcon::Warning, pelorus::MessageButtons::Ok);
        QVERIFY(!enabledDuringBox);
        QVERIFY(!t.Session().QuitRequested());
        emit menu->aboutToShow();
        QVERIFY(
            std::all_of(actions.begin(), actions.end(), [](QAction* a) { return a->isEnabled(); }));
    }

    void theTooltipFollowsItsRules() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QCOMPARE(t.Session().trayTooltip(), std::string("Pelorus/18.5"));
        t.Session().SetTrayTooltip("Status(Server): good");
        QCOMPARE(t.Session().trayTooltip(), std::string("Pelorus/18.5"));  // nothing known yet

        t.Set(&Config::host, "a-rather-long-host-name.dynamic-dns-provider.example");
        t.ShowTrayMenu();
        QCOMPARE(t.Session().trayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n");
        t.Session().SetTrayTooltip("Status(Server): good");
        // Nothing is cut: the panel's own limit is the panel's business.
        QCOMPARE(t.Session().trayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n"
                 "Status(Server): good");

        t.Set(&Config::host, "");
        t.Remember(&RunMemory::onlineIp, "203.0.113.7");
        t.Session().SetTrayTooltip("x");
        QCOMPARE(t.Session().trayTooltip(), std::string("Pelorus/18.5 > \nx"));

        // While the timer runs, opening the menu leaves the last run's text.
        t.Set(&Config::timer, true);
        t.ShowTrayMenu();
        QCOMPARE(t.Session().trayTooltip(), std::string("Pelorus/18.5 > \nx"));
    }
};

QTEST_MAIN(TrayTest)
#include "test_tray.moc"
