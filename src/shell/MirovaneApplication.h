#pragma once

#include <QApplication>

// The program's application object on the Qt side. An exception that leaves
// an event handler would otherwise end the program: here it is shown to the
// user instead, and the program goes on.
class MirovaneApplication : public QApplication
{
    Q_OBJECT

public:
    MirovaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& text);
    bool m_reporting = false;
};
