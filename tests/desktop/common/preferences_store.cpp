/*
 * Points the process-wide application names and the QSettings user path at a temporary folder, and
 * puts the names back on destruction.
 */
#include "preferences_store.h"

#include <QCoreApplication>
#include <QSettings>

PreferencesStore::PreferencesStore(const QString &organization, const QString &application)
    : organization_(QCoreApplication::organizationName()), application_(QCoreApplication::applicationName())
{
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    // Settings objects that already exist keep their old path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
}

PreferencesStore::~PreferencesStore()
{
    QCoreApplication::setOrganizationName(organization_);
    QCoreApplication::setApplicationName(application_);
}
