#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The log messages written while it lives, of every level and category, with the given logging
// rules on ("c.srinf.*=true"); the previous handler and rules come back when it goes. One at a time,
// on the test's thread.
class LogCapture
{
public:
    explicit LogCapture(const QString &rules)
    {
        lines_ = &lines;
        QLoggingCategory::setFilterRules(rules);
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (lines_)
            lines_->append(message);
    }
    static inline QStringList *lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};
