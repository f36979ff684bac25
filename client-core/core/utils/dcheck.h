#pragma once

#include <QString>
#include <QTextStream>

#include <list>
#include <string>

namespace zorbel {

// The message of one failed check: "[DCHECK <file>:<line>]: " and whatever the check streams after
// it. The line goes to standard error when the message is flushed or destroyed; it never goes to
// the log file and never stops the program.
class DcheckMessage
{
public:
    DcheckMessage();
    DcheckMessage(const char *file, int line);
    ~DcheckMessage();

    DcheckMessage(const DcheckMessage &) = delete;
    DcheckMessage &operator=(const DcheckMessage &) = delete;

    template<typename T> DcheckMessage &operator<<(const T &value)
    {
        stream_ << value;
        return *this;
    }
    DcheckMessage &operator<<(const char *value);
    DcheckMessage &operator<<(const std::string &value);

    void flush();

private:
    QString buffer_;
    QTextStream stream_;
    std::list<std::string> narrowStrings_;
};

// Lets the check macro be an expression whose message part binds tighter than the condition.
struct DcheckVoidify
{
    void operator&(const DcheckMessage &) const { }
};

} // namespace zorbel

// DCHECK(condition) << "message"; the message expressions are evaluated only when the check fails.
// The code after a check decides itself whether to go on.
#define DCHECK(condition)                                                                                              \
    (condition) ? (void)0 : ::zorbel::DcheckVoidify() & ::zorbel::DcheckMessage(__FILE__, __LINE__)
