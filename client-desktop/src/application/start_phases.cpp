/*
 * Measures start-up milestones and memory use from the kernel's records under /proc/self, and
 * joins the marked milestones into one line of text.
 */
#include "application/start_phases.h"

#include <QFile>
#include <QList>

#include <ctime>

#include <unistd.h>

double StartPhases::millisecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; the start time is the 22nd field.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // The list begins at field 3, so field 22 has index 19 and 20 entries are needed.
    if (fields.size() < 20)
        return -1;
    // The kernel counts the start time from boot with suspended time included, as this clock does.
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // At 100 ticks per second, 12345 ticks are 123450 ms.
    const double startMs = fields.at(19).toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - startMs;
}

QByteArray StartPhases::residentSetSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified();
    }
    return {};
}

void StartPhases::mark(const char *name)
{
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    phases_.push_back({name, millisecondsSinceProcessStart()});
}

QByteArray StartPhases::text() const
{
    QByteArray text;
    for (const Phase &phase : phases_) {
        if (!text.isEmpty())
            text += ' ';
        text += phase.name;
        text += '=';
        text += QByteArray::number(phase.ms, 'f', 1);
    }
    return text;
}
