// The information window on Qt's offscreen platform.
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "gui/window_test.h"
#include "support/gui_fixture.h"

using pelorus::test::Activate;
using pelorus::test::Entry;
using pelorus::test::GuiUnderTest;
using pelorus::test::ReadAll;

class InfoWindowTest : public QObject, public pelorus::test::WindowFolder {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SetUpFolder()); }
    void init() { QVERIFY(EnterFolder()); }
    void cleanup() { LeaveFolder(); }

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
        QVERIFY(text("infoTips").contains("Mehrere Hostnamen beim selben Anbieter"));
        {
            // The tip of the host-name list makes the tips longer: none may be cut off.
            const QWidget* tips = t.InfoControl("infoTips");
            QVERIFY(tips->heightForWidth(tips->width()) <= tips->height());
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
        Entry(t.TrayMenu(), "trayInformationAction")->trigger();
        QVERIFY((t.Info()->frameGeometry().center() -
                 QApplication::primaryScreen()->availableGeometry().center())
                    .manhattanLength() <= 2);
    }
};

QTEST_MAIN(InfoWindowTest)
#include "test_info_window.moc"
