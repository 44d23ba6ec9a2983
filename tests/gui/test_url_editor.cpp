// The update-URL editor on Qt's offscreen platform: how it is built and laid
// out, the template, the SSL box, the provider and family lists and the reply
// words.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include "gui/window_test.h"
#include "support/gui_fixture.h"
#include "ui/url_editor_window.h"
#include "update/provider_presets.h"
#include "update/update_request.h"

using pelorus::AddressFamilies;
using pelorus::Config;
using pelorus::ProviderPreset;
using pelorus::ProviderPresets;
using pelorus::test::Activate;
using pelorus::test::Anchor;
using pelorus::test::Choose;
using pelorus::test::FamilyLabel;
using pelorus::test::Follows;
using pelorus::test::GuiUnderTest;
using pelorus::test::Items;
using pelorus::test::Placement;
using pelorus::test::Preset;
using pelorus::test::ReadAll;
using pelorus::test::WriteText;

class UrlEditorTest : public QObject, public pelorus::test::WindowFolder {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SetUpFolder()); }
    void init() { QVERIFY(EnterFolder()); }
    void cleanup() { LeaveFolder(); }

    void editorIsBuiltAsTheTablesSay() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QWidget* main = t.Main();
        QWidget* editor = t.Editor();
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->parentWidget(), main);
        QCOMPARE(editor->size(), QSize(655, 135));
        QCOMPARE(editor->minimumSize(), QSize(455, 135));
        QCOMPARE(editor->maximumSize(), QSize(800, 135));
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->font().pointSize(), 8);
        QCOMPARE(t.Find<QLineEdit>("nameField")->font().pointSize(), 9);
        QCOMPARE(t.Find<QCheckBox>("sslBox")->text(), QStringLiteral("SSL"));
        QCOMPARE(t.Find<QLabel>("variablesLabel")->text(),
                 QStringLiteral("Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6"));
        for (const char* name :
             {"variablesLabel", "providerLabel", "goodWordsLabel", "badWordsLabel"}) {
            const QLabel* label = t.Find<QLabel>(name);
            QVERIFY2(label->sizeHint().width() <= label->width(), name);
        }
        QCOMPARE(t.Find<QLabel>("providerLabel")->text(), QStringLiteral("Anbieter:"));
        QCOMPARE(t.Find<QLabel>("providerLabel")->buddy(), t.Find<QComboBox>("providerList"));
        QCOMPARE(t.Find<QLabel>("goodWordsLabel")->buddy(), t.Find<QLineEdit>("goodWordsField"));
        QCOMPARE(t.Find<QLabel>("badWordsLabel")->buddy(), t.Find<QLineEdit>("badWordsField"));
        // Every provider's name and family reads in full in its closed list.
        for (const char* name : {"providerList", "familyList"}) {
            auto* list = t.Find<QComboBox>(name);
            QStringList entries = Items(list);
            if (entries.isEmpty()) {
                for (const auto& entry : pelorus::ui::kFamilyLabels) entries << entry.label;
            }
            for (const QString& entry : entries) {
                QStyleOptionComboBox option;
                option.initFrom(list);
                const QSize text = list->fontMetrics().size(Qt::TextSingleLine, entry);
                const QSize needed =
                    list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, list);
                QVERIFY2(needed.width() <= list->width(), qPrintable(entry));
            }
        }
    }

    void editorLayoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("shown");  // the width the window takes
        QTest::newRow("narrowest") << 455 << 455;
        QTest::newRow("at creation") << 655 << 655;
        QTest::newRow("widest") << 800 << 800;
        QTest::newRow("below the bound") << 300 << 455;
    }
    // The template field and the reply words' field stretch with the width,
    // the SSL box keeps to the right edge, the rest stay; the rows lie one
    // under the other, inside the window, and nothing overlaps.
    void editorLayoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, shown);
        GuiUnderTest t(app_.path().toStdString() + "/");
        QWidget* editor = t.Editor();
        editor->show();        // a hidden window gets its resize events only when shown
        editor->resize(0, 0);  // the narrowest, where the margins are measured
        const auto narrow = Placement(editor);
        const int narrowWidth = editor->width();
        editor->resize(width, 65);
        QCOMPARE(editor->size(), QSize(shown, 135));
        QCOMPARE(editor->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 10);
        const auto now = Placement(editor);
        const int grown = editor->width() - narrowWidth;
        for (const auto& [name, placed] : now) {
            // The label's fixed box alone reaches past the narrowest window.
            QVERIFY2(name == "variablesLabel" || editor->rect().contains(placed), name.c_str());
            for (const auto& [otherName, other] : now) {
                QVERIFY2(otherName == name || !other.intersects(placed),
                         (name + " overlaps " + otherName).c_str());
            }
            const Anchor anchor = name == "updateUrlField" || name == "badWordsField"
                                      ? Anchor::Stretches
                                  : name == "sslBox" ? Anchor::Moves
                                                     : Anchor::Stays;
            QVERIFY2(Follows(narrow.at(name), placed, grown, anchor), name.c_str());
        }
        // The variables line, the template with its box, the provider row and
        // the reply words, each under the one before.
        const std::vector<std::vector<std::string>> rows = {
            {"variablesLabel"},
            {"updateUrlField", "sslBox"},
            {"providerLabel", "providerList", "familyList"},
            {"goodWordsLabel", "goodWordsField", "badWordsLabel", "badWordsField"}};
        for (std::size_t i = 1; i < rows.size(); ++i) {
            for (const std::string& above : rows[i - 1]) {
                for (const std::string& below : rows[i]) {
                    QVERIFY2(now.at(above).bottom() < now.at(below).top(),
                             (below + " under " + above).c_str());
                }
            }
        }
        // The reply words end where the SSL box does.
        QCOMPARE(now.at("badWordsField").right(), now.at("sslBox").right());
    }

    // A host name of no provider gives back the user's own template, the last
    // one loaded, typed or chosen from the list, with its box; a template the
    // host name filled in on the way is none of those.
    void aHostOfNoProviderGivesBackTheOwnTemplate() {
        const std::string own = "https://<U>:<P>@dyn.example.net/nic/update?hostname=<H>";
        const std::string duck = "https://www.duckdns.org/update?domains=<H>&token=<P>&ip=<I>";
        WriteText(app_.path() + "/own.cfg",
                  "NAME = own\nHOST = home.example.net\nUURL = " + own + "\n");
        WriteText(app_.path() + "/duck.cfg",
                  "NAME = duck\nHOST = home.duckdns.org\nUURL = " + duck + "\n");
        GuiUnderTest t(app_.path().toStdString() + "/");
        QLineEdit* host = t.Find<QLineEdit>("hostNameField");
        auto* box = t.Find<QCheckBox>("sslBox");
        const auto retype = [&](const char* text) {
            host->selectAll();
            QTest::keyClicks(host, text);
        };
        const auto shows = [&](const std::string& url, bool ssl) {
            return t.Session().config().updateUrl == url && t.Session().config().ssl == ssl &&
                   t.Find<QLineEdit>("updateUrlField")->text().toStdString() == url &&
                   box->isChecked() == ssl;
        };
        t.dialogs.files = {(app_.path() + "/own.cfg").toStdString()};
        t.Trigger("openConfigAction");
        QVERIFY(Activate(t.Main()));
        for (const char* provider : {"home.ddnss.de", "home.duckdns.org", "home.dyndnss.net"}) {
            retype(provider);
            QVERIFY2(t.Session().config().updateUrl != own, provider);
            retype("home.example.net");
            QVERIFY2(shows(own, true), provider);
        }

        // Another file's template replaces the one before, a preset's too.
        t.dialogs.files = {(app_.path() + "/duck.cfg").toStdString()};
        t.Trigger("openConfigAction");
        retype("home.example.net");
        QVERIFY(shows(duck, true));

        // Chosen from the list for a domain of one's own: editing the host keeps it.
        t.Editor()->show();
        QVERIFY(Choose(t.Find<QComboBox>("providerList"), "No-IP"));
        const std::string noIp = t.Session().config().updateUrl;
        QVERIFY(Activate(t.Main()));
        retype("my.example.org");
        QVERIFY(shows(noIp, true));

        // Typed: through a provider's host name and back.
        auto* field = t.Find<QLineEdit>("updateUrlField");
        field->selectAll();
        QTest::keyClicks(field, "http://typed.example/?h=<H>");
        retype("my.ddnss.de");
        retype("my.example.org");
        QVERIFY(shows("http://typed.example/?h=<H>", false));
    }

    // What the program writes into the form is no edit; what the user does is.
    void onlyTheUsersOwnChangesAreEditsOfTheConfiguration() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        auto* main = qobject_cast<pelorus::ui::MainWindow*>(t.Main());
        auto* editor = qobject_cast<pelorus::ui::UrlEditorWindow*>(t.Editor());
        QVERIFY(main != nullptr && editor != nullptr);
        QSignalSpy mainEdits(main, &pelorus::ui::MainWindow::configEdited);
        QSignalSpy editorEdits(editor, &pelorus::ui::UrlEditorWindow::configEdited);
        t.Session().ShowConfig(Config{.name = "x.ddnss.de",
                                      .host = "x.ddnss.de",
                                      .updateUrl = "x.ddnss.de",
                                      .user = "x.ddnss.de",
                                      .password = "x.ddnss.de",
                                      .ssl = true,
                                      .timer = true});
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
        QCOMPARE(t.Session().config(), (Config{.name = "x.ddnss.dea",
                                               .host = "x.ddnss.de",
                                               .updateUrl = "x.ddnss.dea",
                                               .user = "x.ddnss.de",
                                               .password = "x.ddnss.dea",
                                               .ssl = false,
                                               .timer = false}));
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

    // The box follows the scheme the user types or pastes, so that Ctrl+S
    // writes what will be sent and Ctrl+O loads it back unchanged.
    void theBoxFollowsTheTypedSchemeAndSavingKeepsIt() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Set(&Config::name, "typed");
        t.Editor()->show();
        QVERIFY(Activate(t.Editor()));
        auto* field = t.Find<QLineEdit>("updateUrlField");
        auto* box = t.Find<QCheckBox>("sslBox");
        const QString secure = "https://<U>:<P>@dyn.example.net/nic/update?hostname=<H>";
        QTest::keyClicks(field, secure);
        QVERIFY(box->isChecked());
        QCOMPARE(field->text(), secure);
        field->setCursorPosition(4);
        QTest::keyClick(field, Qt::Key_Delete);  // http://
        QVERIFY(!box->isChecked());
        QTest::keyClick(field, Qt::Key_S);
        QVERIFY(box->isChecked());
        const struct {
            QString pasted;
            bool checked;
        } pastes[] = {{"http://plain.example/<H>", false},
                      {"HTTPS://loud.example/<H>", true},
                      {"dyn.example.net/<H>", true},  // no scheme: the box stays
                      {secure, true}};
        for (const auto& paste : pastes) {
            QApplication::clipboard()->setText(paste.pasted);
            field->selectAll();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(field->text(), paste.pasted);
            QVERIFY2(box->isChecked() == paste.checked, qPrintable(paste.pasted));
        }
        QCOMPARE(t.Session().config().updateUrl, secure.toStdString());
        QVERIFY(t.Session().config().ssl);

        t.Trigger("saveConfigAction");
        const QString saved = ReadAll(app_.path() + "/typed.cfg");
        QVERIFY2(
            saved.contains("\r\nUURL = " + secure + "\r\n") && saved.contains("\r\nSSL = 1\r\n"),
            qPrintable(saved));
        t.Set(&Config::updateUrl, "");
        t.dialogs.files = {(app_.path() + "/typed.cfg").toStdString()};
        t.Trigger("openConfigAction");
        QCOMPARE(field->text(), secure);
        QVERIFY(box->isChecked());
    }

    // Choosing from the lists fills in the template and the box as the user's
    // own edit, for every provider and every family it offers.
    void choosingAProviderAndFamilyFillsTheTemplate() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        const std::string own = "http://own.example/?h=<H>&a=<I>&b=<I6>";
        t.Set(&Config::updateUrl, own);
        t.Editor()->show();
        auto* providers = t.Find<QComboBox>("providerList");
        auto* families = t.Find<QComboBox>("familyList");
        QVERIFY(providers != nullptr && families != nullptr);
        QCOMPARE(providers->itemText(0), QStringLiteral("Eigene Vorlage"));
        QCOMPARE(static_cast<std::size_t>(providers->count()), ProviderPresets().size() + 1);
        QCOMPARE(providers->currentIndex(), 0);
        QVERIFY(!families->isEnabled());
        QSignalSpy edits(qobject_cast<pelorus::ui::UrlEditorWindow*>(t.Editor()),
                         &pelorus::ui::UrlEditorWindow::configEdited);

        // The family the template publishes stays when the provider offers it.
        const ProviderPreset& duck = Preset("Duck DNS");
        QVERIFY(Choose(providers, "Duck DNS"));
        QCOMPARE(t.Session().config().updateUrl, std::string(duck.bothUrl));
        QVERIFY(t.Session().config().ssl);
        QCOMPARE(families->currentText(), QStringLiteral("IPv4 und IPv6"));
        QVERIFY(edits.count() > 0);

        for (const ProviderPreset& preset : ProviderPresets()) {
            const QString name = QString::fromUtf8(preset.name.data(), preset.name.size());
            QVERIFY(Choose(providers, name));
            QStringList offered;
            for (AddressFamilies f : FamiliesOf(preset)) offered << FamilyLabel(f);
            QCOMPARE(Items(families), offered);
            QVERIFY(families->isEnabled());
            for (AddressFamilies f : FamiliesOf(preset)) {
                QVERIFY(Choose(families, FamilyLabel(f)));
                Config expected = t.Session().config();
                ApplyPreset(expected, preset, f);
                const QByteArray what = (name + " " + FamilyLabel(f)).toUtf8();
                QVERIFY2(t.Session().config() == expected, what);
                QVERIFY2(t.Find<QLineEdit>("updateUrlField")->text() ==
                             QString::fromStdString(expected.updateUrl),
                         what);
                QVERIFY2(t.Find<QCheckBox>("sslBox")->isChecked(), what);
                QVERIFY2(providers->currentText() == name, what);
            }
        }

        // "Own template" brings back the user's template and SSL setting.
        QVERIFY(Choose(providers, "Eigene Vorlage"));
        QCOMPARE(t.Session().config().updateUrl, own);
        QVERIFY(!t.Session().config().ssl);
        QVERIFY(!families->isEnabled());
        QCOMPARE(families->count(), 0);
    }

    // An own template's reply words are the configuration's GOOD and BAD
    // words; a preset's own words decide its replies, so the fields rest while
    // one is chosen, and keep what they hold.
    void theReplyWordsFieldsEditAnOwnTemplatesWords() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        const Config config{.updateUrl = "https://dyn.example.net/update?h=<H>",
                            .goodWords = "Updated",
                            .badWords = "Error"};
        t.Session().ShowConfig(config);
        auto* good = t.Find<QLineEdit>("goodWordsField");
        auto* bad = t.Find<QLineEdit>("badWordsField");
        QCOMPARE(good->text(), QStringLiteral("Updated"));
        QCOMPARE(bad->text(), QStringLiteral("Error"));
        t.Editor()->show();
        QVERIFY(Activate(t.Editor()));
        QVERIFY(good->isEnabled() && bad->isEnabled());
        QTest::keyClicks(good, ", good");
        QTest::keyClicks(bad, ", nohost");
        QCOMPARE(t.Session().config().goodWords, std::string("Updated, good"));
        QCOMPARE(t.Session().config().badWords, std::string("Error, nohost"));

        auto* providers = t.Find<QComboBox>("providerList");
        QVERIFY(Choose(providers, "Duck DNS"));
        QVERIFY(!good->isEnabled() && !bad->isEnabled());
        QCOMPARE(t.Session().config().goodWords, std::string("Updated, good"));
        QVERIFY(Choose(providers, "Eigene Vorlage"));
        QVERIFY(good->isEnabled() && bad->isEnabled());
        QCOMPARE(t.Session().config().updateUrl, config.updateUrl);
        QCOMPARE(t.Session().config().badWords, std::string("Error, nohost"));
    }

    // A dns:// template has neither host nor key in it: the label and the
    // field's tip say what to fill in and what USER and PASS are.
    void theDnsRowSaysWhatItsFieldsAre() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Editor()->show();
        auto* providers = t.Find<QComboBox>("providerList");
        auto* label = t.Find<QLabel>("variablesLabel");
        auto* field = t.Find<QLineEdit>("updateUrlField");
        QVERIFY(Choose(providers, "DNS-Server (RFC 2136)"));
        QCOMPARE(t.Session().config().updateUrl,
                 std::string("dns://SERVER/ZONE?a=<I>&ttl=60&alg=hmac-sha256"));
        QCOMPARE(label->text(),
                 QStringLiteral("SERVER, ZONE eintragen; USER: TSIG-Schlüssel, PASS: Geheimnis"));
        QVERIFY(label->sizeHint().width() <= label->width());
        QVERIFY2(field->toolTip().contains("USER ist der Name des TSIG-Schlüssels, PASS sein "
                                           "Geheimnis (Base64)"),
                 qPrintable(field->toolTip()));
        // Typed in by hand, the same.
        t.Set(&Config::updateUrl, "");
        QTest::keyClicks(field, "dns://ns1.example.org/example.org?a=<I>");
        QCOMPARE(providers->currentText(), QStringLiteral("DNS-Server (RFC 2136)"));
        QVERIFY(label->text().startsWith("SERVER, ZONE"));
        QVERIFY(Choose(providers, "Duck DNS"));
        QCOMPARE(label->text(),
                 QStringLiteral("Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6"));
        QVERIFY(field->toolTip().isEmpty());
    }

    void showingAConfigurationSelectsItsProviderWithoutAnEdit() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        auto* providers = t.Find<QComboBox>("providerList");
        auto* families = t.Find<QComboBox>("familyList");
        QVERIFY(providers != nullptr && families != nullptr);
        QSignalSpy edits(qobject_cast<pelorus::ui::UrlEditorWindow*>(t.Editor()),
                         &pelorus::ui::UrlEditorWindow::configEdited);
        struct Case {
            std::string url;
            bool ssl;
            QString provider;
            QString family;  // "" for an empty, disabled list
        };
        std::vector<Case> cases = {
            {"HTTP://me:<P>@WWW.DuckDNS.org/update?domains=<H>&ip=<I>", false, "Duck DNS", "IPv4"},
            {"https://www.duckdns.org.example.net/update?ip=<I>", true, "Eigene Vorlage", ""},
            {"https://duckdns.org/update?ip=<I>", true, "Eigene Vorlage", ""},
            {pelorus::DefaultUpdateTemplate, false, "Eigene Vorlage", ""},
            {"", false, "Eigene Vorlage", ""},
        };
        // Every template the lists fill in is shown as what it was chosen as.
        for (const ProviderPreset& preset : ProviderPresets()) {
            for (AddressFamilies f : FamiliesOf(preset)) {
                Config config;
                ApplyPreset(config, preset, f);
                cases.push_back({config.updateUrl, true,
                                 QString::fromUtf8(preset.name.data(), preset.name.size()),
                                 FamilyLabel(f)});
            }
        }
        for (const Case& c : cases) {
            const Config config{.updateUrl = c.url, .ssl = c.ssl};
            t.Session().ShowConfig(config);
            const QByteArray what = QByteArray::fromStdString(c.url);
            QVERIFY2(providers->currentText() == c.provider, what);
            QVERIFY2(families->currentText() == c.family, what);
            QVERIFY2(families->isEnabled() == !c.family.isEmpty(), what);
            QVERIFY2(t.Session().config() == config, what);
        }
        QCOMPARE(edits.count(), 0);
    }

    // Esc in an open list closes the list; only a second one hides the editor.
    void escapeClosesAnOpenListFirst() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Editor()->show();
        QVERIFY(Activate(t.Editor()));
        for (const char* name : {"providerList", "familyList"}) {
            auto* list = t.Find<QComboBox>(name);
            list->setEnabled(true);  // the family list is off while no provider is chosen
            list->addItem(QStringLiteral("x"));
            list->showPopup();
            QWidget* popup = list->view()->window();
            QVERIFY2(QTest::qWaitForWindowExposed(popup), name);
            QTest::keyClick(list->view(), Qt::Key_Escape);
            QVERIFY2(QTest::qWaitFor([popup] { return !popup->isVisible(); }), name);
            QVERIFY2(t.Editor()->isVisible(), name);
        }
        QVERIFY(Activate(t.Editor()));
        QTest::keyClick(t.Find<QComboBox>("providerList"), Qt::Key_Escape);
        QVERIFY(!t.Editor()->isVisible());
    }

    void typingAwayFromAProvidersHostShowsOwnTemplate() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        const std::string duck(Preset("Duck DNS").bothUrl);
        Config config = t.Session().config();
        ApplyPreset(config, Preset("Duck DNS"), AddressFamilies::Ipv4AndIpv6);
        t.Session().ShowConfig(config);
        t.Editor()->show();
        auto* field = t.Find<QLineEdit>("updateUrlField");
        auto* providers = t.Find<QComboBox>("providerList");
        auto* families = t.Find<QComboBox>("familyList");
        QVERIFY(providers != nullptr && families != nullptr);

        field->setCursorPosition(static_cast<int>(duck.find("/update")));
        QTest::keyClick(field, Qt::Key_X);  // www.duckdns.orgx
        QCOMPARE(providers->currentText(), QStringLiteral("Eigene Vorlage"));
        QVERIFY(!families->isEnabled());
        QCOMPARE(t.Session().config().updateUrl, field->text().toStdString());
        QVERIFY(t.Session().config().updateUrl.find("duckdns.orgx/") != std::string::npos);

        QTest::keyClick(field, Qt::Key_Backspace);  // back on the provider's host
        QCOMPARE(providers->currentText(), QStringLiteral("Duck DNS"));
        QCOMPARE(families->currentText(), QStringLiteral("IPv4 und IPv6"));
        // Taking the IPv6 placeholder out makes it an IPv4 template.
        field->setCursorPosition(static_cast<int>(field->text().size()));
        for (int i = 0; i < 4; ++i) QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(families->currentText(), QStringLiteral("IPv4"));
        QCOMPARE(t.Session().config().updateUrl, field->text().toStdString());
    }
};

QTEST_MAIN(UrlEditorTest)
#include "test_url_editor.moc"
