#pragma once

#include <QString>
#include <QTemporaryDir>

// The user's preferences (ApplicationSettings, QML's Settings) on a store of the test's own: the
// application's names set to the given ones and the native store moved into a fresh temporary
// folder; the names come back when it goes. Test thread.
class PreferencesStore
{
public:
    PreferencesStore(const QString &organization, const QString &application);
    ~PreferencesStore();

    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    bool isValid() const { return folder_.isValid(); }
    QString path() const { return folder_.path(); }

private:
    QString organization_;
    QString application_;
    QTemporaryDir folder_;
};
