// The tray icon, its menu and its tooltip on Qt's offscreen platform.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "gui/window_test.h"
#include "support/gui_fixture.h"

using pelorus::Config;
using pelorus::OutcomeKind;
using pelorus::ProofReport;
using pelorus::ProofState;
using pelorus::RunInput;
using pelorus::RunMemory;
using pelorus::RunOutcome;
using pelorus::TrayPicture;
using pelorus::test::Entry;
using pelorus::test::GuiUnderTest;
using pelorus::test::MenuLines;
using pelorus::test::SameIcon;
using pelorus::test::WriteText;
using pelorus::ui::ImageId;
using pelorus::ui::RunKind;

namespace {

RunOutcome Outcome(OutcomeKind kind, const std::string& host, const std::string& tooltip) {
    RunOutcome outcome;
    outcome.kind = kind;
    outcome.host = host;
    outcome.onlineIp = "192.0.2.1";
    outcome.statusText = "12:00:00 | " + tooltip;
    outcome.tooltip = tooltip;
    return outcome;
}

ProofReport Report(const std::string& host, ProofState state, const std::string& status,
                   const std::string& ipv6Note = "") {
    return ProofReport{.host = host,
                       .state = state,
                       .status = status,
                       .ipv6Note = ipv6Note,
                       .logged = true,
                       .showNotice = state == ProofState::NotConfirmed};
}

// The status bar's text after its clock time, or "" without one.
std::string AfterClock(const std::string& status) {
    static const QRegularExpression clock(QStringLiteral("^  \\d\\d:\\d\\d:\\d\\d \\| (.*)$"));
    const auto match = clock.match(QString::fromStdString(status));
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

}  // namespace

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

    // What the proof after a run came to, in the status bar, the tooltip and
    // the picture, one report after the other.
    void aProofsEndIsShownAndAConfirmationClearsItsErrorPicture() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        RunInput input;
        input.config.host = "h.example.org";
        const auto show = [&](const ProofReport& report) { t.Session().ShowProof(report); };
        const auto proofTooltip = [](const std::string& text) {
            return "Pelorus/18.5 > h.example.org\n" + text;
        };
        t.Session().ShowRunOutcome(
            RunKind::Update, input,
            Outcome(OutcomeKind::Accepted, "h.example.org", "Status(Server): good 192.0.2.1"));
        QCOMPARE(t.Status(), std::string("  12:00:00 | Status(Server): good 192.0.2.1"));

        // Pending: the run's texts stand.
        show(Report("h.example.org", ProofState::Pending, "Status(DNS): ausstehend"));
        QCOMPARE(t.Status(), std::string("  12:00:00 | Status(Server): good 192.0.2.1"));
        QCOMPARE(t.Session().trayTooltip(), proofTooltip("Status(Server): good 192.0.2.1"));

        const std::string failed =
            "Status(DNS): nicht bestätigt; ns1.dyn.example (127.0.5.1): 192.0.2.9";
        show(Report("h.example.org", ProofState::NotConfirmed, failed, " | IPv6: 2001:db8::1"));
        QCOMPARE(AfterClock(t.Status()), failed + " | IPv6: 2001:db8::1");
        QCOMPARE(t.Session().trayTooltip(), proofTooltip(failed + " | IPv6: 2001:db8::1"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        QVERIFY(SameIcon(t.Find<QSystemTrayIcon>("trayIcon")->icon(), t.Image(ImageId::TrayError)));

        // An unchanged address leaves the picture; the proof asked once more clears it.
        t.Session().ShowRunOutcome(
            RunKind::Tick, input,
            Outcome(OutcomeKind::Unchanged, "h.example.org", "Status(Client): nochg 192.0.2.1"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        show(Report("h.example.org", ProofState::Confirmed, "Status(DNS): bestätigt nach 1000 s"));
        QCOMPARE(AfterClock(t.Status()), std::string("Status(DNS): bestätigt nach 1000 s"));
        QCOMPARE(t.Session().trayTooltip(), proofTooltip("Status(DNS): bestätigt nach 1000 s"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);
        QVERIFY(
            SameIcon(t.Find<QSystemTrayIcon>("trayIcon")->icon(), t.Image(ImageId::TrayNormal)));

        // Not checkable: the reason, and no error picture.
        const std::string notCheckable =
            "Status(DNS): nicht prüfbar (Namensserver des Anbieters antworten je nach Region "
            "verschieden)";
        show(Report("h.example.org", ProofState::NotCheckable, notCheckable));
        QCOMPARE(AfterClock(t.Status()), notCheckable);
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);

        // A confirmation does not clear an error picture the run set.
        t.Session().ShowRunOutcome(
            RunKind::Tick, input,
            Outcome(OutcomeKind::Refused, "h.example.org", "Status(Server): badauth"));
        show(Report("h.example.org", ProofState::Confirmed, "Status(DNS): bestätigt nach 2 s"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);

        // After quitting, nothing more is shown.
        const std::string before = t.Status();
        t.Session().Quit();
        show(Report("h.example.org", ProofState::NotConfirmed, failed));
        QCOMPARE(t.Status(), before);
    }

    // A list: the name's own line of the tooltip tells its proof, the status
    // bar names it, and the error picture of one name's run is not another
    // name's proof to clear.
    void aListsProofChangesThatNamesLine() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        RunInput input;
        input.config.host = "a.example.org, b.example.org, c.example.org";
        RunOutcome list = Outcome(OutcomeKind::Accepted, "", "");
        list.hosts = {Outcome(OutcomeKind::Accepted, "a.example.org", "Status(Server): good"),
                      Outcome(OutcomeKind::Accepted, "b.example.org", "Status(Server): good"),
                      Outcome(OutcomeKind::Unchanged, "c.example.org", "Status(Client): nochg")};
        list.tooltip =
            "a.example.org | Status(Server): good\nb.example.org | Status(Server): good\n"
            "c.example.org | Status(Client): nochg";
        t.Session().ShowRunOutcome(RunKind::Update, input, list);
        const std::string head = "Pelorus/18.5 > a.example.org, b.example.org, c.example.org\n";

        t.Session().ShowProof(
            Report("b.example.org", ProofState::NotConfirmed,
                   "Status(DNS): nicht bestätigt; ns1 (127.0.5.1): kein Eintrag"));
        QCOMPARE(AfterClock(t.Status()),
                 std::string("b.example.org | Status(DNS): nicht bestätigt; ns1 (127.0.5.1): "
                             "kein Eintrag"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        t.Session().ShowProof(
            Report("a.example.org", ProofState::NotConfirmed,
                   "Status(DNS): nicht bestätigt; ns1 (127.0.5.1): keine Antwort"));
        // One name confirmed: the other's failure keeps the picture.
        t.Session().ShowProof(
            Report("b.example.org", ProofState::Confirmed, "Status(DNS): bestätigt nach 4 s"));
        QCOMPARE(t.Session().trayTooltip(),
                 head +
                     "a.example.org | Status(DNS): nicht bestätigt; ns1 (127.0.5.1): keine "
                     "Antwort\nb.example.org | Status(DNS): bestätigt nach 4 s\n"
                     "c.example.org | Status(Client): nochg");
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        t.Session().ShowProof(
            Report("a.example.org", ProofState::Confirmed, "Status(DNS): bestätigt nach 9 s"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);

        // One name's run failed: that picture stays through the others' proofs.
        list.kind = OutcomeKind::Refused;
        list.hosts[2] = Outcome(OutcomeKind::Refused, "c.example.org", "Status(Server): badauth");
        t.Session().ShowRunOutcome(RunKind::Update, input, list);
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        t.Session().ShowProof(
            Report("a.example.org", ProofState::NotConfirmed,
                   "Status(DNS): nicht bestätigt; ns1 (127.0.5.1): keine Antwort"));
        t.Session().ShowProof(
            Report("a.example.org", ProofState::Confirmed, "Status(DNS): bestätigt nach 9 s"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
    }
};

QTEST_MAIN(TrayTest)
#include "test_tray.moc"
