#include "shell/App.h"

#include "platform/PrinterSetup.h"
#include "platform/RandomSource.h"
#include "shell/Module1Globals.h"
#include "shell/iniClass.h"
#include "shell/modINICheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QStandardPaths>

const QString App::SettingsFolderName = QStringLiteral("BrellMirovane");
const QString App::PreferencesFileName = QStringLiteral("Mirovane.ini");

App::App() = default;

App* App::instance()
{
    static App* app = new App;
    return app;
}

void App::Event_Open()
{
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(true);
    modINICheck::CheckINILocation(SettingsFolderName);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString iniPath;
    // Without an application-data folder nothing can be kept: every setting
    // then reads as absent and every write is dropped.
    if (!dataFolder.isEmpty()) {
        const QDir settings(QDir(dataFolder).filePath(SettingsFolderName));
        QDir().mkpath(settings.path());
        iniPath = settings.filePath(PreferencesFileName);
    }
    Module1::myINI = std::make_shared<iniClass>(iniPath);
    Module1::myINI->RemoveStaleTemporaryFiles();
    Initialize();
}

void App::Initialize()
{
    Module1::r = std::make_shared<RandomSource>();

    // Only "0" and "1" are ever written. An absent or empty value means the
    // sample folders, as on a first run; any other value must read as 1.
    QString value;
    Default2SampleFolders = true;
    if (Module1::myINI->GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value) > 0) {
        // The value is read as a number the way text-to-number conversion
        // reads it: its leading number, 0 when it starts with none.
        static const QRegularExpression leadingNumber(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
        const QRegularExpressionMatch match = leadingNumber.match(value);
        Default2SampleFolders = match.hasMatch() && match.captured(0).trimmed().toDouble() == 1.0;
    }
    // The flag as the preferences dialog writes it: closing the dialog with
    // the box as it came is then no change, and another copy's choice stays.
    Module1::myINI->TakeValue(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"),
                              Default2SampleFolders ? QStringLiteral("1") : QStringLiteral("0"));

    if (Module1::myINI->GetPreference(QStringLiteral("PageSetup"), QStringLiteral("Settings"), value) > 0) {
        const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        auto setup = std::make_shared<PrinterSetup>();
        // A setup that does not decode counts as none stored.
        if (decoded && setup->setSetupString(QString::fromUtf8(*decoded)))
            Module1::myPrinterSetup = setup;
    }
}
