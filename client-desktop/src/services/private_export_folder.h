#pragma once

#include <QFileDevice>
#include <QString>

// The folder for files exported to be opened by another application, which are plaintext copies
// of the container's files: only this user can enter it (mode 0700) and read them (0600). It is
// made where it is missing; a folder found there is used only when it is this user's own and not
// a link, so that nobody else can put one in its place. GUI thread.
class PrivateExportFolder
{
public:
    explicit PrivateExportFolder(QString path) : path_(std::move(path)) { }

    // In the application's temporary folder, one per user of the computer.
    static QString defaultPath();
    // What a file written into it may be: read and written by its owner only.
    static QFileDevice::Permissions filePermissions();

    // Makes or checks the folder and empties it -> its path; empty when it cannot be used.
    QString prepare();
    // Removes everything in it, when it is still this user's folder.
    void empty() const;
    // Removes it with everything in it, and the folder it is in when that is left empty, when it
    // is still this user's folder.
    void remove() const;

private:
    bool ownFolder() const;

    const QString path_;
};
