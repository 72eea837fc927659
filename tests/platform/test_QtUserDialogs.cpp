// The real save dialog, driven headless: the file it reports must be the
// file that is written, so that its overwrite question covers it, and the
// program's saves through it must write what the name says.

#include "TestFiles.h"
#include "picturefiles/PictureFile.h"
#include "platform/FileType.h"
#include "platform/Picture.h"
#include "platform/QtUserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Output.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const std::vector<FileType> exportTypes()
{
    return {FileType(QStringLiteral("JPEG"), QStringLiteral(".jpeg;.jpg")),
            FileType(QStringLiteral("Bitmap"), QStringLiteral(".bmp")),
            FileType(QStringLiteral("PNG"), QStringLiteral(".png"))};
}

// Runs `step` on the save dialog once it is up (and again on whatever modal
// box it opens in turn, through `onQuestion`).
void whenDialogShows(std::function<void(QFileDialog&)> step)
{
    QTimer::singleShot(0, [step] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                step(*dialog);
                return;
            }
        }
        QFAIL("no save dialog");
    });
}

// Picks a file type in the dialog's type list as a user does.
void chooseType(QFileDialog& dialog, const QString& typeName)
{
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    for (int i = 0; i < types->count(); ++i) {
        if (types->itemText(i).startsWith(typeName + QLatin1String(" ("))) {
            types->setCurrentIndex(i);
            emit types->activated(i);
            emit types->textActivated(types->itemText(i));
            return;
        }
    }
    QFAIL("no such file type");
}

void typeAndAccept(QFileDialog& dialog, const QString& name)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
    QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
}

std::vector<FileType> bitmapOnly()
{
    return {FileType(QStringLiteral("Bitmap"), QStringLiteral(".bmp"))};
}

using TestFiles::readBytes;
using TestFiles::writeBytes;

// Watches for the replace question while a dialog runs: records its text
// and answers it with the button of that caption. After the answer, `then`
// runs on the save dialog when it is still up (it must close it then).
class ReplaceQuestion : public QObject
{
public:
    ReplaceQuestion(const QString& answer, std::function<void(QFileDialog&)> then = {})
        : m_answer(answer), m_then(std::move(then))
    {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_poll.start();
    }

    QStringList asked;       // the texts of the questions, in order
    bool dialogStayedUp = false;

private:
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == m_answer) {
                button->click();
                break;
            }
        }
        QTimer::singleShot(0, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                    dialogStayedUp = true;
                    if (m_then)
                        m_then(*dialog);
                }
            }
        });
    }

    QString m_answer;
    std::function<void(QFileDialog&)> m_then;
    QTimer m_poll;
};

} // namespace

class QtUserDialogsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        FileTypes1::Initialize();
        // Save dialogs make the pictures folder of the home they find; keep
        // that inside a folder of the test's own.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    }

    // Whatever is typed, the dialog reports a name whose extension is one
    // of the offered types and the type that extension names.
    void theReportedNameSaysTheType_data()
    {
        QTest::addColumn<bool>("exportDialog");  // else the Bitmap-only dialog
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<QString>("expectedType");
        QTest::newRow("jpeg, bare") << true << "JPEG" << "pic" << "pic.jpeg" << "JPEG";
        QTest::newRow("bmp, bare") << true << "Bitmap" << "pic" << "pic.bmp" << "Bitmap";
        QTest::newRow("png, bare") << true << "PNG" << "pic" << "pic.png" << "PNG";
        QTest::newRow("png, own extension") << true << "PNG" << "pic.png" << "pic.png" << "PNG";
        QTest::newRow("jpeg, .jpg") << true << "JPEG" << "pic.jpg" << "pic.jpg" << "JPEG";
        QTest::newRow("jpeg, upper case") << true << "JPEG" << "PIC.JPG" << "PIC.JPG" << "JPEG";
        QTest::newRow("jpeg chosen, .png typed") << true << "JPEG" << "hidden4.png" << "hidden4.png" << "PNG";
        QTest::newRow("png chosen, .BMP typed") << true << "PNG" << "pic.BMP" << "pic.BMP" << "Bitmap";
        QTest::newRow("bmp chosen, .jpeg typed") << true << "Bitmap" << "pic.jpeg" << "pic.jpeg" << "JPEG";
        QTest::newRow("jpeg, unoffered .gif") << true << "JPEG" << "pic.gif" << "pic.gif.jpeg" << "JPEG";
        QTest::newRow("png, unoffered .tif") << true << "PNG" << "pic.tif" << "pic.tif.png" << "PNG";
        QTest::newRow("png, double extension") << true << "PNG" << "a.b.png" << "a.b.png" << "PNG";
        QTest::newRow("jpeg, dotted name") << true << "JPEG" << "a.b" << "a.b.jpeg" << "JPEG";
        QTest::newRow("jpeg, spaces") << true << "JPEG" << "my hidden picture" << "my hidden picture.jpeg" << "JPEG";
        QTest::newRow("jpeg, trailing dot") << true << "JPEG" << "pic." << "pic.jpeg" << "JPEG";
        QTest::newRow("bitmap only, bare") << false << "Bitmap" << "tex2" << "tex2.bmp" << "Bitmap";
        QTest::newRow("bitmap only, .Bmp") << false << "Bitmap" << "tex2.Bmp" << "tex2.Bmp" << "Bitmap";
        QTest::newRow("bitmap only, .png") << false << "Bitmap" << "tex2.png" << "tex2.png.bmp" << "Bitmap";
        QTest::newRow("bitmap only, .JPG") << false << "Bitmap" << "tex2.JPG" << "tex2.JPG.bmp" << "Bitmap";
        QTest::newRow("bitmap only, spaces") << false << "Bitmap" << "my tile" << "my tile.bmp" << "Bitmap";
    }

    void theReportedNameSaysTheType()
    {
        QFETCH(bool, exportDialog);
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, expectedFile);
        QFETCH(QString, expectedType);
        QTemporaryDir folder;
        QtUserDialogs dialogs;
        UserDialogs::FileRequest request;
        request.initialFolder = folder.path();
        request.defaultName = QStringLiteral("New Stereogram Image");
        request.types = exportDialog ? exportTypes() : bitmapOnly();
        whenDialogShows([&](QFileDialog& dialog) {
            chooseType(dialog, filter);
            typeAndAccept(dialog, typed);
        });
        const UserDialogs::FileResult result = dialogs.saveFile(nullptr, request);
        QCOMPARE(result.path, folder.filePath(expectedFile));
        QCOMPARE(result.typeName, expectedType);
        // Settling the reported name again leaves it as it is.
        const UserDialogs::FileResult again = request.saveTarget(result.path, filter);
        QCOMPARE(again.path, result.path);
        QCOMPARE(again.typeName, result.typeName);
    }

    // The question before replacing is about the file that will be written:
    // asked when that file exists, whatever the typed name was, and never
    // for a file of the typed name that will not be touched.
    void theReplaceQuestionIsAboutTheFileWritten_data()
    {
        QTest::addColumn<bool>("exportDialog");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("asked");
        QTest::newRow("bare name, extended file exists") << true << "pic.jpeg" << "pic" << "pic.jpeg" << true;
        QTest::newRow("typed name exists") << true << "pic.png" << "pic.png" << "pic.png" << true;
        QTest::newRow("bare file exists, extended does not") << true << "pic" << "pic" << "pic.jpeg" << false;
        QTest::newRow("other type's file exists") << true << "pic.png" << "pic" << "pic.jpeg" << false;
        QTest::newRow("bitmap only, typed .png exists") << false << "tex2.png" << "tex2.png" << "tex2.png.bmp" << false;
        QTest::newRow("bitmap only, extended exists") << false << "tex2.png.bmp" << "tex2.png" << "tex2.png.bmp" << true;
    }

    void theReplaceQuestionIsAboutTheFileWritten()
    {
        QFETCH(bool, exportDialog);
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(bool, asked);
        QTemporaryDir folder;
        writeBytes(folder.filePath(existing), "keep me");
        QtUserDialogs dialogs;
        UserDialogs::FileRequest request;
        request.initialFolder = folder.path();
        request.types = exportDialog ? exportTypes() : bitmapOnly();

        // Cancel keeps the dialog up; closing it then saves nothing.
        {
            ReplaceQuestion question(QStringLiteral("Cancel"), [](QFileDialog& dialog) { dialog.reject(); });
            whenDialogShows([&](QFileDialog& dialog) { typeAndAccept(dialog, typed); });
            const UserDialogs::FileResult result = dialogs.saveFile(nullptr, request);
            if (asked) {
                QCOMPARE(question.asked, QStringList{QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?").arg(written)});
                QVERIFY(question.dialogStayedUp);
                QVERIFY(result.cancelled());
            } else {
                QVERIFY(question.asked.isEmpty());
                QCOMPARE(result.path, folder.filePath(written));
            }
        }
        // Replace gives the file, asked about once.
        ReplaceQuestion question(QStringLiteral("Replace"));
        whenDialogShows([&](QFileDialog& dialog) { typeAndAccept(dialog, typed); });
        const UserDialogs::FileResult result = dialogs.saveFile(nullptr, request);
        QCOMPARE(question.asked.size(), asked ? 1 : 0);
        QCOMPARE(result.path, folder.filePath(written));
        QCOMPARE(readBytes(folder.filePath(existing)), QByteArray("keep me"));
    }

    // A folder's name typed in the name field opens the folder, as in any
    // save dialog, instead of naming a file "folder.jpeg" beside it.
    void aTypedFolderIsOpenedNotSavedTo()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        QtUserDialogs dialogs;
        UserDialogs::FileRequest request;
        request.initialFolder = folder.path();
        request.types = exportTypes();
        QString openedFolder;
        whenDialogShows([&](QFileDialog& dialog) {
            typeAndAccept(dialog, QStringLiteral("sub"));
            QTimer::singleShot(0, &dialog, [&openedFolder, &dialog] {
                openedFolder = dialog.directory().absolutePath();
                typeAndAccept(dialog, QStringLiteral("pic"));
            });
        });
        const UserDialogs::FileResult result = dialogs.saveFile(nullptr, request);
        QCOMPARE(openedFolder, QDir(folder.filePath(QStringLiteral("sub"))).absolutePath());
        QCOMPARE(result.path, folder.filePath(QStringLiteral("sub/pic.jpeg")));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("sub.jpeg"))));
    }

    // Through the program's own save: the preselected JPEG row and a typed
    // ".png" give a PNG file; declining to replace leaves the old file as it
    // was; the dialog starts in the folder it is given.
    void theProgramsSaveWritesWhatTheNameSays()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        UserDialogs::setInstance(nullptr);
        PicturePtr picture = Picture::create(30, 20);
        picture->fill(qRgb(10, 200, 30));
        // Saving once settles where later save dialogs start.
        const QString firstStart = Module1::SaveDialogFolder();
        QString startedIn;
        whenDialogShows([&](QFileDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            typeAndAccept(dialog, folder.filePath(QStringLiteral("hidden4.png")));
        });
        QVERIFY(!Module1::ExportThisPicture(picture));
        QCOMPARE(readBytes(folder.filePath(QStringLiteral("hidden4.png"))).left(8), QByteArray("\x89PNG\r\n\x1a\n"));
        QCOMPARE(PictureFile::open(folder.filePath(QStringLiteral("hidden4.png")))->size(), QSize(30, 20));
        QCOMPARE(QDir(startedIn).canonicalPath(), QDir(firstStart).canonicalPath());

        whenDialogShows([&](QFileDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            dialog.reject();
        });
        QVERIFY(Module1::SaveBMPWithDialog(picture, QStringLiteral("New Stereogram Texture")));
        QCOMPARE(QDir(startedIn).canonicalPath(), QDir(folder.path()).canonicalPath());

        writeBytes(folder.filePath(QStringLiteral("tex2.png.bmp")), "keep me");
        {
            ReplaceQuestion question(QStringLiteral("Cancel"), [](QFileDialog& dialog) { dialog.reject(); });
            whenDialogShows([&](QFileDialog& dialog) { typeAndAccept(dialog, QStringLiteral("tex2.png")); });
            QVERIFY(Module1::SaveBMPWithDialog(picture, QStringLiteral("New Stereogram Texture")));
            QCOMPARE(question.asked.size(), 1);
            QCOMPARE(readBytes(folder.filePath(QStringLiteral("tex2.png.bmp"))), QByteArray("keep me"));
            QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("tex2.png"))));
        }
        ReplaceQuestion question(QStringLiteral("Replace"));
        whenDialogShows([&](QFileDialog& dialog) { typeAndAccept(dialog, QStringLiteral("tex2.png")); });
        QVERIFY(!Module1::SaveBMPWithDialog(picture, QStringLiteral("New Stereogram Texture")));
        QCOMPARE(readBytes(folder.filePath(QStringLiteral("tex2.png.bmp"))).left(2), QByteArray("BM"));
        QCOMPARE(PictureFile::open(folder.filePath(QStringLiteral("tex2.png.bmp")))->size(), QSize(30, 20));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("tex2.png"))));
    }

    // The prompt guides above the file list; the accept button keeps its
    // own short caption instead of being stretched to carry the prompt.
    void anOpenPromptIsALineAboveTheFileList()
    {
        QTemporaryDir folder;
        QtUserDialogs dialogs;
        UserDialogs::FileRequest request;
        request.title = QStringLiteral("Select an Object Picture");
        request.prompt = QStringLiteral("Select the picture that you wish to open");
        request.initialFolder = folder.path();
        request.types = exportTypes();
        QString labelText, acceptText;
        int labelBottom = -1, listTop = -1;
        whenDialogShows([&](QFileDialog& dialog) {
            if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("promptLabel"))) {
                labelText = label->text();
                labelBottom = label->geometry().bottom();
            }
            if (auto* list = dialog.findChild<QWidget*>(QStringLiteral("splitter")))
                listTop = list->geometry().top();
            if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
                acceptText = buttons->buttons().first()->text();
            dialog.reject();
        });
        QVERIFY(dialogs.openFile(nullptr, request).cancelled());
        QCOMPARE(labelText, request.prompt);
        QVERIFY(labelBottom >= 0 && labelBottom < listTop);
        QVERIFY(!acceptText.contains(QStringLiteral("Select")));
    }
};

QTEST_MAIN(QtUserDialogsTest)
#include "test_QtUserDialogs.moc"
