/*
 * Collects benchmark figures as lines and gives them out in three forms: a console report, a
 * tab-separated file and a table that compares several such files. Writing and comparing share one
 * format of six fields in a fixed order (name, median, fastest, slowest, target, unit), so a
 * change to one needs the same change in the other.
 */
#include "desktop_bench_summary.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// Two decimals below ten, else one: 9.5 gives "9.50" and 12.34 gives "12.3". The unrounded value
// decides, so 9.999 gives "10.00".
QString number(double value)
{
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

// A single reading has equal bounds and shows as a bare number; a series with median 12.34,
// fastest 9.5 and slowest 20 shows as "12.3 [9.50-20.0]".
QString cell(const Figures &figures)
{
    if (figures.fastest == figures.slowest)
        return number(figures.median);
    return QStringLiteral("%1 [%2-%3]").arg(number(figures.median), number(figures.fastest), number(figures.slowest));
}

} // namespace

void BenchSummary::add(const QString &what, const Figures &figures, double target, const QString &unit)
{
    lines_.append({what, figures, target, unit});
}

void BenchSummary::add(const QString &what, double value, double target, const QString &unit)
{
    add(what, Figures {value, value, value}, target, unit);
}

void BenchSummary::print() const
{
    std::printf("targets (medians, fastest-slowest):\n");
    for (const Line &line : lines_) {
        // A target of 0 is a real one, and a median equal to its target is met. The first arg()
        // fills %1, the two-string call then %2 and %3.
        const QString target = line.target < 0
            ? QStringLiteral("no target")
            : QStringLiteral("target at most %1 %2 %3")
                  .arg(line.target)
                  .arg(line.unit,
                       line.figures.median <= line.target ? QStringLiteral("met") : QStringLiteral("MISSED"));
        std::printf("  %-52s %s %s  %s\n", qPrintable(line.what), qPrintable(cell(line.figures)), qPrintable(line.unit),
                    qPrintable(target));
    }
}

bool BenchSummary::write(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // QTextStream writes doubles with six significant digits by default, so 1234.567 is read back
    // as 1234.57.
    QTextStream out(&file);
    for (const Line &line : lines_)
        out << line.what << '\t' << line.figures.median << '\t' << line.figures.fastest << '\t' << line.figures.slowest
            << '\t' << line.target << '\t' << line.unit << '\n';
    return out.status() == QTextStream::Ok;
}

int compareSummaries(const QStringList &paths)
{
    // Every file is read before the first line is printed, so an unreadable one leaves no half
    // table on the output.
    QVector<BenchSummary> runs;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "%s cannot be read\n", qPrintable(path));
            return 1;
        }
        BenchSummary summary;
        for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = text.split(QLatin1Char('\t'));
            // Lines with another number of fields are dropped silently, which includes a figure
            // whose name holds a tab. The braces rely on Figures declaring median, fastest and
            // slowest in that order.
            if (fields.size() == 6)
                summary.add(fields[0], {fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()},
                            fields[4].toDouble(), fields[5]);
        }
        runs.append(summary);
    }
    // The first file's figures, in its order; a figure another run lacks shows a dash there.
    std::printf("| figure | target |");
    for (const QString &path : paths)
        std::printf(" %s |", qPrintable(QFileInfo(path).completeBaseName()));
    std::printf("\n|---|---|%s\n", qPrintable(QStringLiteral("---|").repeated(paths.size())));
    // value(0) gives an empty summary when no paths were passed, so just the headings appear.
    // Taking the member directly keeps that temporary alive for the whole loop; a getter returning
    // a reference would not.
    for (const BenchSummary::Line &line : runs.value(0).lines_) {
        const QString target = line.target < 0 ? QStringLiteral("-") : QStringLiteral("<= %1").arg(line.target);
        std::printf("| %s (%s) | %s |", qPrintable(line.what), qPrintable(line.unit), qPrintable(target));
        for (const BenchSummary &run : qAsConst(runs)) {
            QString shown = QStringLiteral("-");
            // Figures are matched by name alone, and the last of several equal names wins. A
            // figure missing from the first file gets no row.
            for (const BenchSummary::Line &other : run.lines_) {
                if (other.what == line.what)
                    shown = cell(other.figures);
            }
            std::printf(" %s |", qPrintable(shown));
        }
        std::printf("\n");
    }
    return 0;
}
