#include "shell/App.h"

#include "platform/PrinterSetup.h"
#include "platform/RandomSource.h"
#include "shell/Module1Globals.h"
#include "shell/iniClass.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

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
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir(dataFolder).mkpath(QStringLiteral("BrellMirovane"));
    Module1::myINI = std::make_shared<iniClass>(QDir(dataFolder).filePath(QStringLiteral("BrellMirovane/Mirovane.ini")));
    Initialize();
}

void App::Initialize()
{
    Module1::r = std::make_shared<RandomSource>();
    QString value;
    if (Module1::myINI->GetPreference(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"), value) == 0)
        Default2SampleFolders = true;
    else
        Default2SampleFolders = value.toDouble() == 1.0;
    if (Module1::myINI->GetPreference(QStringLiteral("PageSetup"), QStringLiteral("Settings"), value) > 0) {
        auto setup = std::make_shared<PrinterSetup>();
        if (setup->setSetupString(QString::fromUtf8(QByteArray::fromBase64(value.toLatin1()))))
            Module1::myPrinterSetup = setup;
    }
}
