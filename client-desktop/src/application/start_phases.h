#pragma once

#include <QByteArray>
#include <QVector>

// The start-up's milestones for the start-up benchmark: each is the milliseconds from the process's
// start (the kernel's start time of the process, in clock ticks) to the moment it is marked, so the
// benchmark can say where the time to the first frame went. Main thread, during start-up.
class StartPhases
{
public:
    // Since the process began; negative when the kernel's record cannot be read.
    static double millisecondsSinceProcessStart();
    // The resident set as the kernel words it ("70120 kB"); empty when it cannot be read.
    static QByteArray residentSetSize();

    void mark(const char *name);
    // "name=ms name=ms ..." in the order marked, one decimal each.
    QByteArray text() const;

private:
    struct Phase
    {
        const char *name;
        double ms;
    };
    QVector<Phase> phases_;
};
