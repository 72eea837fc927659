/*
 * Exercises the Create Texture window through Qt Test: each case gets a fresh temporary folder
 * holding the ini file and a reset set of scripted dialogs, then opens the window through its
 * accessor and checks layout, stored preferences, controls, exits and menus. Answers are queued on
 * the scripted dialogs object before the action that asks for them, and the questions asked are
 * read back from it afterwards. Closing goes through a button click followed by flushing deferred
 * deletes, so the next accessor call builds a fresh window that rereads the stored settings.
 * Results leave the window through Module1::gPicture and the ini file, which the cases inspect
 * directly.
 */
#include "ScriptedUserDialogs.h"
#include "SwatchLook.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "picturefiles/PictureFile.h"
#include "platform/Canvas.h"
#include "shell/Module1Globals.h"
#include "shell/iniClass.h"
#include "texture/frmCreateTexture.h"
#include "texture/frmCreateTextureRectangle3.h"
#include "texture/mbTextureCreator.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Default swatch colours: after opening with no preferences swatch 0 is Black and the others
// White.
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);

// Ends every line, the last one included, with a carriage return (char 13), the line ending the
// ini comparisons expect; {"[A]", "k=1"} gives "[A]\rk=1\r".
QString crLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QChar(13);
    return text;
}

// Lists the indices of swatches not explicitly hidden; isHidden rather than isVisible, so the
// answer holds before the window is shown.
QList<int> shownSwatches(const frmCreateTexture& w)
{
    QList<int> shown;
    for (int k = 0; k < 6; ++k) {
        if (!w.Rectangle3(k)->isHidden())
            shown << k;
    }
    return shown;
}

// Builds 0 to n-1, the expected result of shownSwatches when the first n swatches show;
// firstSwatches(4) is {0, 1, 2, 3}.
QList<int> firstSwatches(int n)
{
    QList<int> list;
    for (int k = 0; k < n; ++k)
        list << k;
    return list;
}

// Collects each distinct pixel value of the picture, so a case can check which colours a tile uses
// without regard to how often.
QSet<QRgb> coloursOf(const Picture& picture)
{
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    return colours;
}

} // namespace

// Each private slot is one Qt Test case; init and cleanup run around every one, so no case sees
// another's ini file, dialog answers or window.
class CreateTextureWindowTest : public QObject
{
    Q_OBJECT

    ScriptedUserDialogs* dialogs = nullptr;
    // Owns the per-case temporary folder; init replaces it, which deletes the previous folder
    // together with its ini file.
    std::unique_ptr<QTemporaryDir> folder;

    // The path init hands to Module1::myINI, so the window's stored preferences land in this
    // case's folder.
    QString iniPath() const { return folder->filePath(QStringLiteral("Mirovane.ini")); }

    // Returns the raw file as Latin-1, or an empty string when it cannot be opened, so an absent
    // file and an empty one read the same.
    QString iniText() const
    {
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(file.readAll());
    }

    // Overwrites the ini with the given text before the window opens, letting a case start from
    // chosen preferences.
    void writeIni(const QString& text) const
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toLatin1());
    }

    // Closes the window through "&Cancel" and lets it go.
    static void cancel(frmCreateTexture* w)
    {
        w->PushButton5()->click();
        // The window is released by a deferred delete; flushing it here destroys the window before
        // the caller continues, which theAccessorReturnsTheOpenWindow relies on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Queues the colour the scripted colour dialog will answer, then presses swatch k at (5, 5),
    // inside its 60 by 10 rectangle, so the press asks for and receives that colour.
    static void chooseSwatchColour(ScriptedUserDialogs& dialogs, frmCreateTexture& w, int k, const QColor& colour)
    {
        dialogs.colorAnswers.push_back(colour);
        QTest::mouseClick(w.Rectangle3(k), Qt::LeftButton, {}, QPoint(5, 5));
    }

private Q_SLOTS:
    // Each case starts from a reset dialog script, an empty temporary folder and a fresh iniClass
    // on it, so no preference is stored unless the case writes one.
    void init()
    {
        dialogs = &WindowFixture::reset();
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        // Replacing the shared ini object makes the window read and write only this case's file.
        Module1::myINI = std::make_shared<iniClass>(iniPath());
    }

    // Resets the shared fixture after each case, as init does before it.
    void cleanup() { WindowFixture::reset(); }

    // ------------------------------------------------------------ design

    void controlsStandWhereDesigned_data()
    {
        // Each row names a control as control() looks it up and gives its designed rectangle in
        // content coordinates; the six swatches share one name and are told apart by index.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(246, 14, 206, 176);
        QTest::newRow("StaticText1") << "StaticText1" << QRect(264, 40, 113, 20);
        QTest::newRow("PopupMenu1") << "PopupMenu1" << QRect(391, 40, 47, 20);
        QTest::newRow("Rectangle3(0)") << "Rectangle3(0)" << QRect(264, 80, 60, 10);
        QTest::newRow("Rectangle3(1)") << "Rectangle3(1)" << QRect(378, 80, 60, 10);
        QTest::newRow("Rectangle3(2)") << "Rectangle3(2)" << QRect(264, 102, 60, 10);
        QTest::newRow("Rectangle3(3)") << "Rectangle3(3)" << QRect(378, 102, 60, 10);
        QTest::newRow("Rectangle3(4)") << "Rectangle3(4)" << QRect(264, 124, 60, 10);
        QTest::newRow("Rectangle3(5)") << "Rectangle3(5)" << QRect(378, 124, 60, 10);
        QTest::newRow("PushButton2") << "PushButton2" << QRect(293, 152, 113, 22);
        QTest::newRow("PushButton3") << "PushButton3" << QRect(89, 202, 69, 22);
        QTest::newRow("Canvas1") << "Canvas1" << QRect(51, 46, 144, 144);
        QTest::newRow("Separator1") << "Separator1" << QRect(20, 240, 432, 4);
        QTest::newRow("PushButton1") << "PushButton1" << QRect(339, 258, 113, 22);
        QTest::newRow("PushButton5") << "PushButton5" << QRect(20, 258, 113, 22);
        QTest::newRow("PopupMenu2") << "PopupMenu2" << QRect(20, 14, 206, 20);
    }

    void controlsStandWhereDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        frmCreateTexture* w = frmCreateTexture::instance();
        QWidget* control = w->control(name);
        QVERIFY(control);
        // The geometry is relative to content(), which the next check confirms is the parent.
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->parentWidget(), w->content());
    }

    void windowIsDesigned()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        QCOMPARE(w->contentSize(), QSize(472, 300));
        QCOMPARE(w->windowTitle(), QStringLiteral("Create Texture"));
        QVERIFY(!w->hasCloseBox());
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w->PushButton1()->text(), QStringLiteral("&Use Texture"));
        // Use Texture is the default button, which is what lets Return accept the window in
        // returnPressesUseTexture.
        QVERIFY(w->PushButton1()->isDefault());
        QCOMPARE(w->PushButton5()->text(), QStringLiteral("&Cancel"));
        QCOMPARE(w->PushButton2()->text(), QStringLiteral("Randomize"));
        QCOMPARE(w->PushButton3()->text(), QStringLiteral("Remix"));
        QCOMPARE(w->StaticText1()->text(), QStringLiteral("Number of Colors"));
        QCOMPARE(w->GroupBox1()->title(), QString());
        QStringList counts, kinds;
        for (int i = 0; i < w->PopupMenu1()->count(); ++i)
            counts << w->PopupMenu1()->itemText(i);
        for (int i = 0; i < w->PopupMenu2()->count(); ++i)
            kinds << w->PopupMenu2()->itemText(i);
        // Count choices run from 2 to 6, so row index r stands for r + 2 colours; kind index 0,
        // Random Static, is the one under which the colour group is enabled.
        QCOMPARE(counts, QStringList({"2", "3", "4", "5", "6"}));
        QCOMPARE(kinds, QStringList({"Random Static", "Fractal", "Dots", "Squares", "Stars", "Smiley Faces"}));
        for (int k = 0; k < 6; ++k) {
            // Each swatch reports its own index while all six share the object name Rectangle3.
            QCOMPARE(w->Rectangle3(k)->Index(), k);
            QCOMPARE(w->Rectangle3(k)->objectName(), QStringLiteral("Rectangle3"));
        }
        // A press at the design's left 378, top 80 lands on swatch 1.
        QCOMPARE(w->content()->childAt(QPoint(380, 82)), w->Rectangle3(1));
        // Timer1 fires once, 10 ms after being started; menuBarIsDesignedAndShared waits for it to
        // go idle before refreshing the menus.
        QVERIFY(w->Timer1()->isSingleShot());
        QCOMPARE(w->Timer1()->interval(), 10);
    }

    void aNewWindowStartsFromTheDesign()
    {
        // Constructing directly rather than through instance() gives the window as designed: all
        // swatches white, three shown, row "2", kind 0, everything enabled and no tile.
        auto* w = new frmCreateTexture;  // the open event has not run
        for (int k = 0; k < 6; ++k)
            QCOMPARE(w->Rectangle3(k)->fillColor(), White);
        QCOMPARE(shownSwatches(*w), QList<int>({0, 1, 2}));
        QCOMPARE(w->PopupMenu1()->currentText(), QStringLiteral("2"));
        QCOMPARE(w->PopupMenu2()->currentIndex(), 0);
        QVERIFY(w->GroupBox1()->isEnabled());
        QVERIFY(w->PushButton1()->isEnabled() && w->PushButton2()->isEnabled() && w->PushButton3()->isEnabled()
                && w->PushButton5()->isEnabled());
        QVERIFY(!w->currentTile());

        // With no tile yet the preview is a white square in a black frame.
        const QImage shot = w->Canvas1()->grab().toImage();
        QCOMPARE(shot.size(), QSize(144, 144));
        // (0,0), (143,143) and (143,70) lie on the 1-pixel frame; (1,1) and (72,72) lie inside it.
        QCOMPARE(shot.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(143, 143), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(143, 70), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(shot.pixel(72, 72), qRgb(255, 255, 255));
        delete w;
    }

    void theAccessorReturnsTheOpenWindow()
    {
        // instance() returns the same window while it is open; once it is closed and destroyed,
        // the next call builds a new one that is not closed.
        frmCreateTexture* first = frmCreateTexture::instance();
        QCOMPARE(frmCreateTexture::instance(), first);
        // The QPointer turns null once the cancelled window is destroyed by the deferred delete
        // that cancel flushes.
        QPointer<frmCreateTexture> gone(first);
        cancel(first);
        QVERIFY(!gone);
        frmCreateTexture* second = frmCreateTexture::instance();
        QVERIFY(second);
        QVERIFY(!second->isClosed());
    }

    // ------------------------------------------------------------ settings

    void firstOpeningWithoutPreferences()
    {
        // Through instance() the open event has run: with no preferences swatch 0 turns black, the
        // count stays at row "2" with only swatches 0 and 1 shown, one fewer than the design, and
        // a 144 by 144 tile is built from just black and white.
        frmCreateTexture* w = frmCreateTexture::instance();
        QCOMPARE(w->Rectangle3(0)->fillColor(), Black);
        for (int k = 1; k < 6; ++k)
            QCOMPARE(w->Rectangle3(k)->fillColor(), White);
        QCOMPARE(w->PopupMenu1()->currentText(), QStringLiteral("2"));
        QCOMPARE(shownSwatches(*w), QList<int>({0, 1}));
        QVERIFY(w->currentTile());
        QCOMPARE(w->currentTile()->size(), QSize(144, 144));
        QCOMPARE(coloursOf(*w->currentTile()), QSet<QRgb>({qRgb(0, 0, 0), qRgb(255, 255, 255)}));

        // The defaults, unchanged, are nothing to store.
        cancel(w);
        // No ini file at all means closing wrote nothing, not even an empty section.
        QVERIFY(!QFile::exists(iniPath()));
    }

    // Closing stores only what the user changed, each key in its place: a
    // new section after the others, a new key at the end of its section.
    void closingStoresOnlyTheChangedValues()
    {
        // Color1 starts at FF and Color0 at 0; the Prefs section holds other settings and must
        // come back unchanged.
        writeIni(crLines({"[Prefs]", "Default2SampleFolders=1", "[TextureCreator]", "Color1=FF", "Color0=0"}));
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        // (1,2,3) stores as 10203, upper-case hex without leading zeros, and green (0,255,0) as
        // FF00; Color1 is rewritten in place, Color3 is appended after Color0, and Color0,
        // untouched by the user, keeps its text.
        chooseSwatchColour(*dialogs, *w, 3, QColor(1, 2, 3));
        chooseSwatchColour(*dialogs, *w, 1, QColor(0, 255, 0));
        cancel(w);
        QCOMPARE(iniText(), crLines({"[Prefs]", "Default2SampleFolders=1", "[TextureCreator]", "Color1=FF00",
                                     "Color0=0", "Color3=10203"}));
    }

    // Another copy of the program stored its settings while this one had
    // the window open: closing keeps every one this window left as it came,
    // and stores the one the user chose here, even chosen back to the colour
    // it was.
    void anotherCopysSettingsSurviveThisWindowsClose()
    {
        // The window reads these on opening; the second iniClass then rewrites Color0, Color1 and
        // NumOfColors and adds Color2 while the window is open.
        writeIni(crLines({"[TextureCreator]", "Color0=0", "Color1=FFFFFF", "NumOfColors=0"}));
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        iniClass other(iniPath());
        for (const auto& [key, value] : {std::pair{"Color0", "FF0000"}, {"Color1", "FF"}, {"Color2", "FF00"},
                                         {"NumOfColors", "4"}})
            QVERIFY(other.SetPreference(QStringLiteral("TextureCreator"), QString::fromLatin1(key), QString::fromLatin1(value)));
        // Swatch 0 goes to navy and then back to black, the value it opened with; it still counts
        // as chosen, so closing writes Color0=0 over the other copy's FF0000.
        chooseSwatchColour(*dialogs, *w, 0, QColor(0, 0, 0x80));
        chooseSwatchColour(*dialogs, *w, 0, QColor(0, 0, 0));
        cancel(w);
        // Color1=FF and NumOfColors=4 are the other copy's values, kept because the user never
        // touched them here, and Color2 stays where that copy appended it.
        QCOMPARE(iniText(), crLines({"[TextureCreator]", "Color0=0", "Color1=FF", "NumOfColors=4", "Color2=FF00"}));
    }

    void colourAndCountSurviveReopening()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        w->PopupMenu1()->setCurrentIndex(3);  // "5"
        // (0,18,52) is 0x001234 and (0,100,0) is 0x006400, the values read back below.
        chooseSwatchColour(*dialogs, *w, 0, QColor(0, 18, 52));
        chooseSwatchColour(*dialogs, *w, 4, QColor(0, 100, 0));
        // Use Texture closes the window; flushing deferred deletes destroys it, so instance()
        // below must reread the file.
        w->PushButton1()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QString value;
        QVERIFY(Module1::myINI->GetPreference("TextureCreator", "Color0", value) > 0);
        QCOMPARE(value.toUInt(nullptr, 16), 0x1234u);
        Module1::myINI->GetPreference("TextureCreator", "Color4", value);
        QCOMPARE(value.toUInt(nullptr, 16), 0x6400u);
        // NumOfColors holds the row index, 3 for "5", not the count itself.
        Module1::myINI->GetPreference("TextureCreator", "NumOfColors", value);
        QCOMPARE(value, QStringLiteral("3"));

        // The reopened window restores row 3, shows swatches 0 to 4 and both chosen colours.
        w = frmCreateTexture::instance();
        QCOMPARE(w->PopupMenu1()->currentText(), QStringLiteral("5"));
        QCOMPARE(shownSwatches(*w), firstSwatches(5));
        QCOMPARE(w->Rectangle3(0)->fillColor(), QColor(0, 18, 52));
        QCOMPARE(w->Rectangle3(4)->fillColor(), QColor(0, 100, 0));
    }

    void cancelledChangesAndHiddenColoursAreKept()
    {
        // Six distinct colours, one per swatch, so each can be traced after its swatch is hidden
        // and shown again.
        const QList<QColor> colours = {QColor(1, 2, 3), QColor(40, 50, 60), QColor(255, 0, 0),
                                       QColor(0, 255, 0), QColor(0, 0, 255), QColor(9, 9, 9)};
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        w->PopupMenu1()->setCurrentIndex(4);  // "6"
        for (int k = 0; k < 6; ++k)
            chooseSwatchColour(*dialogs, *w, k, colours[k]);
        // Dropping to two colours hides swatches 2 to 5, yet the cancel below still stores their
        // colours.
        w->PopupMenu1()->setCurrentIndex(0);  // "2"
        QCOMPARE(shownSwatches(*w), firstSwatches(2));
        cancel(w);

        // Reopened, only two swatches show; raising the count to six reveals the four hidden ones
        // with the colours chosen before the cancel.
        w = frmCreateTexture::instance();
        QCOMPARE(shownSwatches(*w), firstSwatches(2));
        w->PopupMenu1()->setCurrentIndex(4);
        QCOMPARE(shownSwatches(*w), firstSwatches(6));
        for (int k = 0; k < 6; ++k)
            QCOMPARE(w->Rectangle3(k)->fillColor(), colours[k]);
    }

    // A value that is not entirely a colour counts as absent: the swatch
    // keeps its default, as the floating-objects window's swatches do.
    void storedColoursFollowOneStrictRule_data()
    {
        // key picks the swatch by its last digit, value is the stored text, and expected is the
        // swatch's colour after opening.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("hex digits") << "Color3" << "1234" << QColor(0, 18, 52);
        QTest::newRow("lower case") << "Color3" << "a0b4f0" << QColor(160, 180, 240);
        QTest::newRow("leading zeros") << "Color3" << "0000FF" << QColor(0, 0, 255);
        // Seven digits are expected to give red, the low 24 bits FF0000 of the value.
        QTest::newRow("more than six digits") << "Color3" << "1FF0000" << QColor(255, 0, 0);
        // Empty and malformed values fall back to the swatch's default: black for swatch 0, white
        // for the others.
        QTest::newRow("empty value, swatch 0") << "Color0" << "" << Black;
        QTest::newRow("empty value, swatch 2") << "Color2" << "" << White;
        QTest::newRow("not hexadecimal, swatch 0") << "Color0" << "blue" << Black;
        QTest::newRow("not hexadecimal, swatch 5") << "Color5" << "12G4" << White;
        QTest::newRow("prefixed") << "Color5" << "&hFF" << White;
        QTest::newRow("negative") << "Color1" << "-1" << White;
        QTest::newRow("leading digits then junk") << "Color1" << "12xz" << White;
        QTest::newRow("trailing semicolon") << "Color2" << "A0B4F0;" << White;
        QTest::newRow("blank before") << "Color0" << " FF" << Black;
        // Seventeen hex digits exceed 64 bits, and this value counts as absent, unlike the
        // seven-digit row above.
        QTest::newRow("more than 16 digits") << "Color4" << "1FFFFFFFFFFA0B4F0" << White;
    }

    void storedColoursFollowOneStrictRule()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QColor, expected);
        writeIni(crLines({"[TextureCreator]", key + "=" + value}));
        frmCreateTexture* w = frmCreateTexture::instance();
        // key.right(1).toInt() turns "Color3" into swatch 3.
        QCOMPARE(w->Rectangle3(key.right(1).toInt())->fillColor(), expected);
        // A bad stored value must not stop the window from opening.
        QVERIFY(!w->isClosed());
    }

    // Likewise the count: a row index in decimal digits, or the designed row.
    void storedCountFollowsOneStrictRule_data()
    {
        // value is the stored NumOfColors text and row the popup row the window opens on; any
        // rejected value falls back to row 0, the designed "2".
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("row");
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("2") << "2" << 2;
        QTest::newRow("4") << "4" << 4;
        // Leading zeros are accepted: "03" is row 3.
        QTest::newRow("leading zero") << "03" << 3;
        QTest::newRow("fraction") << "3.9" << 0;
        QTest::newRow("blank after") << "3 " << 0;
        QTest::newRow("trailing junk") << "3x" << 0;
        // Row 5 would be a sixth entry; the popup has rows 0 to 4 only.
        QTest::newRow("past the last row") << "5" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("not a number") << "many" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void storedCountFollowsOneStrictRule()
    {
        QFETCH(QString, value);
        QFETCH(int, row);
        writeIni(crLines({"[TextureCreator]", "NumOfColors=" + value}));
        frmCreateTexture* w = frmCreateTexture::instance();
        QCOMPARE(w->PopupMenu1()->currentIndex(), row);
        // Row r shows r + 2 swatches, so row 3 shows swatches 0 to 4.
        QCOMPARE(shownSwatches(*w), firstSwatches(row + 2));
    }

    // ------------------------------------------------------------ controls

    void theCountShowsAsManySwatches_data()
    {
        // Each data row is a sequence of popup rows applied in turn, covering growing, shrinking
        // and growing back.
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("3") << QList<int>{1};
        QTest::newRow("6 then 2") << QList<int>{4, 0};
        QTest::newRow("6, 2, then 6") << QList<int>{4, 0, 4};
        QTest::newRow("5 then 4") << QList<int>{3, 2};
    }

    void theCountShowsAsManySwatches()
    {
        QFETCH(QList<int>, rows);
        frmCreateTexture* w = frmCreateTexture::instance();
        QList<QColor> before;
        for (int k = 0; k < 6; ++k)
            before << w->Rectangle3(k)->fillColor();
        for (int row : rows) {
            // Tiles are compared by pointer: each count change must build a new tile.
            const PicturePtr oldTile = w->currentTile();
            w->PopupMenu1()->setCurrentIndex(row);
            QCOMPARE(shownSwatches(*w), firstSwatches(row + 2));
            QVERIFY(w->currentTile() != oldTile);
        }
        // Hiding and showing swatches leaves every swatch colour as it was.
        for (int k = 0; k < 6; ++k)
            QCOMPARE(w->Rectangle3(k)->fillColor(), before[k]);
    }

    void randomStaticUsesOnlyTheCountedSwatches()
    {
        // Six distinct colours, with row 1 meaning three colours.
        writeIni(crLines({"[TextureCreator]", "Color0=FF0000", "Color1=FF00", "Color2=FF", "Color3=FFFF00",
                          "Color4=FF00FF", "Color5=FFFF", "NumOfColors=1"}));
        frmCreateTexture* w = frmCreateTexture::instance();
        // Only the first three swatches' colours, red, green and blue, appear in the tile.
        QCOMPARE(coloursOf(*w->currentTile()), QSet<QRgb>({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}));
        w->PopupMenu1()->setCurrentIndex(4);
        // At row 4 all six colours appear in the 144 by 144 tile.
        QCOMPARE(coloursOf(*w->currentTile()).size(), 6);
    }

    void otherKindsDisableTheColourGroup_data()
    {
        // Kinds 1 to 5 are every kind after Random Static.
        QTest::addColumn<int>("kind");
        for (int kind = 1; kind <= 5; ++kind)
            QTest::addRow("kind %d", kind) << kind;
    }

    void otherKindsDisableTheColourGroup()
    {
        QFETCH(int, kind);
        frmCreateTexture* w = frmCreateTexture::instance();
        // Row 2 (four colours) is set first so the return to Random Static can be checked to keep
        // it.
        w->PopupMenu1()->setCurrentIndex(2);
        PicturePtr tile = w->currentTile();
        w->PopupMenu2()->setCurrentIndex(kind);
        QVERIFY(w->currentTile() != tile);
        QCOMPARE(w->currentTile()->size(), QSize(144, 144));
        // The colour controls and Randomize are disabled while Remix stays enabled.
        QVERIFY(!w->GroupBox1()->isEnabled());
        QVERIFY(!w->StaticText1()->isEnabled());
        QVERIFY(!w->PopupMenu1()->isEnabled());
        QVERIFY(!w->PushButton2()->isEnabled());
        for (int k = 0; k < 6; ++k) {
            QVERIFY(!w->Rectangle3(k)->isEnabled());
            // Greyed, as every disabled swatch of the program is drawn.
            if (w->Rectangle3(k)->isVisible()) {
                // An empty string from wrongLook means the swatch is drawn as expected for its
                // state; otherwise the text becomes the failure message.
                const QString wrong = SwatchLook::wrongLook(w->Rectangle3(k));
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            }
        }
        QVERIFY(w->PushButton3()->isEnabled());

        tile = w->currentTile();
        // Back to Random Static: a new tile, the controls enabled again, the count and its four
        // swatches kept.
        w->PopupMenu2()->setCurrentIndex(0);
        QVERIFY(w->currentTile() != tile);
        QVERIFY(w->GroupBox1()->isEnabled() && w->PopupMenu1()->isEnabled() && w->PushButton2()->isEnabled());
        for (int k = 0; k < 6; ++k) {
            QVERIFY(w->Rectangle3(k)->isEnabled());
            if (w->Rectangle3(k)->isVisible()) {
                const QString wrong = SwatchLook::wrongLook(w->Rectangle3(k));
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            }
        }
        QCOMPARE(w->PopupMenu1()->currentIndex(), 2);
        QCOMPARE(shownSwatches(*w), firstSwatches(4));
        // With swatch 0 black and swatches 1 to 3 white, the tile may contain no colour but black
        // and white.
        QVERIFY(coloursOf(*w->currentTile()).subtract({qRgb(0, 0, 0), qRgb(255, 255, 255)}).isEmpty());
    }

    void pressingASwatchAsksForItsColour_data()
    {
        // confirmed decides whether the scripted colour dialog answers a colour or is cancelled.
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void pressingASwatchAsksForItsColour()
    {
        QFETCH(bool, confirmed);
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        const PicturePtr tile = w->currentTile();
        // nullopt scripts a cancelled dialog.
        dialogs->colorAnswers.push_back(confirmed ? std::optional<QColor>(QColor(12, 34, 56)) : std::nullopt);
        // A press at (30, 5), the middle of the 60-wide swatch, must ask exactly once.
        QTest::mouseClick(w->Rectangle3(1), Qt::LeftButton, {}, QPoint(30, 5));
        const auto asked = dialogs->askedOf("color");
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].prompt, QStringLiteral("Select a Color"));
        // Cancelling leaves swatch 1 white; swatch 0 is untouched either way, and the tile is
        // rebuilt even when the dialog was cancelled.
        QCOMPARE(w->Rectangle3(1)->fillColor(), confirmed ? QColor(12, 34, 56) : White);
        QCOMPARE(w->Rectangle3(0)->fillColor(), Black);
        QVERIFY(w->currentTile() != tile);
    }

    void remixAndRandomizeMakeNewTiles()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        PicturePtr tile = w->currentTile();
        // Remix (PushButton3) and Randomize (PushButton2) each replace the tile.
        w->PushButton3()->click();
        QVERIFY(w->currentTile() != tile);
        tile = w->currentTile();
        w->PushButton2()->click();
        QVERIFY(w->currentTile() != tile);
        QCOMPARE(w->currentTile()->size(), QSize(144, 144));
        // Random static in a scheme of its own: far more than the two swatch colours.
        QVERIFY(coloursOf(*w->currentTile()).size() > 100);
        // Randomize leaves the swatch colours and the count row as they were.
        QCOMPARE(w->Rectangle3(0)->fillColor(), Black);
        QCOMPARE(w->PopupMenu1()->currentIndex(), 0);
    }

    void thePreviewShowsTheTileInAFrame()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        w->PushButton2()->click();
        // The grab is converted to RGB32 so its pixel values compare directly with the tile's.
        const QImage shot = w->Canvas1()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const PicturePtr tile = w->currentTile();
        // Inside the 1-pixel frame, canvas pixel (x, y) equals tile pixel (x, y): the tile is
        // drawn from the canvas origin and the frame covers its outer ring.
        for (int y = 1; y < 143; ++y)
            for (int x = 1; x < 143; ++x)
                QCOMPARE(shot.pixel(x, y), tile->pixel(x, y));
        // Each of the four 144-pixel border lines is black.
        for (int i = 0; i < 144; ++i) {
            QCOMPARE(shot.pixel(i, 0), qRgb(0, 0, 0));
            QCOMPARE(shot.pixel(0, i), qRgb(0, 0, 0));
            QCOMPARE(shot.pixel(i, 143), qRgb(0, 0, 0));
            QCOMPARE(shot.pixel(143, i), qRgb(0, 0, 0));
        }
    }

    // ------------------------------------------------------------ exits

    void useTextureHandsBackACopyOfTheTile()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        w->PushButton2()->click();
        // Use Texture stores a separate picture with the same pixels in Module1::gPicture, not the
        // window's own tile pointer.
        const PicturePtr tile = w->currentTile();
        w->PushButton1()->click();
        QVERIFY(w->isClosed());
        QVERIFY(Module1::gPicture);
        QVERIFY(Module1::gPicture != tile);
        QCOMPARE(Module1::gPicture->size(), QSize(144, 144));
        QVERIFY(TestPictures::samePixels(*Module1::gPicture, *tile));
    }

    void everyOtherExitLeavesTheSlotEmpty_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closed by the program") << "close";
    }

    void everyOtherExitLeavesTheSlotEmpty()
    {
        QFETCH(QString, how);
        // A 10 by 10 picture is put in the slot first so that clearing it is visible.
        Module1::gPicture = Picture::create(10, 10);
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        // Row 2 differs from the default, so each exit writes NumOfColors=2 and nothing else.
        w->PopupMenu1()->setCurrentIndex(2);
        // The three exits: the Cancel button, the Escape key and a close requested by code.
        if (how == "cancel")
            w->PushButton5()->click();
        else if (how == "escape")
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        QVERIFY(w->isClosed());
        QVERIFY(!Module1::gPicture);
        QCOMPARE(iniText(), crLines({"[TextureCreator]", "NumOfColors=2"}));  // stored on this exit too
    }

    void returnPressesUseTexture()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        // Return reaches the default button, Use Texture, which fills the slot.
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(w->isClosed());
        QVERIFY(Module1::gPicture);
        QCOMPARE(Module1::gPicture->size(), QSize(144, 144));
    }

    // Seven values that cannot be stored make one failure message, and the
    // window closes as asked with its tile handed over.
    void settingsThatCannotBeStoredAreReportedOnce()
    {
        // An ordinary file is created and the ini path placed inside it as if it were a folder, so
        // no write to it can succeed.
        const QString blocker = folder->filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Module1::myINI = std::make_shared<iniClass>(blocker + QStringLiteral("/Mirovane.ini"));
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        // Opening with the unreachable file raises no dialog.
        QVERIFY(dialogs->asked.empty());
        // Row 4 and six chosen colours give seven changed values: six colours plus the count.
        w->PopupMenu1()->setCurrentIndex(4);
        for (int k = 0; k < 6; ++k)
            chooseSwatchColour(*dialogs, *w, k, QColor(k, k, k));
        w->PushButton1()->click();
        QVERIFY(w->isClosed());
        QVERIFY(Module1::gPicture);
        // All seven failures make one message, with icon 2, saying the settings could not be
        // saved; the tile is still handed over.
        QCOMPARE(dialogs->messages().size(), 1);
        QCOMPARE(dialogs->askedOf(QStringLiteral("message")).front().message.icon, 2);
        QVERIFY2(dialogs->messages().front().contains(QStringLiteral("could not be saved")),
                 qPrintable(dialogs->messages().front()));
    }

    void theWindowManagerCannotCloseIt()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        // A close from the window manager is refused: the window stays open and nothing is
        // written.
        WindowTests::closeFromWindowManager(w);
        QVERIFY(!w->isClosed());
        QVERIFY(iniText().isEmpty());
    }

    void openersShowItModallyAndReadTheSlot()
    {
        // The script runs while the modal window is up: it chooses Dots and presses Use Texture.
        dialogs->modalScripts.push_back([](DesignWindow& window) {
            auto& w = static_cast<frmCreateTexture&>(window);
            w.PopupMenu2()->setCurrentIndex(2);
            w.PushButton1()->click();
        });
        // showModal returns after the script closes the window, with the slot filled.
        frmCreateTexture::instance()->showModal();
        QCOMPARE(dialogs->askedOf("modal").size(), size_t(1));
        QCOMPARE(dialogs->askedOf("modal")[0].windowName, QStringLiteral("frmCreateTexture"));
        QVERIFY(Module1::gPicture);
        QCOMPARE(Module1::gPicture->size(), QSize(144, 144));

        // A run that ends without either button (the script does nothing).
        dialogs->modalScripts.push_back(nullptr);
        // The slot the first run filled is empty after this run.
        frmCreateTexture::instance()->showModal();
        QVERIFY(!Module1::gPicture);
    }

    // ------------------------------------------------------------ menus

    void menuBarIsDesignedAndShared()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        // Two menus, File and Help, each with one item: Save Texture on Ctrl+S and Open Help in
        // Browser with no shortcut.
        QCOMPARE(w->menuBarWidget()->actions().size(), 2);
        QCOMPARE(w->FileMenu()->title(), QStringLiteral("&File"));
        QCOMPARE(w->HelpMenu()->title(), QStringLiteral("&Help"));
        QCOMPARE(w->menuBarWidget()->actions()[0]->menu(), w->FileMenu());
        QCOMPARE(w->FileMenu()->actions().size(), 1);
        QCOMPARE(w->FileMenu()->actions()[0], w->mnuSaveTexture());
        QCOMPARE(w->mnuSaveTexture()->text(), QStringLiteral("Save Texture"));
        QCOMPARE(w->mnuSaveTexture()->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(w->HelpMenu()->actions().size(), 1);
        QCOMPARE(w->mnuTextureHelp()->text(), QStringLiteral("Open Help in Browser"));
        QVERIFY(w->mnuTextureHelp()->shortcut().isEmpty());
        // mbTextureCreator() returns the same object on each call.
        QCOMPARE(&mbTextureCreator(), &mbTextureCreator());

        // Re-applied once after opening: still the same bar, both items on.
        QTRY_VERIFY(!w->Timer1()->isActive());
        w->refreshMenus();
        QCOMPARE(w->menuBarWidget()->actions().size(), 2);
        QVERIFY(w->mnuSaveTexture()->isEnabled());
        QVERIFY(w->mnuTextureHelp()->isEnabled());
        // Squares disables the colour group but leaves both menu items enabled.
        w->PopupMenu2()->setCurrentIndex(3);
        w->refreshMenus();
        QVERIFY(w->mnuSaveTexture()->isEnabled());
        QVERIFY(w->mnuTextureHelp()->isEnabled());
    }

    void saveTexture_data()
    {
        QTest::addColumn<QString>("name");    // empty: the dialog is cancelled
        QTest::addColumn<QString>("written"); // the file expected, empty for none
        QTest::addColumn<bool>("reported");
        // An empty name queues no answer, so the save dialog is cancelled; a name without .bmp
        // gets it added; a missing folder makes the write fail with one message.
        QTest::newRow("cancelled") << "" << "" << false;
        QTest::newRow("name without extension") << "tile" << "tile.bmp" << false;
        QTest::newRow("name with extension") << "tile.bmp" << "tile.bmp" << false;
        QTest::newRow("folder missing") << "no/such/folder/tile.bmp" << "" << true;
    }

    void saveTexture()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(bool, reported);
        frmCreateTexture* w = frmCreateTexture::instance();
        w->PushButton2()->click();
        // The answer holds the full path in the temporary folder and the chosen type name.
        if (!name.isEmpty())
            dialogs->saveAnswers.push_back({folder->filePath(name), QStringLiteral("Bitmap")});
        QVERIFY(w->chooseMenuItem("mnuSaveTexture"));

        const auto asked = dialogs->askedOf("save");
        QCOMPARE(asked.size(), size_t(1));
        // Every run asks once, offering the default name New Stereogram Texture and the single
        // type Bitmap.
        QCOMPARE(asked[0].file.defaultName, QStringLiteral("New Stereogram Texture"));
        QCOMPARE(asked[0].file.types.size(), size_t(1));
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("Bitmap"));
        QCOMPARE(dialogs->askedOf("message").size(), size_t(reported ? 1 : 0));
        if (reported)
            QCOMPARE(dialogs->askedOf("message")[0].message.icon, 2);
        // Saving leaves the window open and hands nothing to Module1::gPicture.
        QVERIFY(!w->isClosed());
        QVERIFY(!Module1::gPicture);

        QDir dir(folder->path());
        // The filters catch a written .bmp file and a tile file with any other ending.
        const QStringList files = dir.entryList({"*.bmp", "tile*"}, QDir::Files);
        if (written.isEmpty()) {
            QVERIFY(files.isEmpty());
            return;
        }
        QCOMPARE(files, QStringList({written}));
        QFile raw(folder->filePath(written));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // The file begins with the BM signature of a BMP, and reading it back gives the tile's
        // pixels.
        QCOMPARE(raw.read(2), QByteArray("BM"));
        const PicturePtr saved = PictureFile::open(folder->filePath(written));
        QVERIFY(TestPictures::samePixels(*saved, *w->currentTile()));
    }

    void theShortcutSaves()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        w->show();
        // The window must be active for Ctrl+S to reach its menu shortcut.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(dialogs->askedOf("save").size(), size_t(1));
    }

    void helpOpensTheTexturePage()
    {
        frmCreateTexture* w = frmCreateTexture::instance();
        QVERIFY(w->chooseMenuItem("mnuTextureHelp"));
        // The page itself when the help folder is beside the program, else
        // the help's index; the notice only when there is no help at all.
        if (dialogs->openedUrls.empty()) {
            QCOMPARE(dialogs->messages(), QStringList({"Unable to find help files."}));
        } else {
            QCOMPARE(dialogs->openedUrls.size(), size_t(1));
            const QString opened = dialogs->openedUrls[0].toLocalFile();
            QVERIFY2(opened.endsWith("help/CreateTexture.htm") || opened.endsWith("index.html"), qPrintable(opened));
        }
        // Opening help leaves the window open.
        QVERIFY(!w->isClosed());
    }
};

// QTEST_MAIN builds the application and runs every private slot of the test class in declaration
// order.
QTEST_MAIN(CreateTextureWindowTest)
#include "test_frmCreateTexture.moc"
