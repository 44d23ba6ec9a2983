// Window logic of GUI mode, on Qt's offscreen platform: sizes and layout, the
// toolbar, shortcuts, commands, the tray menu and tooltip, the timer.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "core/status.h"
#include "core/text.h"
#include "support/gui_fixture.h"
#include "ui/url_editor_window.h"
#include "update/provider_presets.h"
#include "update/update_request.h"

using pelorus::AddressFamilies;
using pelorus::Config;
using pelorus::ProviderPreset;
using pelorus::ProviderPresets;
using pelorus::TrayPicture;
using pelorus::test::Activate;
using pelorus::test::GuiUnderTest;
using pelorus::ui::ImageId;

namespace {

// Status text expected when an update is started from a wholly empty form. A form that has at
// least a name gets "  Kein Passwort (PASS) eingetragen!" instead, so the two refusals are not
// interchangeable in the tests. The two leading spaces are part of the comparison.
const char* const kRefusal = "  So so, einfach mal so rumdrücken gel *mhm* ;)";

// Binary mode writes the bytes as given, and an existing file is replaced. The stream is a
// temporary that is closed at the end of the statement, so the file is complete when the function
// returns and a script can be made executable and run right after.
void WriteText(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// The menu's entries as "label" lines, "-" for a separator.
QStringList MenuLines(const QMenu* menu) {
    // Separators take up a line, so an index in this list is the same as in menu->actions(). The
    // tests rely on it: MenuLines(menu).at(7) is the label of the entry that actions().at(7)
    // triggers.
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        lines << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return lines;
}

// QIcon has no comparison of its own, so both icons are rendered at 16x16 and their pixels
// compared. Larger pictures are scaled down first, which means the tray's 32 pixel icons are
// compared by their small rendering too.
bool SameIcon(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// Chooses an entry of a closed list with the keys, as a user without a mouse
// does: each step is a choice of its own. False when the entry is not there or
// the list will not stay on it.
[[nodiscard]] bool Choose(QComboBox* list, const QString& text) {
    // The row is looked up first and then reached from the top: for index 3 that is Home and three
    // times Down. The entries passed on the way are really chosen and take effect one after the
    // other, so state read before the call may have been overwritten several times when it
    // returns.
    const int index = list->findText(text);
    if (index < 0) return false;
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    // Compared by text, not by index, so that a handler which moves the selection or refills the
    // list in response to a key makes the choice fail here.
    return list->currentText() == text;
}

// Gives the entries in the list's order. An empty list gives an empty result, which the size check
// of the main window test uses to notice that the family list has not been filled yet.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// Takes the wording from the window's own label table, so the tests compare which families are
// offered and in what order, and need no change when a label is reworded.
QString FamilyLabel(AddressFamilies families) {
    for (const auto& entry : pelorus::ui::kFamilyLabels) {
        if (entry.families == families) return QString::fromUtf8(entry.label);
    }
    // A family without a label gives an empty string, which then differs from the text of a filled
    // list in the comparisons.
    return {};
}

// Returns a reference to the table's own entry, not a copy, so the presets have to outlive the
// call; callers hold on to it for the length of a test.
const ProviderPreset& Preset(std::string_view name) {
    for (const ProviderPreset& preset : ProviderPresets()) {
        if (preset.name == name) return preset;
    }
    // An unknown name is a mistake in the test itself. Throwing stops it here, where returning
    // some other preset would let the comparisons go on with wrong expectations.
    throw std::logic_error("no preset " + std::string(name));
}

}  // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, init, cleanup and the _data
// slots that supply rows. Each test builds its own GuiUnderTest on the shared temporary folder,
// acts through keys, clicks, actions or the tray menu, and then reads the widgets, t.state,
// t.Status() and the recorded dialogs. Files stay in the folder from one test to the next, so a
// test that loads a configuration writes it first, and one that waits for a file to appear removes
// it beforehand.
class WindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir app_;
    // Working folder as it was before the current test, taken in init() and restored in cleanup().
    QString previousDir_;
    QString config_;  // XDG_CONFIG_HOME, holding the autostart folder
    QString opened_;  // what the stand-in for xdg-open was given

    // A file that cannot be opened reads as an empty string, so a comparison with the expected
    // content fails on it. The file is not opened in text mode: carriage returns are kept, and the
    // check of the saved configuration looks for "\r\n".
    static QString ReadAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    // Runs once before the first test. PATH and XDG_CONFIG_HOME are set here for the whole
    // process, so they are in place before the first GuiUnderTest is built and are inherited by
    // the programs it starts.
    void initTestCase() {
        // The desktop's opener is a stand-in that writes down its argument.
        QVERIFY(app_.isValid());
        const QString bin = app_.path() + "/bin";
        QDir().mkpath(bin);
        opened_ = app_.path() + "/opened.txt";
        // The script writes to a .tmp file and then renames it. The tests poll for the final name,
        // and a rename within one folder makes the file appear with its content already complete;
        // written directly, it could be seen while still empty.
        WriteText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" +
                                         opened_.toStdString() + ".tmp\" && mv \"" +
                                         opened_.toStdString() + ".tmp\" \"" +
                                         opened_.toStdString() + "\"\n");
        // The script is found through PATH only when it may be executed, and the shell has to read
        // it as well.
        QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toLocal8Bit());
        config_ = app_.path() + "/config";
        qputenv("XDG_CONFIG_HOME", config_.toLocal8Bit());
    }

    // Runs before each test and before each row of a data-driven one. mkpath also succeeds when
    // the folder is already there, so the repeated calls do no harm.
    void init() {
        QVERIFY(app_.isValid());
        QDir(app_.path()).mkpath(QStringLiteral("Logs"));
        QDir(app_.path()).mkpath(QStringLiteral("IP"));
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(app_.path());  // SaveConfig writes here
    }
    // Qt Test calls this after a failed test too. Tests that move to a folder of their own
    // therefore don't move back themselves.
    void cleanup() { QDir::setCurrent(previousDir_); }

    void mainWindowIsBuiltAsTheTablesSay() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QWidget* main = t.Main();
        QCOMPARE(main->windowTitle(), QStringLiteral("Pelorus"));
        // Minimum and maximum share the height 225, so the height is fixed and the width alone can
        // change, from 345 to 500.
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
        // Separators are recorded as "-", so one comparison covers the tooltips, their order and
        // the grouping of the buttons.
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
        // The buddy ties a label to its field: it is what names the field to assistive tools and
        // where a label's mnemonic would lead.
        QCOMPARE(t.Find<QLabel>("userNameLabel")->buddy(), t.Find<QLineEdit>("userNameField"));
        QCOMPARE(t.Find<QGroupBox>("dynDnsFrame")->title(), QStringLiteral("DynDNS"));
        // Tab goes through the fields in creation order.
        QCOMPARE(t.Find<QLineEdit>("nameField")->nextInFocusChain(),
                 t.Find<QLineEdit>("hostNameField"));
        QCOMPARE(t.Find<QLineEdit>("hostNameField")->nextInFocusChain(),
                 t.Find<QLineEdit>("userNameField"));
        QCOMPARE(t.Find<QLineEdit>("userNameField")->nextInFocusChain(),
                 t.Find<QLineEdit>("passwordField"));

        // The editor exists from the start as a hidden child of the main window. Tests can
        // therefore look up its fields, and the program can fill them, before it has ever been
        // shown.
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
        // A label's size hint is the room its text needs. These labels sit in fixed boxes, so a
        // longer text or a wider font would be cut off without any other sign.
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
            // The family list stays empty until a provider is chosen. Its possible entries are
            // then taken from the label table, so that the width is checked for them as well.
            if (entries.isEmpty()) {
                for (const auto& entry : pelorus::ui::kFamilyLabels) entries << entry.label;
            }
            for (const QString& entry : entries) {
                // The width of the text alone is not enough, since a combo box also needs room for
                // its frame and arrow. The style is asked what size the whole control needs around
                // the text, and that is compared with the width it has.
                QStyleOptionComboBox option;
                option.initFrom(list);
                const QSize text = list->fontMetrics().size(Qt::TextSingleLine, entry);
                const QSize needed =
                    list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, list);
                QVERIFY2(needed.width() <= list->width(), qPrintable(entry));
            }
        }
    }

    // The configuration is named without its .cfg ending. Given one, the program starts with its
    // main window hidden, and the tray icon has to be visible as the way back to it.
    void withAConfigurationOnlyTheTrayIconShows() {
        WriteText(app_.path() + "/home.cfg", "NAME = home\nHOST = h.ddnss.de\n");
        GuiUnderTest t(app_.path().toStdString() + "/", (app_.path() + "/home").toStdString());
        QVERIFY(!t.Main()->isVisible());
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon") != nullptr);
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon")->isVisible());
    }

    // The field is 145 narrower than the window and the frame 25 narrower: 345 gives 200 and 320,
    // 500 gives 355 and 475. The last row asks for 700, is held at the maximum of 500 and so
    // expects the same numbers as the row before it.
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
        // The height of 300 is asked for on purpose: the fixed height has to bring it back to 225
        // while the width is applied.
        t.Main()->resize(width, 300);
        QCOMPARE(t.Main()->height(), 225);
        // The tool bar's height depends on the style and font, so it is measured, and the
        // positions below are given relative to it.
        const int tb = t.Find<QToolBar>("toolBar")->height();
        // Row number of the field: with steps of 30 the four fields start at 25, 55, 85 and 115
        // below the tool bar. The last one ends at 140, inside the frame, which reaches from 5 to
        // 155.
        int i = 0;
        for (const char* name : {"nameField", "hostNameField", "userNameField", "passwordField"}) {
            QCOMPARE(t.Find<QLineEdit>(name)->geometry(),
                     QRect(115, tb + 25 + 30 * i++, field, 25));
        }
        QCOMPARE(t.Find<QGroupBox>("dynDnsFrame")->geometry(), QRect(10, tb + 5, frame, 150));
        QCOMPARE(t.Find<QLabel>("nameLabel")->geometry(), QRect(20, tb + 30, 90, 20));
    }

    // The field is 75 narrower than the window and the box starts 55 before its right edge. At 455
    // the field is 380 wide and ends at 390, the box starts at 400 and ends at 445, which leaves
    // gaps of 10. A width of 300 is held at the minimum of 455 and so repeats the first row.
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
        // The height of 65 lies below the fixed 135 and must not be taken over.
        t.Editor()->resize(width, 65);
        QCOMPARE(t.Editor()->height(), 135);
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->geometry(), QRect(10, 30, field, 25));
        QCOMPARE(t.Find<QCheckBox>("sslBox")->geometry(), QRect(box, 30, 45, 25));
        QCOMPARE(t.Find<QLabel>("variablesLabel")->geometry(), QRect(10, 10, 480, 20));
        // The provider row sits under them, inside the window (the label's fixed
        // box alone reaches past the narrowest one), and nothing overlaps.
        const QList<QWidget*> controls =
            t.Editor()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Only direct children are collected, which leaves out the inner widgets of the combo
        // boxes. The count keeps the loop below from passing on an empty list, and it has to be
        // adapted when a control is added.
        QCOMPARE(controls.size(), 10);
        for (const QWidget* control : controls) {
            const QByteArray name = control->objectName().toLatin1();
            // The label's box ends at 10 + 480 = 490, beyond the narrowest width of 455, hence its
            // exemption. It still takes part in the overlap check below.
            QVERIFY2(name == "variablesLabel" || t.Editor()->rect().contains(control->geometry()),
                     name);
            for (const QWidget* other : controls) {
                QVERIFY2(other == control || !other->geometry().intersects(control->geometry()),
                         name + " overlaps " + other->objectName().toLatin1());
            }
        }
        QCOMPARE(t.Find<QComboBox>("providerList")->y(), 65);
        QCOMPARE(t.Find<QLineEdit>("goodWordsField")->y(), 100);
        // The last field of the lower row ends flush with the SSL box above it, whatever the
        // width.
        QCOMPARE(t.Find<QLineEdit>("badWordsField")->geometry().right(),
                 t.Find<QCheckBox>("sslBox")->geometry().right());
    }

    // Qt matches a window's shortcuts only while that window is active. Each switch between main
    // window and editor is therefore preceded by Activate, and its result is checked, since a key
    // sent to an inactive window would simply do nothing.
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
        // The same key means something else here: in the main window it opens the editor, in the
        // editor it closes it, and the main window must stay as it is.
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
        // The runs before left the same refusal in the status bar. Clearing it makes sure that the
        // text found after Ctrl+F was written by Ctrl+F.
        t.gui.ShowStatusText("");
        QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QCOMPARE(t.Status(), std::string(kRefusal));

        // The name decides the file: "saved" is written as saved.cfg into the working folder,
        // which init() has set to app_.
        t.Set(&Config::name, "saved");
        QTest::keyClick(main, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(t.Status(), std::string("  saved.cfg gespeichert"));
        QVERIFY(QFile::exists(app_.path() + "/saved.cfg"));

        // Queues a cancelled file dialog. The entry is used up when the program asks for a file,
        // so an empty queue afterwards shows that it did ask.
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
        // One way of giving a command and the one effect it must have. The effect is a key word
        // for the checks below, not a text the program shows.
        struct Case {
            const char* how;  // an action's name, "key:" a key in the main window, "tray:" an entry
            const char* effect;
        };
        // The tray numbers are positions in the menu with its separators counted; 1, 3, 8 and 11
        // are separators. Moving a menu entry means changing them here and in the tray menu tests.
        const Case cases[] = {
            {"openConfigAction", "dialog"},
            {"key:Ctrl+O", "dialog"},
            {"saveConfigAction", "saved"},
            {"key:Ctrl+S", "saved"},
            {"editUpdateUrlAction", "editor"},
            {"key:Ctrl+U", "editor"},
            {"updateAction", "refused"},
            {"key:Ctrl+R", "refused"},
            {"tray:9", "refused"},
            {"timer", "refused"},
            {"forceUpdateAction", "refused"},
            {"key:Ctrl+F", "refused"},
            {"tray:10", "refused"},
            {"key:Ctrl+T", "timer"},
            {"tray:7", "timer"},
            {"tray:6", "notices off"},
            {"key:Esc", "hidden"},
            {"tray:12", "quit"},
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
        // A new program for each case, so no effect carries over to the next. The checks below
        // compare "this effect is expected" with "this effect is seen", so a command fails both
        // when it does nothing and when it does something else as well.
        for (const Case& c : cases) {
            const QByteArray what(c.how);
            GuiUnderTest t(app_.path().toStdString() + "/");
            // An earlier case or test may have left the opener's file behind, and the wait further
            // down would accept it at once.
            QFile::remove(opened_);
            t.dialogs.files.push_back(std::nullopt);
            // The name gives saving a file to write and the log a name to look for. The remaining
            // fields stay empty, so an update is refused for the missing password before it can
            // send anything.
            t.Set(&Config::name, "cmd");
            t.gui.ShowStatusText("before");
            // The prefix selects the way and is cut off: "key:Ctrl+O" leaves "Ctrl+O" after 4
            // characters, "tray:12" leaves 12 after 5. A bare name is the object name of an
            // action.
            if (what.startsWith("key:")) {
                QVERIFY(Activate(t.Main()));
                QTest::keySequence(t.Main(), QKeySequence(QString::fromLatin1(what.mid(4))));
            } else if (what.startsWith("tray:")) {
                t.TrayMenu()->actions().at(what.mid(5).toInt())->trigger();
            } else if (what == "timer") {
                // Raises the timer's tick by hand, which avoids waiting for the interval. The
                // timer itself is not started, so the check for an active timer still expects it
                // to be off.
                QVERIFY(QMetaObject::invokeMethod(t.Timer(), "timeout"));
            } else {
                t.Find<QAction>(c.how)->trigger();
            }
            QVERIFY(t.WaitForRuns());
            const std::string effect = c.effect;
            // The cancelled dialog queued above is still there unless the command opened the
            // dialog.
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
            QVERIFY2((effect == "quit") == t.gui.QuitRequested(), what);
            QVERIFY2((effect == "notices off") == !t.state.config.notices, what);
            // The log's name starts with the configuration's name and an underscore, so the box is
            // recognised by that beginning and the date after it does not matter.
            QVERIFY2((effect == "no log") ==
                         (!t.dialogs.shown.empty() &&
                          t.dialogs.shown.back().text.starts_with("Die Datei <cmd_")),
                     what);
            QVERIFY2((effect == "info") == (t.Info() != nullptr), what);
            QVERIFY2((effect == "autostart") == (t.Status() == "  Autostart aktiviert"), what);
            if (effect == "folder") {
                // The opener runs as a process of its own, so its file appears some time after the
                // command. The long limit is for slow machines; the wait ends as soon as the file
                // is there.
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened_), 90000);
                QCOMPARE(ReadAll(opened_), config_ + "/autostart/\n");
            }
            if (effect == "nothing") QVERIFY2(t.Status() == "before", what);
            // Removes what the save and autostart cases leave, so the next case starts without
            // them. For the other cases there is nothing to remove, and the result is not looked
            // at.
            QFile::remove(app_.path() + "/cmd.cfg");
            QFile::remove(config_ + "/autostart/pelorus_gui_tests_cmd.desktop");
        }
    }

    // A click flips the checkable button by itself, while the key has to flip it through the
    // command. Both ways must end with the button, the configuration's timer flag and the running
    // timer saying the same.
    void theTimerButtonAndCtrlTAgree() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QAction* toggle = t.Find<QAction>("timerToggleAction");
        toggle->trigger();  // a click: the button flips first, then the command comes
        QVERIFY(t.WaitForRuns());
        QVERIFY(toggle->isChecked());
        QVERIFY(t.state.config.timer);
        // In milliseconds: 180000 is three minutes.
        QCOMPARE(t.Timer()->interval(), 180000);
        QVERIFY(t.Timer()->isActive());
        QCOMPARE(t.Status(), std::string(kRefusal));  // switching on runs at once
        // Address changes start runs while the timer is on, and only then.
        QVERIFY(t.Main()->findChild<QObject*>("networkWatch") != nullptr);

        t.ShowTrayMenu();
        // Entry 7 shows the time of the next run in brackets while the timer is on. The time
        // varies, so only the beginning is compared.
        QVERIFY(MenuLines(t.TrayMenu()).at(7).startsWith("Timer aktiv ("));

        QVERIFY(Activate(t.Main()));
        QTest::keyClick(t.Main(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(t.WaitForRuns());
        QVERIFY(!toggle->isChecked());
        QVERIFY(!t.state.config.timer);
        QVERIFY(!t.Timer()->isActive());
        QVERIFY(t.Main()->findChild<QObject*>("networkWatch") == nullptr);
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(7), QStringLiteral("Timer inaktiv"));
    }

    void aManualRunDoesNotMoveTheNextTick() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Trigger("timerToggleAction");
        // With about 180000 left at the start and a wait of 400, some 179600 remain if the run
        // leaves the timer alone, which is below the limit of 179700. A restarted timer would be
        // back near 180000. The 100 in between allow for inexact timing.
        const int started = t.Timer()->remainingTime();
        QTest::qWait(400);
        t.Trigger("updateAction");
        // Restarted, the timer would be as far from its tick as when it started.
        QVERIFY(t.Timer()->remainingTime() <= started - 300);
        QVERIFY(t.Timer()->isActive());
    }

    // A typed password makes the process one that leaves no core dump. In a
    // child, made dumpable first: the setting is inherited and outlives tests.
    void aTypedPasswordKeepsTheProcessOutOfCoreDumps() {
        // The exit code carries the result to the parent: 2 when typing the user name already
        // changed the setting, otherwise the setting after the password was typed, which must be
        // 0. The child leaves through _exit so that it neither goes on with the remaining tests
        // nor runs exit handlers inherited from the parent.
        GuiUnderTest t(app_.path().toStdString() + "/");
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            QTest::keyClicks(t.Find<QLineEdit>("userNameField"), "u");
            if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) ::_exit(2);
            QTest::keyClicks(t.Find<QLineEdit>("passwordField"), "p");
            ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
        }
        // Starts at a value that WIFEXITED rejects, so a status that waitpid never filled in
        // cannot pass for a clean exit.
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void theTrayMenuIsBuiltAnewWithTheCurrentState() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.ShowTrayMenu();
        // The fixed order that the index numbers in the other tests refer to. With no host known,
        // entry 2 has a placeholder text; "Keine Konfiguration" gives way to the host below.
        QCOMPARE(MenuLines(t.TrayMenu()),
                 QStringList({"Information", "-", "Keine Konfiguration", "-", "Autostart inaktiv",
                              "Autostart öffnen", "Hinweise aktiv", "Timer inaktiv", "-", "Update",
                              "Force-Update", "-", "Beenden"}));
        const QList<QAction*> actions = t.TrayMenu()->actions();
        QVERIFY(SameIcon(actions.at(0)->icon(), t.gui.Image(ImageId::InformationSmall)));
        QVERIFY(SameIcon(actions.at(4)->icon(), t.gui.Image(ImageId::Inactive)));
        QVERIFY(SameIcon(actions.at(6)->icon(), t.gui.Image(ImageId::Active)));
        QVERIFY(SameIcon(actions.at(12)->icon(), t.gui.Image(ImageId::Quit)));
        // A key would show beside its label: the keys belong to the windows.
        for (const QAction* action : actions) QVERIFY(action->shortcut().isEmpty());

        // The state is changed directly, without telling the window. The menu has to read it when
        // it is shown next, which is what the following comparisons rest on.
        t.state.config.host = "h.ddnss.de";
        t.state.config.timer = true;
        t.state.nextRunTime = "14:05:09";
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(2), QStringLiteral("h.ddnss.de (Log)"));
        QCOMPARE(MenuLines(t.TrayMenu()).at(7), QStringLiteral("Timer aktiv (14:05:09)"));
        QVERIFY(SameIcon(t.TrayMenu()->actions().at(7)->icon(), t.gui.Image(ImageId::Active)));

        // The notices' switch belongs to the configuration, which a save writes.
        t.TrayMenu()->actions().at(6)->trigger();
        QVERIFY(!t.state.config.notices);
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(6), QStringLiteral("Hinweise inaktiv"));
        QVERIFY(SameIcon(t.TrayMenu()->actions().at(6)->icon(), t.gui.Image(ImageId::Inactive)));
        t.TrayMenu()->actions().at(6)->trigger();
        QVERIFY(t.state.config.notices);

        // The autostart label follows the entry's presence at each build.
        t.Set(&Config::name, "Home");
        t.TrayMenu()->actions().at(4)->trigger();  // "Autostart inaktiv": creates it
        QCOMPARE(t.Status(), std::string("  Autostart aktiviert"));
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(4), QStringLiteral("Autostart aktiv"));
        QVERIFY(SameIcon(t.TrayMenu()->actions().at(4)->icon(), t.gui.Image(ImageId::Active)));
        // The program is not told about the removal. The label can turn back to "inaktiv" only
        // when the menu looks for the file again instead of remembering its own last action.
        QVERIFY(
            QFile::remove(config_ + "/autostart/pelorus_gui_tests_Home.desktop"));  // from outside
        t.ShowTrayMenu();
        QCOMPARE(MenuLines(t.TrayMenu()).at(4), QStringLiteral("Autostart inaktiv"));

        // An entry raises its command for window 0.
        t.TrayMenu()->actions().at(12)->trigger();
        QVERIFY(t.gui.QuitRequested());
    }

    void theTrayMenuIsTheIconsOwnAndWaitsWhileAModalBoxDoes() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QMenu* menu = t.TrayMenu();
        QCOMPARE(t.Find<QSystemTrayIcon>("trayIcon")->contextMenu(),
                 menu);  // the tray draws it, not the program
        // Kept to compare the pointers after the update: equal lists mean that the same QAction
        // objects were changed, not replaced by new ones with the same labels.
        const QList<QAction*> actions = menu->actions();

        // Opening it brings it up to date in place.
        t.state.config.host = "h.ddnss.de";
        emit menu->aboutToShow();
        QCOMPARE(t.TrayMenu(), menu);
        QCOMPARE(menu->actions(), actions);
        QCOMPARE(MenuLines(menu).at(2), QStringLiteral("h.ddnss.de (Log)"));

        // While a message box waits, the entries wait too.
        t.dialogs.defaultAnswer.reset();
        // Starts as true, so the check after the box fails if the box was never found and the code
        // below did not run.
        bool enabledDuringBox = true;
        // Queued before the box opens and run by the box's own event loop. This is the one chance
        // to act while ShowMessage is blocking.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            emit menu->aboutToShow();
            // Separators are left out because they are no commands and may stay enabled.
            enabledDuringBox = std::any_of(actions.begin(), actions.end(), [](QAction* a) {
                return !a->isSeparator() && a->isEnabled();
            });
            actions.back()->trigger();  // "Beenden" greyed out: nothing happens
            // Closes the box; without it ShowMessage would not return.
            box->accept();
        });
        t.gui.ShowMessage("Pelorus", "x", pelorus::MessageIcon::Warning,
                          pelorus::MessageButtons::Ok);
        QVERIFY(!enabledDuringBox);
        QVERIFY(!t.gui.QuitRequested());
        // The entries are enabled again when the menu is next about to open, so the signal has to
        // come before the check.
        emit menu->aboutToShow();
        QVERIFY(
            std::all_of(actions.begin(), actions.end(), [](QAction* a) { return a->isEnabled(); }));
    }

    // The tooltip is the program's name, then " > " and the host, then a line break and the last
    // status. The steps below build on each other, as each starts from the tooltip the one before
    // has left.
    void theTooltipFollowsItsRules() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5"));
        // With neither a host nor an online address known, the text handed in is ignored and the
        // name alone remains.
        t.gui.SetTrayTooltip("Status(Server): good");
        QCOMPARE(t.gui.TrayTooltip(), std::string("Pelorus/18.5"));  // nothing known yet

        t.state.config.host = "a-rather-long-host-name.dynamic-dns-provider.example";
        // With the timer off, opening the menu resets the tooltip to the head line, ending in the
        // line break after which a status would follow.
        t.ShowTrayMenu();
        QCOMPARE(t.gui.TrayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n");
        t.gui.SetTrayTooltip("Status(Server): good");
        // Nothing is cut: the panel's own limit is the panel's business.
        QCOMPARE(t.gui.TrayTooltip(),
                 "Pelorus/18.5 > a-rather-long-host-name.dynamic-dns-provider.example\n"
                 "Status(Server): good");

        // An online address alone also counts as something known. The host part is then empty,
        // which leaves " > " with nothing behind it.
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
        // Both values come from the program. The host name belongs to a provider, and yet the
        // template must stay, because filling in the form is not typing.
        t.Set(&Config::updateUrl, "http://keep.example/<H>");
        t.Set(&Config::host, "home.ddnss.de");
        QCOMPARE(url->text(), QStringLiteral("http://keep.example/<H>"));

        host->clear();
        int runs = 0;
        // textEdited is raised for the user's typing and not for setText or clear, so it counts
        // just the ten characters of "x.ddnss.de".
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
        // The first key replaces the selected text and the others follow one by one. The program
        // therefore sees every half-typed host name in between, as it does with a real user.
        const auto retype = [&](const char* text) {
            host->selectAll();
            QTest::keyClicks(host, text);
        };
        // Template and SSL setting are each held twice, in the configuration and in the editor's
        // controls. Both copies have to match, or the user would see something other than what is
        // saved and sent.
        const auto shows = [&](const std::string& url, bool ssl) {
            return t.state.config.updateUrl == url && t.state.config.ssl == ssl &&
                   t.Find<QLineEdit>("updateUrlField")->text().toStdString() == url &&
                   box->isChecked() == ssl;
        };
        t.dialogs.files = {(app_.path() + "/own.cfg").toStdString()};
        t.Trigger("openConfigAction");
        QVERIFY(Activate(t.Main()));
        // Goes through three providers in turn and back to the own host after each. A filled-in
        // template that was remembered as the user's own would turn up in place of it in one of
        // the rounds.
        for (const char* provider : {"home.ddnss.de", "home.duckdns.org", "home.dyndnss.net"}) {
            retype(provider);
            QVERIFY2(t.state.config.updateUrl != own, provider);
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
        // Read after the choice, so the expectation is whatever template the preset gives, without
        // repeating it here.
        const std::string noIp = t.state.config.updateUrl;
        QVERIFY(Activate(t.Main()));
        retype("my.example.org");
        QVERIFY(shows(noIp, true));

        // Typed: through a provider's host name and back.
        auto* field = t.Find<QLineEdit>("updateUrlField");
        // Typing over the whole field makes this the latest own template, in place of the one from
        // the list. It is plain http, so the box has to come back unchecked with it.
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
        // The spies are attached before the form is filled; otherwise signals raised by the
        // filling itself would go unseen.
        QSignalSpy mainEdits(main, &pelorus::ui::MainWindow::configEdited);
        QSignalSpy editorEdits(editor, &pelorus::ui::UrlEditorWindow::configEdited);
        // Every text field gets a provider's host name. If the filling counted as an edit, the
        // host name would choose that provider and replace the template, so a mistake shows in the
        // final comparison too. SSL and timer start as on.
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
        // The cases build on each other and add up to the final comparison: an "a" at the end of
        // name, password and template, and the timer and the SSL box both switched from on to off.
        // The user name and host are not touched.
        for (const Case& c : cases) {
            const qsizetype before = c.spy->count();
            c.edit();
            // At least one signal is asked for, not exactly one, because a single action may
            // report more than one change.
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
        // Hiding and reopening the editor must not undo the rewriting or the box.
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
        // The order matters: the third entry has no scheme and expects the box to keep its state,
        // which the second one has just set to checked. The last entry puts back the template that
        // is saved below.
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
        QCOMPARE(t.state.config.updateUrl, secure.toStdString());
        QVERIFY(t.state.config.ssl);

        t.Trigger("saveConfigAction");
        const QString saved = ReadAll(app_.path() + "/typed.cfg");
        // The line breaks on both sides make sure that whole lines are matched, with the Windows
        // line endings the file is written with.
        QVERIFY2(
            saved.contains("\r\nUURL = " + secure + "\r\n") && saved.contains("\r\nSSL = 1\r\n"),
            qPrintable(saved));
        // Empties the template first, so that finding it again proves that it came from the file.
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
        // Holds both address placeholders, <I> and <I6>, so it publishes both families. That is
        // why choosing Duck DNS below arrives at "IPv4 und IPv6".
        const std::string own = "http://own.example/?h=<H>&a=<I>&b=<I6>";
        t.Set(&Config::updateUrl, own);
        t.Editor()->show();
        auto* providers = t.Find<QComboBox>("providerList");
        auto* families = t.Find<QComboBox>("familyList");
        QVERIFY(providers != nullptr && families != nullptr);
        QCOMPARE(providers->itemText(0), QStringLiteral("Eigene Vorlage"));
        // One more than there are presets, for the "Eigene Vorlage" entry at the top.
        QCOMPARE(static_cast<std::size_t>(providers->count()), ProviderPresets().size() + 1);
        QCOMPARE(providers->currentIndex(), 0);
        QVERIFY(!families->isEnabled());
        QSignalSpy edits(qobject_cast<pelorus::ui::UrlEditorWindow*>(t.Editor()),
                         &pelorus::ui::UrlEditorWindow::configEdited);

        // The family the template publishes stays when the provider offers it.
        const ProviderPreset& duck = Preset("Duck DNS");
        QVERIFY(Choose(providers, "Duck DNS"));
        QCOMPARE(t.state.config.updateUrl, std::string(duck.bothUrl));
        QVERIFY(t.state.config.ssl);
        QCOMPARE(families->currentText(), QStringLiteral("IPv4 und IPv6"));
        QVERIFY(edits.count() > 0);

        for (const ProviderPreset& preset : ProviderPresets()) {
            // The name is a string view, which need not end in a null character, so its length is
            // passed along.
            const QString name = QString::fromUtf8(preset.name.data(), preset.name.size());
            QVERIFY(Choose(providers, name));
            QStringList offered;
            for (AddressFamilies f : FamiliesOf(preset)) offered << FamilyLabel(f);
            QCOMPARE(Items(families), offered);
            QVERIFY(families->isEnabled());
            for (AddressFamilies f : FamiliesOf(preset)) {
                QVERIFY(Choose(families, FamilyLabel(f)));
                // The expectation starts from the current configuration and applies the preset to
                // it again. If the lists have already done the same work, nothing changes; a wrong
                // template or SSL setting shows as a difference.
                Config expected = t.state.config;
                ApplyPreset(expected, preset, f);
                const QByteArray what = (name + " " + FamilyLabel(f)).toUtf8();
                QVERIFY2(t.state.config == expected, what);
                QVERIFY2(t.Find<QLineEdit>("updateUrlField")->text() ==
                             QString::fromStdString(expected.updateUrl),
                         what);
                QVERIFY2(t.Find<QCheckBox>("sslBox")->isChecked(), what);
                QVERIFY2(providers->currentText() == name, what);
            }
        }

        // "Own template" brings back the user's template and SSL setting.
        QVERIFY(Choose(providers, "Eigene Vorlage"));
        QCOMPARE(t.state.config.updateUrl, own);
        QVERIFY(!t.state.config.ssl);
        QVERIFY(!families->isEnabled());
        QCOMPARE(families->count(), 0);
    }

    // An own template's reply words are the configuration's GOOD and BAD
    // words; a preset's own words decide its replies, so the fields rest while
    // one is chosen, and keep what they hold.
    void theReplyWordsFieldsEditAnOwnTemplatesWords() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        // Starts from the current configuration, so the fields not set here keep the values the
        // program began with.
        Config config = t.state.config;
        config.updateUrl = "https://dyn.example.net/update?h=<H>";
        config.goodWords = "Updated";
        config.badWords = "Error";
        t.gui.ShowConfig(config);
        auto* good = t.Find<QLineEdit>("goodWordsField");
        auto* bad = t.Find<QLineEdit>("badWordsField");
        QCOMPARE(good->text(), QStringLiteral("Updated"));
        QCOMPARE(bad->text(), QStringLiteral("Error"));
        t.Editor()->show();
        QVERIFY(Activate(t.Editor()));
        QVERIFY(good->isEnabled() && bad->isEnabled());
        // The cursor stands at the end of the field, so the text is appended: "Updated" becomes
        // "Updated, good".
        QTest::keyClicks(good, ", good");
        QTest::keyClicks(bad, ", nohost");
        QCOMPARE(t.state.config.goodWords, std::string("Updated, good"));
        QCOMPARE(t.state.config.badWords, std::string("Error, nohost"));

        auto* providers = t.Find<QComboBox>("providerList");
        QVERIFY(Choose(providers, "Duck DNS"));
        QVERIFY(!good->isEnabled() && !bad->isEnabled());
        // The words are still in the configuration while the fields are disabled. They are needed
        // again as soon as the own template returns.
        QCOMPARE(t.state.config.goodWords, std::string("Updated, good"));
        QVERIFY(Choose(providers, "Eigene Vorlage"));
        QVERIFY(good->isEnabled() && bad->isEnabled());
        QCOMPARE(t.state.config.updateUrl, config.updateUrl);
        QCOMPARE(t.state.config.badWords, std::string("Error, nohost"));
    }

    void showingAConfigurationSelectsItsProviderWithoutAnEdit() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        auto* providers = t.Find<QComboBox>("providerList");
        auto* families = t.Find<QComboBox>("familyList");
        QVERIFY(providers != nullptr && families != nullptr);
        // Counts over all cases; the check at the very end expects that none of the configurations
        // shown was reported as an edit.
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
            Config config = t.state.config;
            config.updateUrl = c.url;
            config.ssl = c.ssl;
            t.gui.ShowConfig(config);
            const QByteArray what = QByteArray::fromStdString(c.url);
            QVERIFY2(providers->currentText() == c.provider, what);
            QVERIFY2(families->currentText() == c.family, what);
            QVERIFY2(families->isEnabled() == !c.family.isEmpty(), what);
            QVERIFY2(t.state.config == config, what);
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
            // Gives the list an entry to show; the family list has none without a provider.
            list->addItem(QStringLiteral("x"));
            list->showPopup();
            // An open list is a window of its own around the view. It is this window that Esc has
            // to close, while the editor behind it stays.
            QWidget* popup = list->view()->window();
            QVERIFY2(QTest::qWaitForWindowExposed(popup), name);
            QTest::keyClick(list->view(), Qt::Key_Escape);
            QVERIFY2(QTest::qWaitFor([popup] { return !popup->isVisible(); }), name);
            QVERIFY2(t.Editor()->isVisible(), name);
        }
        QVERIFY(Activate(t.Editor()));
        // With the list closed, the same key is not used up by it and reaches the editor, which
        // hides.
        QTest::keyClick(t.Find<QComboBox>("providerList"), Qt::Key_Escape);
        QVERIFY(!t.Editor()->isVisible());
    }

    void typingAwayFromAProvidersHostShowsOwnTemplate() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        const std::string duck(Preset("Duck DNS").bothUrl);
        Config config = t.state.config;
        ApplyPreset(config, Preset("Duck DNS"), AddressFamilies::Ipv4AndIpv6);
        t.gui.ShowConfig(config);
        t.Editor()->show();
        auto* field = t.Find<QLineEdit>("updateUrlField");
        auto* providers = t.Find<QComboBox>("providerList");
        auto* families = t.Find<QComboBox>("familyList");
        QVERIFY(providers != nullptr && families != nullptr);

        field->setCursorPosition(static_cast<int>(duck.find("/update")));
        QTest::keyClick(field, Qt::Key_X);  // www.duckdns.orgx
        QCOMPARE(providers->currentText(), QStringLiteral("Eigene Vorlage"));
        QVERIFY(!families->isEnabled());
        QCOMPARE(t.state.config.updateUrl, field->text().toStdString());
        QVERIFY(t.state.config.updateUrl.find("duckdns.orgx/") != std::string::npos);

        QTest::keyClick(field, Qt::Key_Backspace);  // back on the provider's host
        QCOMPARE(providers->currentText(), QStringLiteral("Duck DNS"));
        QCOMPARE(families->currentText(), QStringLiteral("IPv4 und IPv6"));
        // Taking the IPv6 placeholder out makes it an IPv4 template.
        field->setCursorPosition(static_cast<int>(field->text().size()));
        // "<I6>" has four characters and stands at the end of this template, so four Backspaces
        // remove exactly the placeholder.
        for (int i = 0; i < 4; ++i) QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(families->currentText(), QStringLiteral("IPv4"));
        QCOMPARE(t.state.config.updateUrl, field->text().toStdString());
    }

    void loadingFillsTheFormWithoutChangeEventsAndFollowsTimer() {
        // The template is http but the file says SSL = 1, so it has to appear as https after
        // loading. TIMER = 1 starts the timer and with it the first run.
        WriteText(app_.path() + "/t.cfg",
                  "NAME = t\nHOST = t.ddnss.de\nUURL = http://mine.example/<H>\nUSER = u\n"
                  "SSL = 1\nTIMER = 1\n");
        GuiUnderTest t(app_.path().toStdString() + "/");
        // Sets the error picture first, so that the change to the normal one can be seen to come
        // from loading.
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
        // No password: the first run is refused, and says why.
        QCOMPARE(t.Status(), std::string("  Kein Passwort (PASS) eingetragen!"));
    }

    // The dialog starts where Ctrl+S saves, the current folder, also when that
    // is not the application folder; a cancel changes nothing, a chosen file is
    // loaded and named, and one that cannot be loaded leaves the configuration
    // as it was.
    void theDialogStartsWhereSavingWritesAndLoadsWhatIsChosen() {
        // The reverse of the case above: an https template with SSL = 0. The template's scheme
        // wins here and the box ends up checked.
        WriteText(app_.path() + "/home.cfg",
                  "NAME = home\nHOST = h.example\nUURL = https://x/<H>\nSSL = 0\nTIMER = 0\n");
        WriteText(app_.path() + "/start.bat", "NAME = script\n");
        const QString elsewhere = app_.path() + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere));
        QDir::setCurrent(elsewhere);
        GuiUnderTest t(app_.path().toStdString() + "/");
        // Answers for the three dialogs in the order they are opened: cancelled, a configuration,
        // and a file that is none.
        t.dialogs.files = {std::nullopt, (app_.path() + "/home.cfg").toStdString(),
                           (app_.path() + "/start.bat").toStdString()};
        t.gui.ShowStatusText("before");
        t.gui.ShowTrayPicture(TrayPicture::Error);
        // setChecked changes the button without raising its command. Together with the timer
        // started by hand this gives a running timer, which loading a file with TIMER = 0 has to
        // stop again.
        t.Find<QAction>("timerToggleAction")->setChecked(true);
        t.Timer()->start(1000);

        t.Trigger("openConfigAction");  // cancelled
        QCOMPARE(t.Status(), std::string("before"));
        // The recorded pair is the dialog's title and its start folder, the latter with a slash at
        // the end.
        QCOMPARE(t.dialogs.fileDialogs.size(), std::size_t{1});
        QCOMPARE(t.dialogs.fileDialogs[0].first, std::string("Wähle eine Konfigurationsdatei.."));
        QCOMPARE(t.dialogs.fileDialogs[0].second, elsewhere.toStdString() + "/");

        t.Trigger("openConfigAction");
        QCOMPARE(t.Status(), std::string("  home.cfg geladen"));
        // An https template loads with the box checked whatever the SSL line says.
        QCOMPARE(t.state.config,
                 (Config{"home", "h.example", "https://x/<H>", "", "", true, false}));
        QCOMPARE(t.Find<QLineEdit>("updateUrlField")->text(), QStringLiteral("https://x/<H>"));
        QVERIFY(t.Find<QCheckBox>("sslBox")->isChecked());
        QCOMPARE(t.gui.CurrentTrayPicture(), TrayPicture::Normal);
        QVERIFY(!t.Find<QAction>("timerToggleAction")->isChecked());
        QVERIFY(!t.Timer()->isActive());
        // Only the user's own click turns it into http.
        t.Editor()->show();
        QTest::mouseClick(t.Find<QCheckBox>("sslBox"), Qt::LeftButton);
        QCOMPARE(t.state.config.updateUrl, std::string("http://x/<H>"));
        QVERIFY(!t.state.config.ssl);

        // A script picked through the filter is looked for with ".cfg" added.
        t.Trigger("openConfigAction");
        QCOMPARE(t.Status(), "  Konfiguration <start.bat.cfg> nicht vorhanden! (gesucht in " +
                                 app_.path().toStdString() + ")");
        // The failed load leaves the last good configuration in the form, and none of the three
        // dialogs has changed the working folder.
        QCOMPARE(t.state.config.name, std::string("home"));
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
        // Has to be queued before the command, because the command returns only when the dialog is
        // closed. The code runs inside the dialog's own event loop.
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
            // The dialog reads the folder in the background and fills its view bit by bit, so the
            // names are collected afresh until the saved file is among them. The result is not
            // used here; the check after the dialog reports what was listed.
            [[maybe_unused]] const bool found = QTest::qWaitFor([&] {
                listed.clear();
                if (view == nullptr) return false;
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row) {
                    listed << view->model()->index(row, 0, root).data().toString();
                }
                return listed.contains(QStringLiteral("listed.cfg"));
            });
            // Reached whether or not the file was found. An open dialog would keep the test
            // waiting for good.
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
        // The pause lets the key press be handled before the opener fails, so the message has to
        // come from watching the process to its end.
        WriteText(bin + "/xdg-open", "#!/bin/sh\nsleep 0.2\nexit 3\n");
        QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":" + path);
        // The name the program looks for: configuration name, underscore, date stamp. The file has
        // to exist, as a missing one leads to a message box instead of the opener.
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

    void closingOnlyHidesAndTheTrayBringsTheWindowBack() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        t.Trigger("editUpdateUrlAction");
        // close() returns false because the window refuses the close event and hides itself. The
        // same holds for the main window, where accepting it could end the program.
        QVERIFY(t.Editor()->close() == false);
        QVERIFY(!t.Editor()->isVisible());
        QVERIFY(t.Main()->close() == false);
        QVERIFY(!t.Main()->isVisible());
        QVERIFY(t.Find<QSystemTrayIcon>("trayIcon")->isVisible());

        // Minimised first, so a click on the tray icon has to restore the window as well as show
        // it. The click is raised as a signal, as there is no real tray to click on.
        t.Main()->showMinimized();
        emit t.Find<QSystemTrayIcon>("trayIcon")->activated(QSystemTrayIcon::Trigger);
        QVERIFY(t.Main()->isVisible());
        QVERIFY(!(t.Main()->windowState() & Qt::WindowMinimized));
    }

    void withoutATrayTheWindowStaysReachable() {
        WriteText(app_.path() + "/home.cfg", "NAME = home\n");
        // The last argument takes the tray away. A hidden window could then not be brought back,
        // so the program minimises it wherever it would otherwise hide it, here at the start with
        // a configuration and below on Esc.
        GuiUnderTest t(app_.path().toStdString() + "/", (app_.path() + "/home").toStdString(),
                       false);
        QVERIFY(t.Main()->isVisible());
        QVERIFY(t.Main()->windowState() & Qt::WindowMinimized);
        t.Main()->showNormal();
        t.Trigger("hideMainWindowAction");  // Esc
        QVERIFY(t.Main()->isVisible());
        QVERIFY(t.Main()->windowState() & Qt::WindowMinimized);
        QVERIFY(!t.gui.QuitRequested());
        // The close event is refused here too, but the request to quit is recorded instead of the
        // window being hidden.
        QVERIFY(t.Main()->close() == false);  // the close box ends the program
        QVERIFY(t.gui.QuitRequested());
    }

    void markupInRepliesAndNamesIsShownAsText() {
        GuiUnderTest t(app_.path().toStdString() + "/");
        pelorus::SetStatus(t.state, "<b>nochg</b> <img src=\"/dev/zero\">");
        QCOMPARE(t.Find<pelorus::ui::StatusLabel>("statusField")->textFormat(), Qt::PlainText);
        t.state.config.host = "h";
        // The tooltip is set as rich text, so "<", ">" and "&" from host and status are escaped
        // and line breaks become <br>. Unescaped, a server's reply could put its own markup into
        // it.
        t.gui.SetTrayTooltip("<b>bad</b>\n&x");
        QCOMPARE(
            t.Find<QSystemTrayIcon>("trayIcon")->toolTip(),
            QStringLiteral("<html>Pelorus/18.5 &gt; h<br>&lt;b&gt;bad&lt;/b&gt;<br>&amp;x</html>"));

        // A real message box, answered by the test once it is up.
        t.dialogs.defaultAnswer.reset();
        // Starts at a value other than the expected one, so the comparison fails if the box was
        // never seen.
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
        // Queued before the loop starts, because RunEventLoop does not return until the program is
        // told to quit.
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

        // Labels give their text and frames their title. A missing control or one of another kind
        // gives an empty string, which fails the comparison.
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
        // Reads the palette at each call, so one helper shows the link's blue, then black under
        // the mouse, then blue again after it has left.
        const auto colour = [link] { return link->palette().color(QPalette::WindowText); };
        QCOMPARE(colour(), QColor(0, 0, 255));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!link->font().underline());
        // There is no real mouse, so the events for entering and leaving are sent by hand.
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
        // The earlier window may already be gone, so its old pointer is compared here and not used
        // any more after this.
        QVERIFY(again != nullptr && again != info);
        QVERIFY(Activate(again));
        QTest::keyClick(again, Qt::Key_Escape);
        QVERIFY(t.Info() == nullptr);
        t.Trigger("informationAction");
        QVERIFY(Activate(t.Info()));
        QTest::keyClick(t.Info(), Qt::Key_F1);
        QVERIFY(t.Info() == nullptr);
        t.Trigger("informationAction");
        // The close event is refused, but the window is removed all the same, unlike the other two
        // windows, which are merely hidden.
        QVERIFY(t.Info()->close() == false);  // the close box
        QVERIFY(t.Info() == nullptr);

        // From the tray with the main window hidden: centred on the screen.
        t.Main()->hide();
        // Leaves no active window for the information window to be centred on, so the screen has
        // to serve.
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
            // Lists the sizes an icon really holds. Asking for a pixmap would not do, since a
            // picture of another size would be scaled down without notice.
            const QList<QSize> available = t.gui.Image(s.id).availableSizes();
            QVERIFY2(available.contains(QSize(s.pixels, s.pixels)),
                     QByteArray::number(static_cast<int>(s.id)));
        }
        // The two tray pictures have to differ, or the check of the shown icon below would pass
        // with either of them.
        QVERIFY(!SameIcon(t.gui.Image(ImageId::TrayNormal), t.gui.Image(ImageId::TrayError)));
        t.gui.ShowTrayPicture(TrayPicture::Error);
        QVERIFY(
            SameIcon(t.Find<QSystemTrayIcon>("trayIcon")->icon(), t.gui.Image(ImageId::TrayError)));
        QVERIFY(!QApplication::windowIcon().availableSizes().isEmpty());
    }
};

// Creates the application object and runs the slots. The generated .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "test_windows.moc"
