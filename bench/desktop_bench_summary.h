#pragma once

// What the desktop benchmark prints last: each figure's median, fastest and slowest beside its
// target, and the same lines in a file, so that runs of two builds (this tree and an earlier one)
// can be set side by side afterwards. Main thread.

#include "bench_timing.h"

#include <QString>
#include <QStringList>
#include <QVector>

class BenchSummary
{
public:
    // A series of timings, or one reading (fastest and slowest the same); a target below 0 is none.
    void add(const QString &what, const Figures &figures, double target, const QString &unit);
    void add(const QString &what, double value, double target, const QString &unit);

    // "targets (medians):" and a line a figure, "met" or "MISSED" beside each target.
    void print() const;
    // Tab-separated, a line a figure; false when the file cannot be written.
    bool write(const QString &path) const;

private:
    struct Line
    {
        QString what;
        Figures figures;
        double target = -1;
        QString unit;
    };
    QVector<Line> lines_;

    friend int compareSummaries(const QStringList &paths);
};

// Prints the written summaries side by side, a column a file (its name as the heading), each figure
// as "median [fastest-slowest]" beside its target -> 0, or 1 when a file cannot be read.
int compareSummaries(const QStringList &paths);
