#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Every log message of the process while it lives, from any thread, of every category and level
// (the rules switch all of them on); each still goes on to the handler that was installed before
// (the core's log file). One at a time; made and destroyed on the test's thread.
class CoreLogCapture
{
public:
    CoreLogCapture()
    {
        {
            QMutexLocker locker(&mutex());
            active() = true;
            lines().clear();
        }
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        previous() = qInstallMessageHandler(&CoreLogCapture::handle);
    }
    ~CoreLogCapture()
    {
        qInstallMessageHandler(previous());
        QLoggingCategory::setFilterRules(QString());
        QMutexLocker locker(&mutex());
        active() = false;
    }

    CoreLogCapture(const CoreLogCapture &) = delete;
    CoreLogCapture &operator=(const CoreLogCapture &) = delete;

    QStringList taken() const
    {
        QMutexLocker locker(&mutex());
        return lines();
    }

    // The captured lines that hold any of the texts as a whole (no letter or digit right before or
    // after it, so a six-digit code does not match inside a longer number), compared without case.
    QStringList linesHolding(const QStringList &texts) const
    {
        QList<QRegularExpression> expressions;
        for (const QString &text : texts) {
            if (!text.isEmpty())
                expressions.append(QRegularExpression(
                    QStringLiteral("(?<![A-Za-z0-9])%1(?![A-Za-z0-9])").arg(QRegularExpression::escape(text)),
                    QRegularExpression::CaseInsensitiveOption));
        }
        QStringList found;
        for (const QString &line : taken()) {
            for (const QRegularExpression &expression : expressions) {
                if (expression.match(line).hasMatch()) {
                    found.append(line);
                    break;
                }
            }
        }
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker locker(&mutex());
            if (active())
                lines().append(message);
        }
        if (previous())
            previous()(type, context, message);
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
