#include "platform/KeyState.h"
#include "platform/DesignWindow.h"
#include "shell/FileTypes1.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    FileTypes1::Initialize();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirovane"));
    QApplication::setApplicationVersion(QStringLiteral(MIROVANE_VERSION));
    KeyState::instance();

    auto* window = new DesignWindow;
    window->setWindowTitle(QStringLiteral("Mirovane"));
    window->setFixedContentSize(441, 274);
    window->place(new QLabel(QStringLiteral("Mirovane")), QStringLiteral("StaticText1"), 20, 20, 400, 30);
    window->centerOnScreen();
    window->show();
    return app.exec();
}
