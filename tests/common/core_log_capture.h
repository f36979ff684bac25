#pragma once

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <mutex>

// Every log message of the process while it lives, from any thread, of every category and level
// (the rules switch all of them on); each still goes on to the handler that was installed before
// (the core's log file). Made and destroyed on the test's thread. A second one made while one lives
// shares its lines from then on; the handler before the first comes back when the last goes (one
// that took the handler of the first as its previous one would hand every line to itself). The lock
// is a standard one, which the thread sanitizer sees.
class CoreLogCapture
{
public:
    CoreLogCapture()
    {
        {
            // Core threads log all the time: the handler they may enter at once must find the
            // previous one set, so both are set under the lock it reads them with.
            const std::lock_guard<std::mutex> locker(mutex());
            lines().clear();
            if (depth()++ == 0) {
                active() = true;
                previous() = qInstallMessageHandler(&CoreLogCapture::handle);
            }
        }
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    }
    ~CoreLogCapture()
    {
        bool last = false;
        {
            const std::lock_guard<std::mutex> locker(mutex());
            last = --depth() == 0;
            if (last) {
                qInstallMessageHandler(previous());
                active() = false;
            }
        }
        if (last)
            QLoggingCategory::setFilterRules(QString());
    }

    CoreLogCapture(const CoreLogCapture &) = delete;
    CoreLogCapture &operator=(const CoreLogCapture &) = delete;

    QStringList taken() const
    {
        const std::lock_guard<std::mutex> locker(mutex());
        return lines();
    }

    // The captured lines that hold the text anywhere, case and all.
    QStringList holding(const QString &text) const { return taken().filter(text); }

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
        QtMessageHandler next = nullptr;
        {
            const std::lock_guard<std::mutex> locker(mutex());
            if (active())
                lines().append(message);
            next = previous();
        }
        // Outside the lock: the next handler may log on its own.
        if (next)
            next(type, context, message);
    }
    static std::mutex &mutex()
    {
        static std::mutex instance;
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
    static int &depth()
    {
        static int value = 0;
        return value;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler value = nullptr;
        return value;
    }
};
