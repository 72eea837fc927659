// The real save dialog, driven headless: the file it reports must be the
// file that is written, so that its own overwrite question covers it.

#include "platform/FileType.h"
#include "platform/QtUserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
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

} // namespace

class QtUserDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void aNameTypedBareGetsTheChosenTypesExtension_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<QString>("expectedType");
        QTest::newRow("jpeg") << QStringLiteral("JPEG") << QStringLiteral("pic") << QStringLiteral("pic.jpeg") << QStringLiteral("JPEG");
        QTest::newRow("bmp") << QStringLiteral("Bitmap") << QStringLiteral("pic") << QStringLiteral("pic.bmp") << QStringLiteral("Bitmap");
        QTest::newRow("png") << QStringLiteral("PNG") << QStringLiteral("pic") << QStringLiteral("pic.png") << QStringLiteral("PNG");
        QTest::newRow("typed extension kept") << QStringLiteral("PNG") << QStringLiteral("pic.png") << QStringLiteral("pic.png") << QStringLiteral("PNG");
    }

    void aNameTypedBareGetsTheChosenTypesExtension()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, expectedFile);
        QFETCH(QString, expectedType);
        QTemporaryDir folder;
        QtUserDialogs dialogs;
        UserDialogs::FileRequest request;
        request.initialFolder = folder.path();
        request.defaultName = QStringLiteral("New Stereogram Image");
        request.types = exportTypes();
        whenDialogShows([&](QFileDialog& dialog) {
            chooseType(dialog, filter);
            typeAndAccept(dialog, typed);
        });
        const UserDialogs::FileResult result = dialogs.saveFile(nullptr, request);
        QCOMPARE(result.path, folder.filePath(expectedFile));
        QCOMPARE(result.typeName, expectedType);
    }

    // A bare name whose file with the type's extension already exists must
    // be asked about before it is replaced; declining keeps the dialog up.
    void replacingTheExtendedFileIsAskedFirst()
    {
        QTemporaryDir folder;
        QFile existing(folder.filePath(QStringLiteral("pic.jpeg")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        existing.close();

        QtUserDialogs dialogs;
        UserDialogs::FileRequest request;
        request.initialFolder = folder.path();
        request.types = exportTypes();
        bool asked = false;
        whenDialogShows([&](QFileDialog& dialog) {
            typeAndAccept(dialog, QStringLiteral("pic"));
            QTimer::singleShot(50, [&asked, &dialog] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = true;
                    if (QAbstractButton* no = box->button(QMessageBox::No))
                        no->click();
                    else
                        box->reject();
                }
                QTimer::singleShot(0, &dialog, &QFileDialog::reject);
            });
        });
        const UserDialogs::FileResult result = dialogs.saveFile(nullptr, request);
        QVERIFY(asked);
        QVERIFY(result.cancelled());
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
