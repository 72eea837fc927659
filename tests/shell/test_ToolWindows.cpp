// Tool windows belong to the window that opened them: each is that window's
// modal dialog, centred on it, except the layer editor, which stands beside
// the floating-objects view when the screen has room. Run on a 1600 x 1000
// screen whose windows have frames.

#include "ScriptedUserDialogs.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"

#include "depthmap/frmDepthmapCreator.h"
#include "depthmap/frmTextTool.h"
#include "floating/frmFloatingObjects.h"
#include "hiddenimage/frmHiddenImage.h"
#include "layers/frmFringe.h"
#include "layers/frmLayer.h"
#include "platform/Canvas.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/cLayer.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"
#include "shell/frmPrefs.h"
#include "texture/frmCreateTexture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// What a tool window was like while it was up.
struct Opening
{
    // Most-derived class name of the tool window, matched against the table's tools column.
    QString tool;
    // Empty when the window has no parent, so it then matches no opener in the table.
    QString parent;
    // True only if the window was the active modal widget while its script ran.
    bool inFront = false;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::WindowType type = Qt::Widget;
    // Frame geometries include the window frame, so the centring and overlap checks compare whole
    // windows; parentFrame stays a null QRect without a parent.
    QRect frame;
    QRect parentFrame;
};

// Null gives an empty string rather than crashing, which lets a parentless window fail the opener
// comparison instead.
QString classOf(const QObject* o)
{
    return o ? QString::fromLatin1(o->metaObject()->className()) : QString();
}

} // namespace

class ToolWindowsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set from WindowFixture::reset in init; each script pushed onto its modalScripts is handed a
    // tool window as it comes up, which every route below relies on.
    ScriptedUserDialogs* m_dialogs = nullptr;
    // Filled by note scripts; cleared in init and after addLayer so only the openings under test
    // are checked.
    std::vector<Opening> m_openings;

    // A modal script that notes how the tool window stands, then runs `then`
    // (by default the window is closed after the script).
    std::function<void(DesignWindow&)> note(std::function<void(DesignWindow&)> then = {})
    {
        // `then` is captured by value because the lambda is stored in modalScripts and runs after
        // note has returned.
        return [this, then](DesignWindow& w) {
            Opening o;
            o.tool = classOf(&w);
            o.parent = classOf(w.parentWidget());
            // Read inside the script, that is while the window is up as a modal dialog.
            o.inFront = QApplication::activeModalWidget() == &w;
            o.modality = w.windowModality();
            o.type = w.windowType();
            o.frame = w.frameGeometry();
            // A parentless window keeps a null parentFrame, which the centring check would then
            // measure against.
            if (w.parentWidget())
                o.parentFrame = w.parentWidget()->frameGeometry();
            m_openings.push_back(o);
            // The outer window's note is stored before `then` may open a nested tool; the test
            // sorts the openings afterwards, so noting order does not matter.
            if (then)
                then(w);
        };
    }

    // The floating-objects singleton after WindowTests::shownWindow, used as the opener of the
    // floating routes.
    static frmFloatingObjects* floatingWindow() { return WindowTests::shownWindow(frmFloatingObjects::instance()); }

    // 60 x 40 pattern used both as layer content and, written to a BMP, as the fringe route's
    // loaded picture.
    static PicturePtr objectPicture() { return TestPictures::patternPicture(60, 40); }

    // Adds a layer with a picture through the layer editor.
    void addLayer(frmFloatingObjects* w)
    {
        // Gives the layer under edit its picture directly and sets DidPictureLoad, so no file
        // dialog is needed before PushButton3 is clicked.
        m_dialogs->modalScripts.push_back([](DesignWindow& window) {
            auto& editor = static_cast<frmLayer&>(window);
            Module1::useThisLayer->Image = objectPicture();
            editor.DidPictureLoad = true;
            editor.PushButton3()->click();
        });
        // PushButton1 opens the layer editor, as in the "adding a layer" route, and the script
        // above runs inside it.
        w->PushButton1()->click();
        // The added layer's editor opening is dropped so the editing route sees only the second
        // editor.
        m_openings.clear();
    }

private Q_SLOTS:
    void init()
    {
        // Keeps the dialogs object that reset installs for this test; the next reset replaces it.
        m_dialogs = &WindowFixture::reset();
        m_openings.clear();
    }

    // Closes whatever a failed test left open so it cannot leak into the next one.
    void cleanup() { WindowFixture::reset(); }

    void toolWindowsBelongToTheirOpener_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("tools");
        // openers[i] is the window expected to have opened tools[i]; the two lists line up by
        // index.
        QTest::addColumn<QStringList>("openers");
        auto row = [](const char* route, QStringList tools, QStringList openers) {
            QTest::newRow(route) << QString::fromLatin1(route) << tools << openers;
        };
        row("launcher: About", {"frmAbout"}, {"frmMain"});
        row("launcher: Preferences", {"frmPrefs"}, {"frmMain"});
        row("hidden image: Preferences", {"frmPrefs"}, {"frmHiddenImage"});
        row("hidden image: texture generator", {"frmCreateTexture"}, {"frmHiddenImage"});
        row("hidden image: depth-map creator", {"frmDepthmapCreator"}, {"frmHiddenImage"});
        // Two openings are checked: the text tool inside the depth-map creator, and the creator
        // inside the hidden-image window.
        row("depth-map creator: text tool", {"frmTextTool", "frmDepthmapCreator"},
            {"frmDepthmapCreator", "frmHiddenImage"});
        row("floating objects: Preferences", {"frmPrefs"}, {"frmFloatingObjects"});
        row("floating objects: texture generator", {"frmCreateTexture"}, {"frmFloatingObjects"});
        row("floating objects: adding a layer", {"frmLayer"}, {"frmFloatingObjects"});
        row("floating objects: editing a layer", {"frmLayer"}, {"frmFloatingObjects"});
        row("layer editor: fringe tool", {"frmFringe", "frmLayer"}, {"frmLayer", "frmFloatingObjects"});
    }

    void toolWindowsBelongToTheirOpener()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, tools);
        QFETCH(QStringList, openers);

        if (route == QLatin1String("launcher: About")) {
            m_dialogs->modalScripts.push_back(note());
            QVERIFY(frmMain::instance()->chooseMenuItem(QStringLiteral("mnuAbout")));
        } else if (route == QLatin1String("launcher: Preferences")) {
            m_dialogs->modalScripts.push_back(note());
            QVERIFY(frmMain::instance()->chooseMenuItem(QStringLiteral("mnuPrefs")));
        } else if (route.startsWith(QLatin1String("hidden image: ")) || route.startsWith(QLatin1String("depth-map"))) {
            frmHiddenImage* w = WindowTests::shownWindow(frmHiddenImage::instance());
            // The default covers the depth-map and text-tool routes: "depth-map creator: text
            // tool" ends with neither suffix below, so it opens mnuCreateDepthmap.
            QString item = QStringLiteral("mnuCreateDepthmap");
            if (route.endsWith(QLatin1String("Preferences")))
                item = QStringLiteral("mnuPrefs");
            else if (route.endsWith(QLatin1String("texture generator")))
                item = QStringLiteral("mnuCreateHiddenTexture");
            if (route.endsWith(QLatin1String("text tool"))) {
                // The creator's script queues the text tool's script before clicking BevelButton4,
                // so that script is waiting when the text tool comes up inside the creator's modal
                // run.
                m_dialogs->modalScripts.push_back(note([this](DesignWindow& creator) {
                    m_dialogs->modalScripts.push_back(note([](DesignWindow& window) {
                        auto& caption = static_cast<frmTextTool&>(window);
                        caption.EditField1->setText(QStringLiteral("Hi"));
                        caption.PushButton1->click();
                    }));
                    static_cast<frmDepthmapCreator&>(creator).BevelButton4->click();
                }));
            } else {
                m_dialogs->modalScripts.push_back(note());
            }
            QVERIFY(w->chooseMenuItem(item));
        } else if (route.startsWith(QLatin1String("floating objects: "))) {
            frmFloatingObjects* w = floatingWindow();
            if (route.endsWith(QLatin1String("Preferences"))) {
                m_dialogs->modalScripts.push_back(note());
                QVERIFY(w->chooseMenuItem(QStringLiteral("mnuPrefs")));
            } else if (route.endsWith(QLatin1String("texture generator"))) {
                m_dialogs->modalScripts.push_back(note());
                QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingCreateTexture")));
            } else if (route.endsWith(QLatin1String("adding a layer"))) {
                m_dialogs->modalScripts.push_back(note());
                w->PushButton1()->click();
            } else {
                // Editing needs an existing layer, so one is added first; its opening is then
                // cleared inside addLayer.
                addLayer(w);
                m_dialogs->modalScripts.push_back(note());
                w->PushButton2()->click();
            }
        } else if (route == QLatin1String("layer editor: fringe tool")) {
            frmFloatingObjects* w = floatingWindow();
            m_dialogs->modalScripts.push_back(note([this](DesignWindow& window) {
                auto& editor = static_cast<frmLayer&>(window);
                // The fringe tool works on a loaded picture.
                m_dialogs->openAnswers.push_back(
                    {TestPictures::writeBmp(m_dir.path(), QStringLiteral("object.bmp"), objectPicture()),
                     QStringLiteral("All Images")});
                editor.PushButton1()->click();
                // Waits for the chosen picture to be read before the fringe tool is opened.
                ScriptedUserDialogs::waitForChosenPictures();
                // Queued before the click so the fringe tool's own opening is noted.
                m_dialogs->modalScripts.push_back(note());
                QTest::mouseClick(editor.PushButton5(), Qt::LeftButton);
            }));
            w->PushButton1()->click();
        } else {
            // A table row matching none of the routes above fails the test.
            QFAIL("unknown route");
        }

        // Openings are noted as each tool comes up: the inner one last, but
        // its note is taken first, while the outer tool's script runs.
        QCOMPARE(int(m_openings.size()), tools.size());
        // Orders openings as the table lists tools so openers[i] lines up; a tool missing from the
        // table gets index -1 and sorts first, then fails the name comparison.
        std::sort(m_openings.begin(), m_openings.end(), [&](const Opening& a, const Opening& b) {
            return tools.indexOf(a.tool) < tools.indexOf(b.tool);
        });
        for (int i = 0; i < tools.size(); ++i) {
            const Opening& o = m_openings[size_t(i)];
            QCOMPARE(o.tool, tools[i]);
            QCOMPARE(o.parent, openers[i]);
            // Every tool must be the frontmost application-modal dialog while its script runs.
            QVERIFY(o.inFront);
            QCOMPARE(o.modality, Qt::ApplicationModal);
            QCOMPARE(o.type, Qt::Dialog);
            // The layer editor's placement is checked in layerEditorStandsBesideTheView instead.
            if (o.tool == QLatin1String("frmLayer"))
                continue;
            // The framework's placement of a dialog: centred on its parent.
            const QPoint off = o.frame.center() - o.parentFrame.center();
            QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1 is %2,%3 off the centre of %4")
                                                                .arg(o.tool).arg(off.x()).arg(off.y())
                                                                .arg(o.parent)));
        }
    }

    // The layer editor leaves the view it updates in sight: beside the
    // floating-objects window where the screen has room, else beside the
    // view, else where a dialog goes, centred on its opener.
    void layerEditorStandsBesideTheView_data()
    {
        // Index into PopupMenu3; the row names give 0 as 640x480, 2 as 1024x768 and 4 as 1360x768.
        QTest::addColumn<int>("sizeRow");
        // besideWindow: the editor must miss the whole floating-objects frame; beside: it must at
        // least miss the view.
        QTest::addColumn<bool>("besideWindow");
        QTest::addColumn<bool>("beside");
        QTest::newRow("640x480 view: room beside the window") << 0 << true << true;
        QTest::newRow("1024x768 view: room beside the view") << 2 << false << true;
        QTest::newRow("1360x768 view: no room") << 4 << false << false;
    }

    void layerEditorStandsBesideTheView()
    {
        QFETCH(int, sizeRow);
        QFETCH(bool, besideWindow);
        QFETCH(bool, beside);
        frmFloatingObjects* w = floatingWindow();
        // Chosen before the editor opens so the view already has the row's size.
        w->PopupMenu3()->setCurrentIndex(sizeRow);
        QRect view;
        // Captures by reference; safe only because the script runs inside the click below while
        // `view` and `w` are alive.
        m_dialogs->modalScripts.push_back(note([&](DesignWindow&) {
            // The canvas rectangle in global coordinates, comparable with frame geometries.
            view = QRect(w->Canvas1()->mapToGlobal(QPoint(0, 0)), w->Canvas1()->size());
        }));
        w->PushButton1()->click();
        QCOMPARE(int(m_openings.size()), 1);
        const Opening& o = m_openings[0];
        const QRect area = w->screen()->availableGeometry();
        // Whatever the placement, the editor must lie inside the screen's available area.
        QVERIFY(area.contains(o.frame));
        if (beside) {
            QVERIFY2(!o.frame.intersects(view), qPrintable(QStringLiteral("editor %1,%2 %3x%4 over the view")
                                                               .arg(o.frame.x()).arg(o.frame.y())
                                                               .arg(o.frame.width()).arg(o.frame.height())));
            // With besideWindow false the editor overlaps the window but not the view, as in the
            // 1024x768 row.
            QCOMPARE(!o.frame.intersects(o.parentFrame), besideWindow);
        } else {
            // With no room the editor falls back to a dialog's place, centred within the same
            // 2-pixel tolerance.
            const QPoint off = o.frame.center() - o.parentFrame.center();
            QVERIFY(off.manhattanLength() <= 2);
        }
    }
};

int main(int argc, char** argv)
{
    // The rows' outcomes depend on this 1600 x 1000 screen size.
    return WindowTests::runOnScreen<ToolWindowsTest>(argc, argv, 1600, 1000);
}

#include "test_ToolWindows.moc"
