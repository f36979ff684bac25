/*
 * Passes application facts through from AppInfo and holds the two account states, storing each
 * before its signal so that a slot reading the property gets the new value.
 */
#include "settings/client_properties.h"

#include "base/gui_affinity.h"
#include "identity/app_info.h"

ClientProperties::ClientProperties(QObject *parent) : QObject(parent)
{ }

QString ClientProperties::targetName() const
{
    return AppInfo::targetName();
}

QString ClientProperties::defaultCountryCode() const
{
    return AppInfo::defaultCountryCode();
}

void ClientProperties::onAccountUserIdleChanged(bool idle)
{
    GUI_THREAD_ONLY();
    userIdle_ = idle;
    emit userIdleChanged(idle);
}

void ClientProperties::onAuthorizationStatusChanged(AuthorizationStatus status)
{
    GUI_THREAD_ONLY();
    authorizationStatus_ = status;
    // The signal carries no status; listeners read the property.
    emit authorizationStatusChanged();
}

#include "moc_client_properties.cpp"
