#pragma once

#include <QObject>

// The application object: one for the program's lifetime. It handles the
// application's open event (settings folder, preferences file, random
// generator, stored page setup).
class App : public QObject
{
    Q_OBJECT

public:
    static App* instance();

    // Open dialogs start in the matching sample folder when true.
    bool Default2SampleFolders = false;

    void Event_Open();
    void Initialize();

private:
    App();
};
