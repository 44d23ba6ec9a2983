// GUI update runs against the local network harness (tests/e2e/netlab): the
// user fills the form and presses Ctrl+R or Ctrl+F; the status bar, the tray
// and the day's log tell what happened.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/text.h"
#include "support/gui_fixture.h"
#include "update/ip_detection.h"

using pelorus::TrayPicture;
using pelorus::test::Activate;
using pelorus::test::GuiUnderTest;
using pelorus::ui::ControlId;

namespace {

const char* const kOnline = "198.51.100.23";

// Replaces the harness's answers: HOST -> body, or HOST -> nullptr for a server
// that hangs up without an answer.
void SetRoutes(const std::vector<std::pair<QString, const char*>>& routes) {
    QString json = QStringLiteral("{");
    for (const auto& [host, body] : routes) {
        if (json.size() > 1) json += ',';
        const QString answer = body == nullptr
                                   ? QStringLiteral("{\"close\": true}")
                                   : QStringLiteral("{\"status\": 200, \"body_b64\": \"%1\"}")
                                         .arg(QString::fromLatin1(QByteArray(body).toBase64()));
        json += QStringLiteral("\"%1\": {\"any\": %2}").arg(host, answer);
    }
    json += '}';
    QSaveFile file(qEnvironmentVariable("NETLAB_DIR") + "/routes.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json.toUtf8());
    QVERIFY(file.commit());  // a new file: the server rereads it
}

}  // namespace

class GuiUpdateTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir app_;

    QStringList LogRecords(const QString& name = QStringLiteral("home")) const {
        QFile log(app_.path() + "/Logs/" + name + "_" +
                  QString::fromStdString(pelorus::DateStamp()) + ".txt");
        if (!log.open(QIODevice::ReadOnly)) return {};
        QStringList records = QString::fromUtf8(log.readAll()).split("\r\n");
        records.removeLast();  // after the last CR LF
        // The runs' records: the proof after an update writes its own when it
        // ends, which may be after the next run's.
        records.removeIf(
            [](const QString& r) { return r.contains(QLatin1String("Status(DNS): ")); });
        return records;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("NETLAB_DIR")) QSKIP("runs inside tests/e2e/netlab/run.sh");
        QDir(app_.path()).mkpath("Logs");
        QDir(app_.path()).mkpath("IP");
    }

    void aRunFromTheFormIsShownInStatusBarTrayAndLog() {
        SetRoutes({{"ip4.dnshome.de", kOnline}, {"www.ddnss.de", "good 198.51.100.23\r\n"}});
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.options.ipServices = pelorus::IpServiceList();
        QVERIFY(Activate(t.Main()));
        QTest::keyClicks(t.Find<QLineEdit>("nameField"), "home");
        QTest::keyClicks(t.Find<QLineEdit>("hostNameField"), "home.ddnss.de");
        QTest::keyClicks(t.Find<QLineEdit>("userNameField"), "user");
        QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "s3cret-Pw");

        QTest::keyClick(t.Main(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY2(
            QRegularExpression(R"(^  \d\d:\d\d:\d\d \| Status\(Server\): good 198\.51\.100\.23$)")
                .match(QString::fromStdString(t.Status()))
                .hasMatch(),
            t.Status().c_str());
        QCOMPARE(t.Session().trayTooltip(),
                 std::string("Pelorus/18.5 > home.ddnss.de\nStatus(Server): good 198.51.100.23"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);
        const QString head = "Modus: GUI   | cfg: home            | Host: home.ddnss.de        | ";
        QStringList records = LogRecords();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].mid(22),
                 head +
                     "Letzte-IP: Force-Update!   | Online-IP: 198.51.100.23   | "
                     "Status(Server): good 198.51.100.23");

        // The provider hangs up: an error picture, the line in the status bar,
        // the record in the log, and the program goes on.
        SetRoutes({{"ip4.dnshome.de", kOnline}, {"www.ddnss.de", nullptr}});
        QTest::keyClick(t.Main(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        const QString offline = head +
                                "Letzte-IP: Force-Update!   | Online-IP: 198.51.100.23   | "
                                "Status(Server): DynDNS-Server ist Offline!";
        QCOMPARE(QString::fromStdString(t.Status()), "  " + offline);
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        records = LogRecords();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1].mid(22), offline);
        QVERIFY(t.Main()->isVisible());

        // Without a password the run is refused before any request.
        t.Set(&pelorus::Config::password, "");
        QTest::keyClick(t.Main(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QCOMPARE(t.Status(), std::string("  Kein Passwort (PASS) eingetragen!"));
        QCOMPARE(LogRecords().size(), 2);
    }

    // A list of host names: the status bar tells of them all, the tray
    // tooltip of each, the log has a record for each.
    void aListOfNamesIsShownNameByName() {
        SetRoutes({{"ip4.dnshome.de", kOnline}, {"www.ddnss.de", "good 198.51.100.23\r\n"}});
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.options.ipServices = pelorus::IpServiceList();
        QVERIFY(Activate(t.Main()));
        QTest::keyClicks(t.Find<QLineEdit>("nameField"), "list");
        QTest::keyClicks(t.Find<QLineEdit>("hostNameField"), "a.ddnss.de, b.ddnss.de");
        QTest::keyClicks(t.Find<QLineEdit>("userNameField"), "user");
        QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "s3cret-Pw");

        QTest::keyClick(t.Main(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY2(QRegularExpression(R"(^  \d\d:\d\d:\d\d \| 2 Hosts aktuell$)")
                     .match(QString::fromStdString(t.Status()))
                     .hasMatch(),
                 t.Status().c_str());
        QCOMPARE(t.Session().trayTooltip(),
                 std::string("Pelorus/18.5 > a.ddnss.de, b.ddnss.de\n"
                             "a.ddnss.de | Status(Server): good 198.51.100.23\n"
                             "b.ddnss.de | Status(Server): good 198.51.100.23"));
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);
        const QStringList records = LogRecords("list");
        QCOMPARE(records.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(records[i].mid(22),
                     QString("Modus: GUI   | cfg: list            | Host: %1.ddnss.de           | "
                             "Letzte-IP: Force-Update!   | Online-IP: 198.51.100.23   | "
                             "Status(Server): good 198.51.100.23")
                         .arg(i == 0 ? "a" : "b"));
        }

        // One name refused: the error picture, and the status bar names it.
        SetRoutes({{"ip4.dnshome.de", kOnline}, {"www.ddnss.de", "badauth"}});
        QTest::keyClick(t.Main(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY2(
            QRegularExpression(R"(^  \d\d:\d\d:\d\d \| a\.ddnss\.de \| Status\(Server\): badauth$)")
                .match(QString::fromStdString(t.Status()))
                .hasMatch(),
            t.Status().c_str());
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        QCOMPARE(LogRecords("list").size(), 4);
    }

    // A failed run's reason sits at the end of a line far wider than the
    // window: the field shows that end, its tooltip the whole line, and the
    // tray tooltip the host and the reason.
    void aFailedRunShowsItsReasonInTheStatusFieldAndTheTray() {
        const struct {
            const char* what;
            const char* service;   // the IP-echo service's body, nullptr: hangs up
            const char* provider;  // likewise for the provider
            const char* urlTemplate;
            const char* reason;
        } cases[] = {
            {"provider offline", kOnline, nullptr, "http://www.ddnss.de/upd.php?u=<U>&p=<P>",
             "Status(Server): DynDNS-Server ist Offline!"},
            {"no address", nullptr, "good", "http://www.ddnss.de/upd.php?u=<U>&p=<P>",
             "Status(Client): Keine Internetverbindung!"},
            {"no update URL", kOnline, "good", "",
             "Status(Client): Keine Update-URL (UURL) eingetragen!"},
        };
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.options.ipServices = {"http://ip4.dnshome.de"};
        QVERIFY(Activate(t.Main()));
        t.Main()->resize(500, t.Main()->height());  // as wide as it goes
        QTest::keyClicks(t.Find<QLineEdit>("nameField"), "fail");
        QTest::keyClicks(t.Find<QLineEdit>("hostNameField"), "home.ddnss.de");
        QTest::keyClicks(t.Find<QLineEdit>("userNameField"), "user");
        QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "pw");
        for (const auto& c : cases) {
            SetRoutes({{"ip4.dnshome.de", c.service}, {"www.ddnss.de", c.provider}});
            t.Set(&pelorus::Config::updateUrl, c.urlTemplate);
            QTest::keyClick(t.Main(), Qt::Key_F, Qt::ControlModifier);
            QVERIFY(t.WaitForRuns());
            const QString reason = QString::fromUtf8(c.reason);
            pelorus::ui::StatusLabel* field = t.Find<pelorus::ui::StatusLabel>("statusField");
            const QString line = field->text().trimmed();
            QVERIFY2(line.startsWith("Modus: GUI   | cfg: fail ") && line.endsWith(reason),
                     qPrintable(QString(c.what) + ": " + line));
            QCOMPARE(field->toolTip(), line);
            const QString shown = field->ShownText();
            QVERIFY2(shown.endsWith(reason) && shown.size() < line.size(),
                     qPrintable(QString(c.what) + ": " + shown));
            QVERIFY(field->width() <= 500);
            QCOMPARE(t.Session().trayTooltip(),
                     "Pelorus/18.5 > home.ddnss.de\n" + reason.toStdString());
            QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);
        }
    }

    // A host name under a preset's domain picks its template: the request is
    // the one the provider documents, and its own words decide the picture
    // (Duck DNS answers "OK" or "KO", where "good" would be refused).
    void aPresetsHostNamePicksItsTemplateAndItsWordsDecideThePicture() {
        const struct {
            const char* host;
            const char* user;  // "" for a template without <U>
            const char* preset;
            const char* updateHost;
            const char* request;  // path and query
            const char* accepted;
            const char* refused;  // nullptr: not tried (deSEC takes one request a minute)
        } cases[] = {
            {"home.duckdns.org", "", "Duck DNS", "www.duckdns.org",
             "/update?domains=home.duckdns.org&token=t0ken&ip=198.51.100.23", "OK", "KO"},
            {"home.dedyn.io", "", "deSEC", "update.dedyn.io",
             "/?hostname=home.dedyn.io&myipv4=198.51.100.23&myipv6=preserve", "good", nullptr},
            {"home.dynv6.net", "", "dynv6", "dynv6.com",
             "/api/update?zone=home.dynv6.net&token=t0ken&ipv4=198.51.100.23", "addresses updated",
             nullptr},
            {"home.spdns.de", "home.spdns.de", "spDYN", "update.spdyn.de",
             "/nic/update?hostname=home.spdns.de&myip=198.51.100.23", "good 198.51.100.23",
             "!yours"},
        };
        const QString requestLog = qEnvironmentVariable("NETLAB_DIR") + "/requests.jsonl";
        for (const auto& c : cases) {
            GuiUnderTest t(app_.path().toStdString() + "/");
            t.options.ipServices = pelorus::IpServiceList();
            QVERIFY(Activate(t.Main()));
            QTest::keyClicks(t.Find<QLineEdit>("nameField"), "preset");
            QTest::keyClicks(t.Find<QLineEdit>("hostNameField"), c.host);
            QTest::keyClicks(t.Find<QLineEdit>("userNameField"), c.user);
            QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "t0ken");
            QCOMPARE(t.Status(), "  Anbieter-URL gefunden:  " + std::string(c.preset));
            QVERIFY(t.Session().config().ssl);

            for (const char* reply : {c.accepted, c.refused}) {
                if (reply == nullptr) continue;
                SetRoutes({{"ip4.dnshome.de", kOnline}, {c.updateHost, reply}});
                QVERIFY(QFile(requestLog).resize(0));
                QTest::keyClick(t.Main(), Qt::Key_F, Qt::ControlModifier);
                QVERIFY(t.WaitForRuns());
                QVERIFY2(t.Status().ends_with(std::string("Status(Server): ") + reply),
                         t.Status().c_str());
                QCOMPARE(t.Session().trayPicture(),
                         reply == c.accepted ? TrayPicture::Normal : TrayPicture::Error);
                QStringList paths;
                QFile log(requestLog);
                QVERIFY(log.open(QIODevice::ReadOnly));
                for (const QByteArray& line : log.readAll().split('\n')) {
                    const QJsonObject event = QJsonDocument::fromJson(line).object();
                    if (event["event"] == "request" && event["host"] == c.updateHost) {
                        paths << event["path"].toString();
                    }
                }
                QCOMPARE(paths, QStringList{c.request});
            }
        }
    }

    // One hand-written file, the two modes: both send it over the scheme its
    // template has, whatever its SSL line says, and a checked box's https in
    // both. The GUI used to turn https into http on loading, with the basic
    // authentication of the user part in the clear.
    void theGuiAndBatchModeSendAFileTheSameWay() {
        const QString exe = app_.path() + "/pelorus";  // a portable copy: appDir is app_
        QFile::remove(exe);
        QVERIFY(QFile::copy(QStringLiteral(PELORUS_BINARY), exe));
        const char* const secure = "https://<U>:<P>@localhost/nic/update?hostname=<H>";
        const char* const plain = "http://localhost/nic/update?hostname=<H>&u=<U>&p=<P>";
        const struct {
            const char* urlTemplate;
            const char* sslLine;
            const char* scheme;
        } cases[] = {
            {secure, "", "https"},
            {secure, "SSL = 0\n", "https"},
            {plain, "SSL = 1\n", "https"},
            {plain, "SSL = 0\n", "http"},
        };
        const QString requestLog = qEnvironmentVariable("NETLAB_DIR") + "/requests.jsonl";
        const auto schemes = [&] {
            QStringList seen;
            QFile log(requestLog);
            if (!log.open(QIODevice::ReadOnly)) return seen;
            for (const QByteArray& line : log.readAll().split('\n')) {
                const QJsonObject event = QJsonDocument::fromJson(line).object();
                if (event["event"] == "request" && event["host"] == "localhost") {
                    seen << event["scheme"].toString();
                }
            }
            return seen;
        };
        SetRoutes({{"ip4.dnshome.de", kOnline}, {"localhost", "good"}});
        for (const auto& c : cases) {
            const QString what = QString(c.urlTemplate) + " " + c.sslLine;
            const QString path = app_.path() + "/same.cfg";
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QStringLiteral("NAME = same\nHOST = same.example.net\nUURL = %1\n"
                                      "USER = u\nPASS = pw\n%2")
                           .arg(c.urlTemplate, c.sslLine)
                           .toUtf8());
            file.close();

            QVERIFY(QFile(requestLog).resize(0));
            {
                GuiUnderTest t(app_.path().toStdString() + "/");
                t.options.ipServices = pelorus::IpServiceList();
                t.gui.LoadAndShow(path.toStdString());
                t.Trigger("forceUpdateAction");
                QVERIFY2(t.Status().ends_with("Status(Server): good"), qPrintable(what));
            }
            QCOMPARE(schemes(), QStringList{c.scheme});

            QVERIFY(QFile(requestLog).resize(0));
            QProcess batch;
            batch.setWorkingDirectory(app_.path());
            batch.start(exe, {"-b", "-f", "-c", "same"});
            QVERIFY(batch.waitForFinished(60000));
            QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
            QVERIFY2(schemes() == QStringList{c.scheme}, qPrintable(what));
        }
    }

    void theVersionCheckComparesThePublishedStamp() {
        // The opener is a stand-in that writes down what it was given.
        const QString opened = app_.path() + "/opened";
        QDir().mkpath(app_.path() + "/bin");
        QFile opener(app_.path() + "/bin/xdg-open");
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // Written aside and renamed: the test sees the whole line or nothing.
        opener.write(("#!/bin/sh\necho \"$1\" > '" + opened + ".tmp' && mv '" + opened + ".tmp' '" +
                      opened + "'\n")
                         .toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", (app_.path() + "/bin:" + qEnvironmentVariable("PATH")).toLocal8Bit());

        const QString current = "  Pelorus 18.5 (Build: 2600) ist aktuell";
        const QString question = "  Neue Version ist Online, Downloadseite öffnen?";
        const QString unreachable = "  Updateserver ist nicht erreichbar    :-(";
        // An answer that is no build stamp says nothing about this build either way.
        const QString unreadable = "  Updateserver liefert keine gültige Version    :-(";
        const struct {
            const char* what;
            const char* body;  // nullptr: the server hangs up
            int httpStatus;
            const char* location;  // a redirect to the same stamp there
            QString status;
            pelorus::MessageAnswer answer;
            bool opens;
        } cases[] = {
            {"the same stamp", "201805260000", 200, nullptr, current, pelorus::MessageAnswer::Ok,
             false},
            {"a later day, yes", "201805270000", 200, nullptr, question,
             pelorus::MessageAnswer::Yes, true},
            {"a later day, no", "201805270000", 200, nullptr, question, pelorus::MessageAnswer::No,
             false},
            {"with a line break", "201805270000\r\n", 200, nullptr, question,
             pelorus::MessageAnswer::No, false},
            {"with blanks", "  201805270000  ", 200, nullptr, question, pelorus::MessageAnswer::No,
             false},
            {"one digit more", "2018052600001", 200, nullptr, question, pelorus::MessageAnswer::No,
             false},
            {"a shorter beginning", "20180526", 200, nullptr, unreadable,
             pelorus::MessageAnswer::Ok, false},
            {"a comma", "2018,06", 200, nullptr, unreadable, pelorus::MessageAnswer::Ok, false},
            {"a zero", "0", 200, nullptr, unreadable, pelorus::MessageAnswer::Ok, false},
            // Sorted after the stamp and "numeric", it was a new version.
            {"an address", "203.0.113.7", 200, nullptr, unreadable, pelorus::MessageAnswer::Ok,
             false},
            {"only letters", "neu", 200, nullptr, unreadable, pelorus::MessageAnswer::Ok, false},
            {"only a line break", "\n", 200, nullptr, unreadable, pelorus::MessageAnswer::Ok,
             false},
            {"a captive portal's page", "<html><title>Anmelden</title></html>", 200, nullptr,
             unreadable, pelorus::MessageAnswer::Ok, false},
            {"a 404 page", "Not Found", 404, nullptr, unreadable, pelorus::MessageAnswer::Ok,
             false},
            {"a stamp under an error status", "201805270000", 500, nullptr, unreadable,
             pelorus::MessageAnswer::Ok, false},
            {"a redirect", "201805260000", 200, "/v2/pelorus.version", current,
             pelorus::MessageAnswer::Ok, false},
            {"a redirect to plain http", "201805270000", 200,
             "http://pelorus.example.org/v2/pelorus.version", unreachable,
             pelorus::MessageAnswer::Ok, false},
            {"no answer", nullptr, 200, nullptr, unreachable, pelorus::MessageAnswer::Ok, false},
        };
        GuiUnderTest t(app_.path().toStdString() + "/");
        for (const auto& c : cases) {
            const auto answer = [&c] {
                return c.body == nullptr
                           ? QStringLiteral("{\"close\": true}")
                           : QStringLiteral("{\"status\": %1, \"body_b64\": \"%2\"}")
                                 .arg(c.httpStatus)
                                 .arg(QString::fromLatin1(QByteArray(c.body).toBase64()));
            };
            QString paths = "\"/progs-au/pelorus_win.version\": " + answer();
            if (c.location != nullptr) {
                paths = QStringLiteral(
                            "\"/progs-au/pelorus_win.version\": {\"status\": 302, \"headers\": "
                            "[[\"Location\", \"%1\"]]}, \"/v2/pelorus.version\": %2")
                            .arg(QString::fromLatin1(c.location), answer());
            }
            QSaveFile routes(qEnvironmentVariable("NETLAB_DIR") + "/routes.json");
            QVERIFY(routes.open(QIODevice::WriteOnly));
            routes.write(("{\"pelorus.example.org\": {\"paths\": {" + paths + "}}}").toUtf8());
            QVERIFY(routes.commit());
            QFile::remove(opened);
            QFile::remove(qEnvironmentVariable("NETLAB_DIR") + "/requests.jsonl");
            t.dialogs.shown.clear();
            t.dialogs.answers = {c.answer};
            t.Trigger("informationAction");
            QTest::mouseClick(t.InfoControl("updateLink"), Qt::LeftButton);
            // The check answers from a thread of its own; its message comes last.
            QTRY_VERIFY2_WITH_TIMEOUT(!t.dialogs.shown.empty(), c.what, 90000);
            QVERIFY2(QString::fromStdString(t.Status()) == c.status, c.what);
            QVERIFY2(t.dialogs.shown.size() == 1, c.what);
            const auto& shown = t.dialogs.shown[0];
            QCOMPARE(QString::fromStdString(shown.text),
                     c.status.mid(2).replace("Pelorus 18.5 (Build: 2600) ist aktuell",
                                             "Version 18.5 (Build: 2600) ist aktuell"));
            const bool asked = c.status == question;
            QCOMPARE(shown.buttons,
                     asked ? pelorus::MessageButtons::YesNo : pelorus::MessageButtons::Ok);
            QCOMPARE(shown.icon,
                     asked ? pelorus::MessageIcon::None : pelorus::MessageIcon::Information);
            if (c.opens) {
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), 90000);
                QFile file(opened);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), QByteArray("http://pelorus.example.org/pelorus/\n"));
            } else {
                QTest::qWait(50);
                QVERIFY2(!QFile::exists(opened), c.what);
            }
            if (c.body != nullptr) {
                // The browser's agent, not the program's, as the page was made for.
                QFile log(qEnvironmentVariable("NETLAB_DIR") + "/requests.jsonl");
                QVERIFY(log.open(QIODevice::ReadOnly));
                const QByteArray events = log.readAll();
                QVERIFY2(events.contains("\"User-Agent\", \"Mozilla/5.0 Gecko/41.0 Firefox/41.0\""),
                         events.constData());
                QVERIFY(events.contains("GET /progs-au/pelorus_win.version HTTP/1.1"));
                // Over https alone: on http anyone on the way answers for the site.
                QVERIFY2(events.contains("\"scheme\": \"https\""), events.constData());
                QVERIFY2(!events.contains("\"scheme\": \"http\""), events.constData());
            }
        }
    }

    // A machine with a static global IPv6 address on an interface of its own
    // that carries the default route; the template publishes both addresses.
    void anIpv6RunNamesTheAddressInStatusBarTrayAndLog() {
        const char* const address = "2a01:4f8:10:30::5";
        const auto ip = [](const QStringList& args) {
            QProcess process;
            process.start(QStringLiteral("ip"), args);
            return process.waitForFinished() && process.exitCode() == 0;
        };
        QVERIFY(ip({"link", "add", "v6a", "type", "veth", "peer", "name", "v6b"}));
        QVERIFY(ip({"link", "set", "v6a", "up"}));
        QVERIFY(ip({"link", "set", "v6b", "up"}));
        QVERIFY(ip({"-6", "addr", "add", QString(address) + "/64", "dev", "v6b", "nodad"}));
        QVERIFY(ip({"-6", "route", "add", "default", "dev", "v6b"}));

        SetRoutes({{"ip4.dnshome.de", kOnline}, {"localhost", "good"}});
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.options.ipServices = pelorus::IpServiceList();
        QVERIFY(Activate(t.Main()));
        QTest::keyClicks(t.Find<QLineEdit>("nameField"), "v6");
        QTest::keyClicks(t.Find<QLineEdit>("hostNameField"), "v6.dyn.netlab.test");
        QTest::keyClicks(t.Find<QLineEdit>("userNameField"), "user");
        QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "pw");
        t.Set(&pelorus::Config::updateUrl,
              "http://localhost/update?hostname=<H>&myip=<I>&myipv6=<I6>");
        const std::string tooltipHead = "Pelorus/18.5 > v6.dyn.netlab.test\n";
        const QString recordHead =
            "Modus: GUI   | cfg: v6              | Host: v6.dyn.netlab.test   | ";

        QTest::keyClick(t.Main(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY2(QRegularExpression(R"(^  \d\d:\d\d:\d\d \| Status\(Server\): good \| IPv6: )" +
                                    QRegularExpression::escape(address) + "$")
                     .match(QString::fromStdString(t.Status()))
                     .hasMatch(),
                 t.Status().c_str());
        QCOMPARE(t.Session().trayTooltip(),
                 tooltipHead + "Status(Server): good | IPv6: " + address);
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Normal);

        QTest::keyClick(t.Main(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QCOMPARE(t.Session().trayTooltip(),
                 tooltipHead + "Status(Client): nochg 198.51.100.23 | IPv6: " + address);

        // The address gone: the run fails and says why.
        QVERIFY(ip({"-6", "addr", "del", QString(address) + "/64", "dev", "v6b"}));
        QTest::keyClick(t.Main(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        const QString failed = recordHead +
                               "Letzte-IP:                 | Online-IP: 198.51.100.23 "
                               "  | Status(Client): Keine IPv6-Adresse gefunden!";
        QCOMPARE(QString::fromStdString(t.Status()), "  " + failed);
        QCOMPARE(t.Session().trayPicture(), TrayPicture::Error);

        const QStringList records = LogRecords(QStringLiteral("v6"));
        QCOMPARE(records.size(), 2);  // the unchanged run is not logged at level 1
        QCOMPARE(records[0].mid(22),
                 recordHead +
                     "Letzte-IP: Force-Update!   | Online-IP: 198.51.100.23   | "
                     "Status(Server): good | IPv6: " +
                     address);
        QCOMPARE(records[1].mid(22), failed);
        QVERIFY(ip({"link", "del", "v6a"}));
    }
};

QTEST_MAIN(GuiUpdateTest)
#include "test_gui_update.moc"
