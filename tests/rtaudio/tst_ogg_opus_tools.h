#pragma once

// The independent Ogg Opus tools (opusinfo, opusenc, opusdec, ffprobe) that scripts/install-deps
// installs, run on files in a temporary directory.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

namespace zorbel::test {

struct ToolRun
{
    bool ran = false;
    int exitCode = -1;
    QString output;
};

inline QString toolPath(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// Standard output and error together; a tool gets half a minute.
inline ToolRun runTool(const QString &name, const QStringList &arguments)
{
    ToolRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(toolPath(name), arguments);
    run.ran = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// The power of one frequency in the samples (Goertzel), per sample.
inline double goertzelPower(const std::vector<float> &samples, double hz, int rate)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return samples.empty() ? 0.0 : power / double(samples.size());
}

// opusinfo's warnings on the voice-message layout: a pre-skip of 0 (the recorder's encoder adds no
// look-ahead samples to skip) and the empty packet that carries the end of the stream. opusinfo
// then ends with status 1; any other warning is a fault.
inline QStringList unexpectedOpusinfoWarnings(const QString &output)
{
    QStringList warnings;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("WARNING")) && !line.contains(QLatin1String("Implausibly low preskip"))
            && !line.contains(QLatin1String("Invalid zero byte packet")))
            warnings.append(line);
    }
    return warnings;
}

} // namespace zorbel::test

// Skips a test whose tool is not installed (scripts/install-deps installs them all).
#define ZORBEL_REQUIRE_TOOL(name)                                                                                      \
    do {                                                                                                               \
        if (::zorbel::test::toolPath(QStringLiteral(name)).isEmpty())                                                  \
            QSKIP(name " is not installed (scripts/install-deps)");                                                    \
    } while (false)
