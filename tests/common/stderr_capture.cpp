/*
 * Points the standard error descriptor at a temporary file and keeps a duplicate of the old one to
 * put back; reading opens the file again by name, so the writers' position does not move.
 */
#include "stderr_capture.h"

#include <cstdio>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    file_.open();
    // Text buffered before the capture must go to the old target, not the file.
    std::fflush(stderr);
    savedFd_ = ::dup(STDERR_FILENO);
    ::dup2(file_.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    restore();
}

void StderrCapture::restore()
{
    if (savedFd_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(savedFd_, STDERR_FILENO);
    ::close(savedFd_);
    savedFd_ = -1;
}

QString StderrCapture::text()
{
    std::fflush(stderr);
    QFile reader(file_.fileName());
    reader.open(QIODevice::ReadOnly);
    return QString::fromUtf8(reader.readAll());
}

QStringList StderrCapture::lines()
{
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList StderrCapture::dcheckLines()
{
    QStringList result;
    for (const QString &line : lines()) {
        if (line.startsWith(QLatin1String("[DCHECK ")))
            result.append(line);
    }
    return result;
}
