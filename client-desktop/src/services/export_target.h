#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <memory>

// The file an export writes on the computer, always inside its folder and under a bare name. A file
// of that name is never overwritten unasked: the name, then "base(n).suffix" for n from 1 to 98
// (base up to the name's first dot, suffix the rest), each made with an exclusive create, so that a
// file appearing meanwhile is kept too; with all of them taken the open fails. A name too long for
// the file system is shortened first. Asked to replace, it
// writes a new file beside the old one, which takes the old one's place only when kept. Whatever is
// not kept is removed. The export job's thread.
class ExportTarget
{
public:
    enum class Collision { KeepExisting, Replace };

    ExportTarget() = default;
    ~ExportTarget();

    ExportTarget(const ExportTarget &) = delete;
    ExportTarget &operator=(const ExportTarget &) = delete;

    // The permissions apply to the new file from its creation on; default ones where unset.
    bool open(const QString &folder, const QString &name, Collision collision,
              QFileDevice::Permissions permissions = {});
    bool write(const QByteArray &bytes);
    // Closes the file and puts it in place -> its path; empty when that failed, and then nothing is
    // left of it.
    QString keep();
    // The path the file has, or will have once kept.
    QString path() const { return path_; }

    // The n-th name tried for a taken one: the name itself for 0.
    static QString candidateName(const QString &name, int n);
    // A name the file system takes: one too long loses the end of its base, its suffix kept.
    static QString fittedName(const QString &name);

private:
    bool openNew(const QString &folder, const QString &name, QFileDevice::Permissions permissions);
    bool openReplacing(const QString &folder, const QString &name, QFileDevice::Permissions permissions);
    QFileDevice *device() const;
    void discard();

    QString path_;
    std::unique_ptr<QFile> newFile_;
    std::unique_ptr<QTemporaryFile> replacement_;
    bool kept_ = false;
};
