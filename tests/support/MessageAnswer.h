#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

// Answers the next message box with one key, pressed where a user's key
// goes: the box's focused button, or the box. A box that takes no key is
// closed by the test, so that it fails the test instead of hanging it.
class MessageAnswer : public QObject
{
public:
    explicit MessageAnswer(int key) : m_key(key)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_poll.start(10);
    }

    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool answered = false;
    bool closedByKey = false;

private:
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        m_poll.stop();
        text = box->text();
        icon = box->icon();
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, Qt::Key(m_key));
        closedByKey = !box->isVisible();
        if (!closedByKey)
            box->done(QMessageBox::Ok);
        answered = true;
    }

    int m_key;
    QTimer m_poll;
};
