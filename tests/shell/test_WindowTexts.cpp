// Every caption, row and label of every window fits the space its control
// gives it, measured with the style in use and Debian's default font, DejaVu
// Sans, which the test selects by name so that it measures the same on
// every machine.

#include "ScriptedUserDialogs.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "depthmap/frmDepthmapCreator.h"
#include "depthmap/frmTextTool.h"
#include "floating/frmFloatingObjects.h"
#include "hiddenimage/frmHiddenImage.h"
#include "hiddenimage/frmViewFullScreen.h"
#include "layers/BevelButton.h"
#include "layers/frmFringe.h"
#include "layers/frmLayer.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/cLayer.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"
#include "shell/frmPrefs.h"
#include "texture/frmCreateTexture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QtTest>

using namespace WindowTests;

namespace {

// What a control shows of one of its texts: the width and height the text
// needs and the room the control leaves it.
struct Fit
{
    // The text as the control holds it, mnemonic ampersands included; it only names the text in a
    // failure message.
    QString what;
    // Width by horizontal advance and height by the font's line height, or for a wrapped label the
    // size of the wrapped block.
    QSize needed;
    QSize room;
    // Both sides must fit; needing exactly the room counts as fitting.
    bool fits() const { return needed.width() <= room.width() && needed.height() <= room.height(); }
};

// Drops each ampersand that has a character after it and keeps that character: "Hidden &Image"
// gives "Hidden Image", and in "A && B" the first ampersand is skipped so the second is kept,
// giving "A & B". A lone ampersand at the very end is kept.
QString shownText(const QString& caption)
{
    // A mnemonic's ampersand is not drawn; a doubled one draws one.
    QString shown;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

QSize lineSize(const QFontMetrics& fm, const QString& text)
{
    // The height comes from the font alone, so even an empty text needs one full line.
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void fitsOfLabel(QLabel* label, std::vector<Fit>& out)
{
    const QFontMetrics fm(label->font());
    // The margin is taken off all four sides: a 233 x 20 contents rect with margin 2 leaves 229 x
    // 16.
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    if (label->wordWrap()) {
        // Laid out in the room's width with word wrap, the text grows in height by whole lines; a
        // single word wider than the room still reports its full width and so fails.
        const QRect used = fm.boundingRect(room, int(label->alignment()) | Qt::TextWordWrap, label->text());
        out.push_back({label->text(), used.size(), room.size()});
    } else {
        // The label's text is measured as stored, ampersands and all.
        out.push_back({label->text(), lineSize(fm, label->text()), room.size()});
    }
}

// The launcher's mode buttons draw a 32-pixel icon 6 pixels in from their
// left end and centre the caption across the whole button, so the caption
// keeps clear of the icon only within the middle of the button.
int iconReach(QPushButton* button)
{
    const QString name = button->objectName();
    // Only the launcher's two mode buttons reserve room; every other button gets 0, which skips
    // the recentring below.
    const bool launcherButton = button->window()->inherits("frmMain")
                                && (name == QLatin1String("BevelButton1") || name == QLatin1String("BevelButton2"));
    // 6 pixels of inset plus the 32-pixel icon: 38 pixels from the left end.
    return launcherButton ? 6 + 32 : 0;
}

void fitsOfPushButton(QPushButton* button, std::vector<Fit>& out)
{
    // The option is filled in as the button would paint itself, so the style returns the same
    // contents rect.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.features = QStyleOptionButton::None;
    // Default and auto-default buttons can get a wider frame in some styles, which narrows the
    // contents.
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    // A BevelButton is measured as a button with a menu, so room for the menu indicator is taken
    // off below.
    if (qobject_cast<BevelButton*>(button))
        option.features |= QStyleOptionButton::HasMenu;
    QStyle* style = button->style();
    QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // The style keeps a margin around a button's label.
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    // The margin is split between the two sides with the odd pixel on the right: a margin of 5
    // takes 2 from the left and 3 from the right.
    room.adjust(margin / 2, 0, -(margin - margin / 2), 0);
    if (option.features & QStyleOptionButton::HasMenu)
        room.adjust(0, 0, -style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button), 0);
    // Since the caption is centred across the whole button, it may only use the span that keeps
    // clear of the icon at both ends: on a 218-wide launcher button with a margin of 6 that starts
    // 44 pixels in from each end, leaving 130.
    if (const int icon = iconReach(button))
        room = QRect(icon + margin, room.top(), button->width() - 2 * (icon + margin), room.height());
    // What is drawn is measured, with mnemonic ampersands removed.
    out.push_back({button->text(), lineSize(QFontMetrics(button->font()), shownText(button->text())), room.size()});
}

void fitsOfCheckable(QAbstractButton* button, QStyle::SubElement contents, std::vector<Fit>& out)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The contents sub-element the caller picks is the part beside the check or radio indicator.
    const QRect room = button->style()->subElementRect(contents, &option, button);
    out.push_back({button->text(), lineSize(QFontMetrics(button->font()), shownText(button->text())), room.size()});
}

void fitsOfComboBox(QComboBox* combo, std::vector<Fit>& out)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    // The label is drawn one pixel in from each side of the edit field.
    const QRect room = combo->style()
                           ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                           .adjusted(1, 0, -1, 0);
    const QFontMetrics fm(combo->font());
    // Every item is measured against the edit field, not only the current one, since any of them
    // can be chosen; an empty combo box adds nothing.
    for (int i = 0; i < combo->count(); ++i)
        out.push_back({combo->itemText(i), lineSize(fm, combo->itemText(i)), room.size()});
}

void fitsOfGroupBox(QGroupBox* box, std::vector<Fit>& out)
{
    // A box without a title draws no text and adds nothing, as with the launcher's group box.
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The room starts where the style puts the title and runs to the box's right edge at the
    // title's height, so the title may use the whole width to its right.
    const QRect room = QRect(label.left(), label.top(), box->width() - label.left(), label.height());
    out.push_back({box->title(), lineSize(QFontMetrics(box->font()), shownText(box->title())), room.size()});
}

void fitsOfLineEdit(QLineEdit* field, std::vector<Fit>& out)
{
    // An empty field shows nothing and is skipped.
    if (field->text().isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(field);
    // The frame width is set as the field's own frame gives it, 0 without a frame, since it
    // changes the contents rect the style returns.
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    out.push_back({field->text(), lineSize(QFontMetrics(field->font()), field->text()), room.size()});
}

std::vector<Fit> fitsOf(QWidget* control)
{
    std::vector<Fit> out;
    // Each control goes to at most one measurer; any other kind of widget gives an empty list and
    // counts for nothing.
    if (auto* label = qobject_cast<QLabel*>(control))
        fitsOfLabel(label, out);
    else if (auto* button = qobject_cast<QPushButton*>(control))
        fitsOfPushButton(button, out);
    else if (auto* check = qobject_cast<QCheckBox*>(control))
        fitsOfCheckable(check, QStyle::SE_CheckBoxContents, out);
    else if (auto* radio = qobject_cast<QRadioButton*>(control))
        fitsOfCheckable(radio, QStyle::SE_RadioButtonContents, out);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        fitsOfComboBox(combo, out);
    else if (auto* box = qobject_cast<QGroupBox*>(control))
        fitsOfGroupBox(box, out);
    else if (auto* field = qobject_cast<QLineEdit*>(control))
        fitsOfLineEdit(field, out);
    return out;
}

} // namespace

// Runs one measuring pass for each window listed in the data function, each window made fresh
// after a fixture reset.
class WindowTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Measurements are only comparable across machines with the pinned font, so the whole run
        // stops with pinnedFontMissing if it cannot be set.
        QVERIFY2(pinApplicationFont(), pinnedFontMissing);
        // Checks that a design-sized font really resolves to the pinned family rather than a
        // substitute.
        QCOMPARE(QFontInfo(DesignWindow::designFont(12)).family(), QStringLiteral("DejaVu Sans"));
        // A fixed version gives the About box's version line the same width on every run.
        QCoreApplication::setApplicationVersion(QStringLiteral("10.20.30"));
    }

    void init()
    {
        // Each window is requested from a reset fixture, so no edits from another row carry over.
        WindowFixture::reset();
        Module1::r = std::make_shared<RandomSource>(1);
    }

    void cleanup() { WindowFixture::reset(); }

    void everyTextFitsItsControl_data()
    {
        QTest::addColumn<QString>("window");
        // Every name here must have a branch in make, or the row fails at the null check.
        for (const char* name : {"frmMain", "frmAbout", "frmPrefs", "frmHiddenImage", "frmViewFullScreen",
                                 "frmDepthmapCreator", "frmTextTool", "frmCreateTexture", "frmFloatingObjects",
                                 "frmLayer", "frmFringe"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyTextFitsItsControl()
    {
        QFETCH(QString, window);
        DesignWindow* w = make(window);
        QVERIFY(w);
        QStringList clipped;
        int measured = 0;
        // findChildren searches all descendants of the content area, so controls inside group
        // boxes are measured too.
        for (QWidget* control : w->content()->findChildren<QWidget*>()) {
            for (const Fit& fit : fitsOf(control)) {
                ++measured;
                // Each failure reads like: BevelButton1 "Hidden &Image" needs 140 x 15 in 130 x
                // 15.
                if (!fit.fits())
                    clipped << QStringLiteral("%1 \"%2\" needs %3 x %4 in %5 x %6")
                                   .arg(control->objectName(), fit.what)
                                   .arg(fit.needed.width()).arg(fit.needed.height())
                                   .arg(fit.room.width()).arg(fit.room.height());
            }
        }
        // Guards against a window that measured nothing and would pass with no check made.
        QVERIFY(measured > 0);
        // All clipped texts of the window are reported together, joined by semicolons.
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

private:
    DesignWindow* make(const QString& name)
    {
        // Each name returns that window's shared instance; an unknown name returns nullptr.
        if (name == QLatin1String("frmMain"))
            return frmMain::instance();
        if (name == QLatin1String("frmAbout"))
            return frmAbout::instance();
        if (name == QLatin1String("frmPrefs"))
            return frmPrefs::instance();
        if (name == QLatin1String("frmHiddenImage"))
            return frmHiddenImage::instance();
        if (name == QLatin1String("frmViewFullScreen"))
            return frmViewFullScreen::instance();
        if (name == QLatin1String("frmDepthmapCreator"))
            return frmDepthmapCreator::instance();
        if (name == QLatin1String("frmTextTool"))
            return frmTextTool::instance();
        if (name == QLatin1String("frmCreateTexture"))
            return frmCreateTexture::instance();
        if (name == QLatin1String("frmFloatingObjects"))
            return frmFloatingObjects::instance();
        if (name == QLatin1String("frmLayer")) {
            // A fresh default cLayer is put in Module1::useThisLayer before the layer window is
            // requested.
            Module1::useThisLayer = std::make_shared<cLayer>();
            return frmLayer::instance();
        }
        if (name == QLatin1String("frmFringe"))
            return frmFringe::instance();
        return nullptr;
    }
};

QTEST_MAIN(WindowTextsTest)
#include "test_WindowTexts.moc"
