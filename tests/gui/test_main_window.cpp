// The main window on Qt's offscreen platform: how it is built and laid out,
// its fields, closing and hiding it, and the program's images.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "gui/window_test.h"
#include "support/gui_fixture.h"

using pelorus::Config;
using pelorus::TrayPicture;
using pelorus::test::Anchor;
using pelorus::test::Follows;
using pelorus::test::GuiUnderTest;
using pelorus::test::Placement;
using pelorus::test::SameIcon;
using pelorus::test::WriteText;
using pelorus::ui::ImageId;

class MainWindowTest : public QObject, public pelorus::test::WindowFolder {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SetUpFolder()); }
    void init() { QVERIFY(EnterFolder()); }
    void cleanup() { LeaveFolder(); }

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
        QVERIFY(SameIcon(toggle->icon(), t.Image(ImageId::Timer)));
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
    }

    void layoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("shown");  // the width the window takes
        QTest::newRow("narrowest") << 345 << 345;
        QTest::newRow("widest") << 500 << 500;
        QTest::newRow("beyond the bound") << 700 << 500;
    }
    // The frame and its fields follow the width, the labels stay; all keep
    // their margins, the frame between the toolbar and the status bar, and
    // nothing overlaps.
    void layoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, shown);
        GuiUnderTest t(app_.path().toStdString() + "/");
        QWidget* main = t.Main();
        main->resize(0, 0);  // the narrowest, where the margins are measured
        const auto narrow = Placement(main);
        const int narrowWidth = main->width();
        main->resize(width, 300);
        QCOMPARE(main->size(), QSize(shown, 225));
        const auto now = Placement(main);
        const int grown = main->width() - narrowWidth;

        const QRect frame = now.at("dynDnsFrame");
        QVERIFY(main->rect().contains(frame));
        QVERIFY(!frame.intersects(now.at("toolBar")));
        QVERIFY(!frame.intersects(now.at("statusBar")));
        QVERIFY(Follows(narrow.at("dynDnsFrame"), frame, grown, Anchor::Stretches));

        // Inside the frame, clear of its line and of its title.
        const int line = 5;
        const QRect inside = frame.adjusted(
            line, t.Find<QGroupBox>("dynDnsFrame")->fontMetrics().height(), -line, -line);
        const std::pair<std::string, std::string> rows[] = {{"nameLabel", "nameField"},
                                                            {"hostNameLabel", "hostNameField"},
                                                            {"userNameLabel", "userNameField"},
                                                            {"passwordLabel", "passwordField"}};
        std::vector<QRect> seen;
        for (const auto& [labelName, fieldName] : rows) {
            const QRect label = now.at(labelName);
            const QRect field = now.at(fieldName);
            const char* what = fieldName.c_str();
            QVERIFY2(inside.contains(label) && inside.contains(field), what);
            // Beside its label, on the same line.
            QVERIFY2(label.right() < field.left() && field.top() <= label.center().y() &&
                         label.center().y() <= field.bottom(),
                     what);
            QVERIFY2(Follows(narrow.at(labelName), label, grown, Anchor::Stays), what);
            QVERIFY2(Follows(narrow.at(fieldName), field, grown, Anchor::Stretches), what);
            for (const QRect& other : seen) {
                QVERIFY2(!other.intersects(label) && !other.intersects(field), what);
            }
            seen.push_back(label);
            seen.push_back(field);
        }
    }

    // A typed password makes the process one that leaves no core dump. In a
    // child, made dumpable first: the setting is inherited and outlives tests.
    void aTypedPasswordKeepsTheProcessOutOfCoreDumps() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            QTest::keyClicks(t.Find<QLineEdit>("userNameField"), "u");
            if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) ::_exit(2);
            QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "p");
            ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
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
        // x.ddnss.d: no provider any more, and the user never had a template.
        QTest::keyClick(host, Qt::Key_Backspace);
        QCOMPARE(url->text(), QStringLiteral("http://localhost/update?hostname=<H>"));
        QVERIFY(!t.Find<QCheckBox>("sslBox")->isChecked());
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
        QVERIFY(!t.Session().QuitRequested());
        QVERIFY(t.Main()->close() == false);  // the close box ends the program
        QVERIFY(t.Session().QuitRequested());
    }

    void markupInRepliesAndNamesIsShownAsText() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Session().ShowStatus("<b>nochg</b> <img src=\"/dev/zero\">");
        QCOMPARE(t.Find<pelorus::ui::StatusLabel>("statusField")->textFormat(), Qt::PlainText);
        t.Set(&Config::host, "h");
        t.Session().SetTrayTooltip("<b>bad</b>\n&x");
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
        t.dialogs.Ask("Pelorus", "Konfiguration <home> läuft schon aktiv !",
                      pelorus::MessageIcon::Warning, pelorus::MessageButtons::Ok);
        QCOMPARE(format, Qt::PlainText);
    }

    void quittingWorksWhileTheEditorIsOpen() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Trigger("editUpdateUrlAction");
        QTimer::singleShot(0, [&t] { t.Trigger("quitAction"); });
        t.gui.RunEventLoop();  // returns once Quit is triggered
        QVERIFY(t.Session().QuitRequested());
        QVERIFY(!t.Main()->isVisible());
    }

    void imagesAreDecodedOnceIntoTheTable() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        const struct {
            ImageId id;
            int pixels;
        } sizes[] = {{ImageId::Inactive, 16},   {ImageId::OpenConfig, 24}, {ImageId::Timer, 32},
                     {ImageId::TrayNormal, 32}, {ImageId::TrayError, 32},  {ImageId::Quit, 16}};
        for (const auto& s : sizes) {
            const QList<QSize> available = t.Image(s.id).availableSizes();
            QVERIFY2(available.contains(QSize(s.pixels, s.pixels)),
                     QByteArray::number(static_cast<int>(s.id)));
        }
        QVERIFY(!SameIcon(t.Image(ImageId::TrayNormal), t.Image(ImageId::TrayError)));
        t.Session().SetTrayPicture(TrayPicture::Error);
        QVERIFY(SameIcon(t.Find<QSystemTrayIcon>("trayIcon")->icon(), t.Image(ImageId::TrayError)));
        QVERIFY(!QApplication::windowIcon().availableSizes().isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
