#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// The log lines of the chats area and the default category while it lives, written from any
// thread; the previous handler and rules come back when it goes. One at a time, made and destroyed
// on the test's thread.
class ChatsLogCapture
{
public:
    ChatsLogCapture()
    {
        {
            QMutexLocker locker(&mutex());
            lines().clear();
            active() = true;
        }
        QLoggingCategory::setFilterRules(QStringLiteral("c.chats.*=true"));
        previous() = qInstallMessageHandler(&ChatsLogCapture::handle);
    }
    ~ChatsLogCapture()
    {
        qInstallMessageHandler(previous());
        QLoggingCategory::setFilterRules(QString());
        QMutexLocker locker(&mutex());
        active() = false;
    }

    ChatsLogCapture(const ChatsLogCapture &) = delete;
    ChatsLogCapture &operator=(const ChatsLogCapture &) = delete;

    // The lines holding the text.
    QStringList holding(const QString &text) const
    {
        QMutexLocker locker(&mutex());
        return lines().filter(text);
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker locker(&mutex());
        if (active())
            lines().append(message);
    }
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static bool &active()
    {
        static bool value = false;
        return value;
    }
    static QStringList &lines()
    {
        static QStringList value;
        return value;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler value = nullptr;
        return value;
    }
};
