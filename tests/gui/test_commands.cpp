// The commands on Qt's offscreen platform: by toolbar button, key and tray
// entry; the timer; opening and saving a configuration; opening the log.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "core/text.h"
#include "gui/window_test.h"
#include "support/gui_fixture.h"

using pelorus::Config;
using pelorus::TrayPicture;
using pelorus::test::Activate;
using pelorus::test::Entry;
using pelorus::test::GuiUnderTest;
using pelorus::test::kRefusal;
using pelorus::test::ReadAll;
using pelorus::test::WriteText;

class CommandTest : public QObject, public pelorus::test::WindowFolder {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SetUpFolder()); }
    void init() { QVERIFY(EnterFolder()); }
    void cleanup() { LeaveFolder(); }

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
        QVERIFY(t.Session().config().timer);
        t.Session().SetStatusText("");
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
            // An action's name, "key:" a key in the main window, "tray:" a tray
            // entry's object name.
            const char* how;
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
            {"tray:trayUpdateAction", "refused"},
            {"timer", "refused"},
            {"forceUpdateAction", "refused"},
            {"key:Ctrl+F", "refused"},
            {"tray:trayForceUpdateAction", "refused"},
            {"key:Ctrl+T", "timer"},
            {"tray:trayTimerToggleAction", "timer"},
            {"tray:toggleNoticesAction", "notices off"},
            {"key:Esc", "hidden"},
            {"tray:quitAction", "quit"},
            {"openLogAction", "no log"},
            {"key:Ctrl+L", "no log"},
            {"tray:trayOpenLogAction", "no log"},
            {"informationAction", "info"},
            {"key:F1", "info"},
            {"tray:trayInformationAction", "info"},
            {"tray:toggleAutostartAction", "autostart"},
            {"tray:openAutostartFolderAction", "folder"},
            {"key:Ctrl+E", "nothing"},  // named in a tooltip, bound to nothing
        };
        for (const Case& c : cases) {
            const QByteArray what(c.how);
            GuiUnderTest t(app_.path().toStdString() + "/");
            QFile::remove(opened_);
            t.dialogs.files.push_back(std::nullopt);
            t.Set(&Config::name, "cmd");
            t.Session().SetStatusText("before");
            if (what.startsWith("key:")) {
                QVERIFY(Activate(t.Main()));
                QTest::keySequence(t.Main(), QKeySequence(QString::fromLatin1(what.mid(4))));
            } else if (what.startsWith("tray:")) {
                Entry(t.TrayMenu(), what.mid(5).constData())->trigger();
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
            // Switching the timer on runs an update at once, refused with a form
            // that has a name alone.
            QVERIFY2((effect == "refused" || effect == "timer") ==
                         (t.Status() == "  Kein Passwort (PASS) eingetragen!"),
                     what);
            QVERIFY2((effect == "timer") == t.Timer()->isActive(), what);
            QVERIFY2((effect == "hidden" || effect == "quit") == !t.Main()->isVisible(), what);
            QVERIFY2((effect == "quit") == t.Session().QuitRequested(), what);
            QVERIFY2((effect == "notices off") == !t.Session().config().notices, what);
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
            QFile::remove(AutostartEntry("cmd"));
        }
    }

    void theTimerButtonAndCtrlTAgree() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QAction* toggle = t.Find<QAction>("timerToggleAction");
        toggle->trigger();  // a click: the button flips first, then the command comes
        QVERIFY(t.WaitForRuns());
        QVERIFY(toggle->isChecked());
        QVERIFY(t.Session().config().timer);
        QCOMPARE(t.Timer()->interval(), 180000);
        QVERIFY(t.Timer()->isActive());
        QCOMPARE(t.Status(), std::string(kRefusal));  // switching on runs at once
        // Address changes start runs while the timer is on, and only then.
        QVERIFY(t.Main()->findChild<QObject*>("networkWatch") != nullptr);

        t.ShowTrayMenu();
        QVERIFY(Entry(t.TrayMenu(), "trayTimerToggleAction")->text().startsWith("Timer aktiv ("));

        QVERIFY(Activate(t.Main()));
        QTest::keyClick(t.Main(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY(!toggle->isChecked());
        QVERIFY(!t.Session().config().timer);
        QVERIFY(!t.Timer()->isActive());
        QVERIFY(t.Main()->findChild<QObject*>("networkWatch") == nullptr);
        t.ShowTrayMenu();
        QCOMPARE(Entry(t.TrayMenu(), "trayTimerToggleAction")->text(),
                 QStringLiteral("Timer inaktiv"));
    }

    // The switch's state comes with its command: the timer follows it even
    // when the form's own reading of the button comes later, or not at all.
    void theTimerFollowsTheSwitchWhateverReadsTheFormFirst() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QAction* toggle = t.Find<QAction>("timerToggleAction");
        QObject::disconnect(toggle, nullptr, t.Main(), nullptr);
        toggle->trigger();
        QVERIFY(t.WaitForRuns());
        QVERIFY(t.Session().config().timer);
        QVERIFY(t.Timer()->isActive());
        toggle->trigger();
        QVERIFY(t.WaitForRuns());
        QVERIFY(!t.Session().config().timer);
        QVERIFY(!t.Timer()->isActive());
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

    void loadingFillsTheFormWithoutChangeEventsAndFollowsTimer() {
        WriteText(app_.path() + "/t.cfg",
                  "NAME = t\nHOST = t.ddnss.de\nUURL = http://mine.example/<H>\nUSER = u\n"
                  "SSL = 1\nTIMER = 1\n");
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Session().SetTrayPicture(TrayPicture::Error);
        t.dialogs.files.push_back((app_.path() + "/t.cfg").toStdString());
        t.Trigger("openConfigAction");
        QCOMPARE(t.Find<QLineEdit>("hostNameField")->text().toStdString(),
                 std::string("t.ddnss.de"));
        // The loaded template survives: filling the host field chose no provider.
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->text().toStdString(),
                 std::string("https://mine.example/<H>"));
        QVERIFY(t.Find<QCheckBox>("sslBox")->isChecked());
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);
        QVERIFY(t.Find<QAction>("timerToggleAction")->isChecked());
        QVERIFY(t.Timer()->isActive());
        // No password: the first run is refused, and says why.
        QCOMPARE(t.Status(), std::string("  Kein Passwort (PASS) eingetragen!"));
    }

    // The dialog starts where Ctrl+S saves, the current folder, also when that
    // is not the application folder; a cancel changes nothing, a chosen file is
    // loaded and named, and one that cannot be loaded leaves the configuration
    // as it was.
    void theDialogStartsWhereSavingWritesAndLoadsWhatIsChosen() {
        WriteText(app_.path() + "/home.cfg",
                  "NAME = home\nHOST = h.example\nUURL = https://x/<H>\nSSL = 0\nTIMER = 0\n");
        WriteText(app_.path() + "/start.bat", "NAME = script\n");
        const QString elsewhere = app_.path() + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere));
        QDir::setCurrent(elsewhere);
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.dialogs.files = {std::nullopt, (app_.path() + "/home.cfg").toStdString(),
                           (app_.path() + "/start.bat").toStdString()};
        t.Session().SetStatusText("before");
        t.Session().SetTrayPicture(TrayPicture::Error);
        t.Find<QAction>("timerToggleAction")->setChecked(true);
        t.Timer()->start(1000);

        t.Trigger("openConfigAction");  // cancelled
        QCOMPARE(t.Status(), std::string("before"));
        QCOMPARE(t.dialogs.fileDialogs.size(), std::size_t{1});
        QCOMPARE(t.dialogs.fileDialogs[0].first, std::string("Wähle eine Konfigurationsdatei.."));
        QCOMPARE(t.dialogs.fileDialogs[0].second, elsewhere.toStdString() + "/");

        t.Trigger("openConfigAction");
        QCOMPARE(t.Status(), std::string("  home.cfg geladen"));
        // An https template loads with the box checked whatever the SSL line says.
        const Config home{
            .name = "home", .host = "h.example", .updateUrl = "https://x/<H>", .ssl = true};
        QCOMPARE(t.Session().config(), home);
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->text(), QStringLiteral("https://x/<H>"));
        QVERIFY(t.Find<QCheckBox>("sslBox")->isChecked());
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);
        QVERIFY(!t.Find<QAction>("timerToggleAction")->isChecked());
        QVERIFY(!t.Timer()->isActive());
        // Only the user's own click turns it into http.
        t.Editor()->show();
        QTest::mouseClick(t.Find<QCheckBox>("sslBox"), Qt::LeftButton);
        QCOMPARE(t.Session().config().updateUrl, std::string("http://x/<H>"));
        QVERIFY(!t.Session().config().ssl);

        // A script picked through the filter is looked for with ".cfg" added.
        t.Trigger("openConfigAction");
        QCOMPARE(t.Status(), "  Konfiguration <start.bat.cfg> nicht vorhanden! (gesucht in " +
                                 app_.path().toStdString() + ")");
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        QCOMPARE(t.Session().config().name, std::string("home"));
        QCOMPARE(QDir::currentPath(), elsewhere);
    }

    // The real dialog, not a stand-in: it lists what Ctrl+S has just saved.
    void theFileDialogListsTheSavedFiles() {
        const QString elsewhere = app_.path() + "/saves";
        QVERIFY(QDir().mkpath(elsewhere));
        QDir::setCurrent(elsewhere);
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Set(&Config::name, "listed");
        t.Trigger("saveConfigAction");
        QVERIFY(QFile::exists(elsewhere + "/listed.cfg"));

        QStringList listed;
        QString folder;
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = nullptr;
            if (!QTest::qWaitFor([&] {
                    dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                })) {
                return;  // the test then fails on the folder
            }
            folder = dialog->directory().absolutePath();
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            [[maybe_unused]] const bool found = QTest::qWaitFor([&] {
                listed.clear();
                if (view == nullptr) return false;
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row) {
                    listed << view->model()->index(row, 0, root).data().toString();
                }
                return listed.contains(QStringLiteral("listed.cfg"));
            });
            dialog->reject();
        });
        t.Trigger("openConfigAction");
        QCOMPARE(folder, elsewhere);
        QVERIFY2(listed.contains(QStringLiteral("listed.cfg")), qPrintable(listed.join(' ')));
        QCOMPARE(t.Status(), std::string("  listed.cfg gespeichert"));  // cancelled: nothing loaded
    }

    // Ctrl+L hands the log over and goes on; when the opener finds no program
    // for it, the status bar says so once it has ended.
    void ctrlLWithoutAProgramForTheLogSaysSo() {
        const QString bin = app_.path() + "/no-handler";
        QVERIFY(QDir().mkpath(bin));
        WriteText(bin + "/xdg-open", "#!/bin/sh\nsleep 0.2\nexit 3\n");
        QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":" + path);
        const std::string log = "nolog_" + pelorus::DateStamp() + ".txt";
        WriteText(app_.path() + "/Logs/" + QString::fromStdString(log), "x");
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Set(&Config::name, "nolog");
        QVERIFY(Activate(t.Main()));
        QTest::keyClick(t.Main(), Qt::Key_L, Qt::ControlModifier);
        qputenv("PATH", path);
        QVERIFY(t.dialogs.shown.empty());
        const std::string said =
            "  Kein Programm zum Öffnen von <" + log + "> gefunden (xdg-open)!";
        QTRY_VERIFY_WITH_TIMEOUT(t.Status() == said, 90000);
    }
};

QTEST_MAIN(CommandTest)
#include "test_commands.moc"
