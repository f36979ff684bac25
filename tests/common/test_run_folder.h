#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cerrno>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary files of one run of a test program. The run works in a folder of its own,
// <TMPDIR>/zorbel-run-<pid>, named TMPDIR for the run and for the programs it starts, with the
// runtime folder in it when the session names none (XDG_RUNTIME_DIR unset, as under CTest): Qt and
// the sound server would make one in the temporary folder and leave it there. The folder goes when
// the run ends. A run that is killed (CTest's time-out, or a signal, which Qt Test ends with an
// abort) removes nothing: the next run removes the folders of runs whose process is gone. The
// frames the tests keep for a look stay where they were kept before, in the temporary folder's
// zorbel-test-grabs, unless ZORBEL_TEST_GRAB_DIR names another. Main thread, made first in main and
// destroyed last.
class TestRunFolder
{
public:
    TestRunFolder()
    {
        const QString parent = QDir::tempPath();
        const QString prefix = QStringLiteral("zorbel-run-");
        const QFileInfoList runs
            = QDir(parent).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &run : runs) {
            bool number = false;
            const qint64 pid = run.fileName().mid(prefix.size()).toLongLong(&number);
            if (number && pid > 0 && run.ownerId() == ::getuid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                QDir(run.filePath()).removeRecursively();
        }
        const QString path = parent + QLatin1Char('/') + prefix + QString::number(::getpid());
        if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0)
            return;
        path_ = path;
        if (qEnvironmentVariableIsEmpty("ZORBEL_TEST_GRAB_DIR")) {
            qputenv("ZORBEL_TEST_GRAB_DIR", QFile::encodeName(parent + QStringLiteral("/zorbel-test-grabs")));
            ownGrabFolder_ = true;
        }
        hadTemporary_ = qEnvironmentVariableIsSet("TMPDIR");
        previousTemporary_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(path_));
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        // The owner's alone (0700), as Qt asks of a runtime folder.
        const QString runtime = path_ + QStringLiteral("/runtime");
        if (::mkdir(QFile::encodeName(runtime).constData(), S_IRWXU) == 0) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
            ownRuntime_ = true;
        }
    }
    ~TestRunFolder()
    {
        if (path_.isEmpty())
            return;
        if (ownRuntime_)
            qunsetenv("XDG_RUNTIME_DIR");
        if (ownGrabFolder_)
            qunsetenv("ZORBEL_TEST_GRAB_DIR");
        if (hadTemporary_)
            qputenv("TMPDIR", previousTemporary_);
        else
            qunsetenv("TMPDIR");
        QDir(path_).removeRecursively();
    }

    TestRunFolder(const TestRunFolder &) = delete;
    TestRunFolder &operator=(const TestRunFolder &) = delete;

private:
    QString path_;
    bool hadTemporary_ = false;
    QByteArray previousTemporary_;
    bool ownRuntime_ = false;
    bool ownGrabFolder_ = false;
};
