#pragma once

#include <QObject>
#include <QString>

// The application object: one for the program's lifetime. It handles the
// application's open event (settings folder, preferences file, random
// generator, stored page setup).
class App : public QObject
{
    Q_OBJECT

public:
    static App* instance();

    // The folder that holds the settings, and the preferences file's name.
    static const QString SettingsFolderName;  // "BrellMirovane"
    static const QString PreferencesFileName; // "Mirovane.ini"

    // Open dialogs start in the matching sample folder when true.
    bool Default2SampleFolders = false;

    // Runs once at start-up, before the event loop.
    void Event_Open();
    // Reads the shell's own settings; the last step of Event_Open.
    void Initialize();

private:
    App();
};
