// The interface outside a German locale (run as en_US.UTF-8 and as C): every
// text a person reads is English, and none is a German text left out of the
// translation.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTest>
#include <QXmlStreamReader>

#include "gui/window_test.h"
#include "support/gui_fixture.h"
#include "support/local_http_server.h"
#include "support/run_setup.h"
#include "ui/notices.h"
#include "ui/translation.h"

using pelorus::Config;
using pelorus::OutcomeKind;
using pelorus::RunOutcome;
using pelorus::test::GuiUnderTest;

namespace {

// The German source texts the English file translates to something else.
QSet<QString> GermanSources() {
    QSet<QString> german;
    QFile file(QStringLiteral(PELORUS_TS_FILE));
    if (!file.open(QIODevice::ReadOnly)) return german;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement()) continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            if (xml.readElementText() != source) german.insert(source);
        }
    }
    return german;
}

// Words only a German text has (the mixed labels are English words too).
const QRegularExpression kGermanWords(
    QStringLiteral("[äöüÄÖÜß]|\\b(ist|nicht|und|nur|kein|keine|Konfiguration|Anbieter|Vorlage|"
                   "Starte|Editiere|Beenden|öffnen|aktiv|inaktiv|Hinweise|Spenden|Lizenz|Gut|"
                   "Schlecht|Adressen|Variablen|geladen|fehlgeschlagen|wieder|erfolgreich|Fülle|"
                   "zuerst|Datei|Wähle|Eigene|Modus|Letzte|Internetverbindung)\\b"));

// Every text of `root` and what it holds: titles, labels, buttons, lists,
// tool tips, accessible names, actions.
QStringList TextsOf(QWidget* root) {
    QStringList texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        texts << w->windowTitle() << w->toolTip() << w->accessibleName();
        if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
        if (auto* box = qobject_cast<QGroupBox*>(w)) texts << box->title();
        if (auto* list = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
        }
        for (QAction* action : w->actions()) texts << action->text() << action->toolTip();
    }
    for (QAction* action : root->findChildren<QAction*>()) {
        texts << action->text() << action->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

}  // namespace

class LanguageTest : public QObject, public pelorus::test::WindowFolder {
    Q_OBJECT

    // Fails on a text that is German: a source text without its English, or
    // one with a German word.
    static void ExpectEnglish(const QStringList& texts, const char* where) {
        static const QSet<QString> german = GermanSources();
        QVERIFY2(!german.isEmpty(), "the translation file cannot be read");
        for (const QString& text : texts) {
            const QString shown = text.trimmed();
            QVERIFY2(!german.contains(shown),
                     qPrintable(QStringLiteral("%1: untranslated \"%2\"").arg(where, shown)));
            QVERIFY2(!kGermanWords.match(shown).hasMatch(),
                     qPrintable(QStringLiteral("%1: German in \"%2\"").arg(where, shown)));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(SetUpFolder());
        // The notices then fall back to the tray's balloon, which the test reads.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    }
    void init() { QVERIFY(EnterFolder()); }
    void cleanup() { LeaveFolder(); }

    void everyWindowTheTrayAndTheBoxesAreEnglish() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QVERIFY(!pelorus::ui::InterfaceIsGerman());
        // A few of the texts named outright, the rest by the walk below.
        QCOMPARE(t.Find<QAction>("timerToggleAction")->toolTip(),
                 QStringLiteral("[CTRL]+[T] Timer on/off"));
        QCOMPARE(t.Find<QAction>("forceUpdateAction")->toolTip(),
                 QStringLiteral("[CTRL]+[F] Force update"));
        QCOMPARE(t.Find<QLabel>("hostNameLabel")->text(), QStringLiteral("Hostname"));
        QComboBox* providers = t.Find<QComboBox>("providerList");
        QVERIFY(providers->findText(QStringLiteral("Own template")) >= 0);
        QCOMPARE(t.Find<QLabel>("providerLabel")->text(), QStringLiteral("Provider:"));
        ExpectEnglish(TextsOf(t.Main()), "main window");
        ExpectEnglish(TextsOf(t.Editor()), "editor");

        t.ShowTrayMenu();
        const QStringList menu = pelorus::test::MenuLines(t.TrayMenu());
        QVERIFY2(menu.contains(QStringLiteral("Quit")), qPrintable(menu.join(", ")));
        QVERIFY(menu.contains(QStringLiteral("Force update")));
        QVERIFY(menu.contains(QStringLiteral("Timer off")));
        QVERIFY(menu.contains(QStringLiteral("No configuration")));
        ExpectEnglish(menu, "tray menu");

        t.Trigger("informationAction");
        QVERIFY(t.Info() != nullptr);
        ExpectEnglish(TextsOf(t.Info()), "information window");

        // A message box: the log of a form nobody filled in.
        t.Trigger("openLogAction");
        QCOMPARE(t.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(t.dialogs.shown[0].text),
                 QStringLiteral("Fill in the fields first, or load a configuration :-)"));
        // A status of the run, made in update/ with its clock time.
        t.Set(&Config::name, std::string("home"));
        t.Trigger("updateAction");
        QVERIFY2(
            QString::fromStdString(t.Status()).contains(QStringLiteral("No hostname (HOST)")) ||
                QString::fromStdString(t.Status()).contains(QStringLiteral("No password")),
            t.Status().c_str());
        ExpectEnglish({QString::fromStdString(t.Status())}, "status bar");
        // A status with a variable part, made in core/.
        t.Session().Load(app_.path().toStdString() + "/nowhere");
        QVERIFY2(
            QString::fromStdString(t.Status())
                .startsWith(QStringLiteral("  Configuration <nowhere.cfg> not found! (looked in ")),
            t.Status().c_str());
        ExpectEnglish({QString::fromStdString(t.Status())}, "status bar");
        ExpectEnglish({t.Find<QSystemTrayIcon>("trayIcon")->toolTip()}, "tray tooltip");
    }

    void aFailedRunsRecordInTheStatusBarIsEnglish() {
        // The status bar shows a failed run's whole record: made by a real run
        // that finds no address (its echo service's port is closed).
        pelorus::test::RunSetUp state;
        pelorus::InitOptions(state);
        state.appDir = app_.path().toStdString() + "/";
        state.ipServices = {"http://127.0.0.1:" +
                            std::to_string(pelorus::test::LocalHttpServer::ClosedPort())};
        state.config = Config{.name = "home",
                              .host = "h.example.org",
                              .updateUrl = "http://127.0.0.1/u?h=<H>&ip=<I>",
                              .user = "u",
                              .password = "p"};
        const RunOutcome outcome = pelorus::RunUpdate(state.Input());
        QCOMPARE(outcome.kind, OutcomeKind::NoAddress);
        const QString shown = pelorus::ui::Localized(outcome.statusText);
        ExpectEnglish({shown}, "status bar after a failed run");
        QVERIFY2(shown.startsWith(QStringLiteral("Mode: GUI")) &&
                     shown.contains(QStringLiteral("| Host: h.example.org")) &&
                     shown.endsWith(QStringLiteral("Status(Client): No internet connection!")),
                 qPrintable(shown));
        // A dns:// template's fault: the head translated, the reason as the parser gave it.
        state.config.updateUrl = "dns://127.0.0.1/dyn.example?a=<I>";
        const RunOutcome fault = pelorus::RunUpdate(state.Input());
        QCOMPARE(fault.kind, OutcomeKind::BadTemplate);
        QCOMPARE(pelorus::ui::Localized(*fault.tooltip),
                 QStringLiteral("Status(Client): DNS template (UURL) unusable: host name not in "
                                "zone dyn.example"));
        // A provider's reply stays as it came, even one that reads like a text of ours.
        for (const char* reply :
             {"12:00:00 | Status(Server): abc.cfg gespeichert", "Status(Server): Konfig geladen"}) {
            QCOMPARE(pelorus::ui::Localized(reply), QString::fromUtf8(reply));
        }
    }

    void theNoticesAreEnglishAndTheReplyStaysAsItCame() {
        QStringList shown;
        pelorus::ui::Notices notices(
            [&shown](const QString& title, const QString& text, bool) { shown << title << text; });
        RunOutcome refused;
        refused.kind = OutcomeKind::Refused;
        refused.tooltip = "Status(Server): badauth";
        notices.RunEnded(refused, "h.example.org", true, false);
        RunOutcome accepted;
        accepted.kind = OutcomeKind::Accepted;
        accepted.tooltip = "Status(Server): good 192.0.2.1";
        notices.RunEnded(accepted, "h.example.org", true, false);
        QVERIFY(QTest::qWaitFor([&shown] { return shown.size() == 4; }));
        QCOMPARE(shown, QStringList({"Update failed: h.example.org", "Status(Server): badauth",
                                     "Update working again: h.example.org",
                                     "Status(Server): good 192.0.2.1"}));
        // A reason of the client's own is translated, its IPv6 note kept.
        QCOMPARE(pelorus::ui::Localized("12:00:00 | Status(Server): DynDNS-Server ist Offline! | "
                                        "IPv6: 2001:db8::1"),
                 QStringLiteral("12:00:00 | Status(Server): The DynDNS server is offline! | "
                                "IPv6: 2001:db8::1"));
        QCOMPARE(pelorus::ui::Localized(
                     "Status(Client): Anbieter bittet zu warten bis 12:30 | IPv6: 2001:db8::1"),
                 QStringLiteral(
                     "Status(Client): The provider asks to wait until 12:30 | IPv6: 2001:db8::1"));
        // A provider's reply is nobody's text to translate.
        QCOMPARE(pelorus::ui::Localized("Status(Server): nohost"),
                 QStringLiteral("Status(Server): nohost"));
    }

    // A run of several host names: each name's outage has a notice of its own,
    // and the texts name each name with its state.
    void aListTellsOfEachName() {
        QStringList shown;
        pelorus::ui::Notices notices(
            [&shown](const QString& title, const QString& text, bool) { shown << title << text; });
        const auto host = [](const char* name, OutcomeKind kind, const char* state) {
            RunOutcome outcome;
            outcome.host = name;
            outcome.kind = kind;
            outcome.tooltip = state;
            return outcome;
        };
        RunOutcome first;
        first.kind = OutcomeKind::Refused;
        first.hosts = {host("a.example.org", OutcomeKind::Refused, "Status(Server): badauth"),
                       host("b.example.org", OutcomeKind::Accepted, "Status(Server): good")};
        notices.RunEnded(first, "a.example.org, b.example.org", true, false);
        QVERIFY(QTest::qWaitFor([&shown] { return shown.size() == 2; }));
        RunOutcome second;
        second.kind = OutcomeKind::ProviderOffline;
        second.hosts = {host("a.example.org", OutcomeKind::Accepted, "Status(Server): good"),
                        host("b.example.org", OutcomeKind::ProviderOffline,
                             "Status(Server): DynDNS-Server ist Offline!")};
        notices.RunEnded(second, "a.example.org, b.example.org", true, false);
        QVERIFY(QTest::qWaitFor([&shown] { return shown.size() == 6; }));
        QCOMPARE(shown, QStringList({"Update failed: a.example.org", "Status(Server): badauth",
                                     "Update working again: a.example.org", "Status(Server): good",
                                     "Update failed: b.example.org",
                                     "Status(Server): The DynDNS server is offline!"}));

        QCOMPARE(pelorus::ui::Localized("12:00:00 | 3 Hosts aktuell"),
                 QStringLiteral("12:00:00 | 3 hosts up to date"));
        QCOMPARE(pelorus::ui::Localized(
                     "12:00:00 | b.example.org | Status(Server): DynDNS-Server ist Offline!"),
                 QStringLiteral("12:00:00 | b.example.org | Status(Server): The DynDNS server is "
                                "offline!"));
        QCOMPARE(
            pelorus::ui::Localized("a.example.org | Status(Server): good\n"
                                   "b.example.org | Status(Client): Keine Internetverbindung!"),
            QStringLiteral("a.example.org | Status(Server): good\n"
                           "b.example.org | Status(Client): No internet connection!"));
    }

    // The proof at the name servers: its status, each server's answer and the
    // reason in English, names and addresses as they are; its notice too.
    void theProofsTextsAreEnglish() {
        const std::pair<const char*, const char*> cases[] = {
            {"12:00:00 | Status(DNS): bestätigt nach 7 s",
             "12:00:00 | Status(DNS): confirmed after 7 s"},
            {"Status(DNS): ausstehend", "Status(DNS): pending"},
            // Each server's answers as the proof writes them: per record type.
            {"12:00:00 | b.example.org | Status(DNS): nicht bestätigt; ns1.dyn.example "
             "(127.0.5.1): A 192.0.2.9, AAAA kein Eintrag; ns2.dyn.example (2001:db8::53): A "
             "keine Antwort, AAAA keine Antwort; ns3 (192.0.2.53): A Name unbekannt (NXDOMAIN), "
             "AAAA 2001:db8::1 | IPv6: 2001:db8::1",
             "12:00:00 | b.example.org | Status(DNS): not confirmed; ns1.dyn.example "
             "(127.0.5.1): A 192.0.2.9, AAAA no record; ns2.dyn.example (2001:db8::53): A no "
             "answer, AAAA no answer; ns3 (192.0.2.53): A name unknown (NXDOMAIN), AAAA "
             "2001:db8::1 | IPv6: 2001:db8::1"},
            {"Status(DNS): nicht prüfbar (Namensserver des Anbieters antworten je nach Region "
             "verschieden)",
             "Status(DNS): not checkable (the provider's name servers answer differently by "
             "region)"},
            {"Status(DNS): nicht prüfbar (Name ist ein Alias (CNAME x.example bei ns1 "
             "(127.0.5.1)))",
             "Status(DNS): not checkable (the name is an alias (CNAME x.example at ns1 "
             "(127.0.5.1)))"},
            {"a.example.org | Status(DNS): bestätigt nach 3 s\nb.example.org | Status(DNS): "
             "nicht prüfbar (der Resolver antwortet nicht)",
             "a.example.org | Status(DNS): confirmed after 3 s\nb.example.org | Status(DNS): "
             "not checkable (the resolver does not answer)"},
        };
        for (const auto& [german, english] : cases) {
            const QString shown = pelorus::ui::Localized(german);
            QCOMPARE(shown, QString::fromUtf8(english));
            ExpectEnglish(shown.split(u'\n'), "proof status");
        }

        QStringList shown;
        pelorus::ui::Notices notices(
            [&shown](const QString& title, const QString& text, bool) { shown << title << text; });
        pelorus::ProofReport failed{.host = "h.example.org",
                                    .state = pelorus::ProofState::NotConfirmed,
                                    .status =
                                        "Status(DNS): nicht bestätigt; ns1 (127.0.5.1): "
                                        "A keine Antwort",
                                    .ipv6Note = "",
                                    .logged = true,
                                    .showNotice = true};
        notices.ProofEnded(failed, true);
        QVERIFY(QTest::qWaitFor([&shown] { return shown.size() == 2; }));
        QCOMPARE(shown, QStringList({"Update not confirmed: h.example.org",
                                     "Status(DNS): not confirmed; ns1 (127.0.5.1): A no answer"}));
        // Once per proof, as its report says, and not with the notices off.
        // Without a bus the balloon is called at once, so none means none.
        failed.showNotice = false;
        notices.ProofEnded(failed, true);
        failed.showNotice = true;
        notices.ProofEnded(failed, false);
        QCOMPARE(shown.size(), 2);
    }
};

QTEST_MAIN(LanguageTest)
#include "test_language.moc"
