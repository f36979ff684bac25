#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

// The log messages written while it lives, of every level and category, with the given logging
// rules on ("c.srinf.*=true"); the previous handler and rules come back when it goes. One at a time,
// made and destroyed on the test's thread. Another thread's lines land in it too: read lines once
// that thread is done (a fake core's worker after its kit's settle()), or taken() while it may still
// write.
class LogCapture
{
public:
    explicit LogCapture(const QString &rules)
    {
        {
            const std::lock_guard<std::mutex> locker(mutex_);
            lines_ = &lines;
        }
        QLoggingCategory::setFilterRules(rules);
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        // A line another thread is still handing over finishes before the list goes.
        const std::lock_guard<std::mutex> locker(mutex_);
        lines_ = nullptr;
    }

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines so far, while another thread may be writing one.
    QStringList taken() const
    {
        const std::lock_guard<std::mutex> locker(mutex_);
        return lines;
    }

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // A line another thread began before the rules changed still reaches the handler: it is kept
        // only when the rules in force let its category through.
        if (context.category && !QLoggingCategory(context.category).isEnabled(type))
            return;
        const std::lock_guard<std::mutex> locker(mutex_);
        if (lines_)
            lines_->append(message);
    }
    static inline std::mutex mutex_;
    static inline QStringList *lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};
