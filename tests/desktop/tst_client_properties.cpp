/*
 * Checks ClientProperties as C++ and QML see it: the values of a fresh object, then the signals
 * its two state slots send. Values are read both through getters and by property name, so the
 * property declarations are covered along with the stored state.
 */
#include "identity/app_info.h"
#include "settings/client_properties.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

// The facts are AppInfo's; the two states start idle-free and authorized and announce every call.
class TstClientProperties : public QObject
{
    Q_OBJECT

private slots:
    void startsAuthorizedAndNotIdle()
    {
        const ClientProperties properties;
        // A misspelt or undeclared property name would give an invalid QVariant, which reads as an
        // empty string.
        QCOMPARE(properties.property("targetName").toString(), AppInfo::targetName());
        QCOMPARE(properties.property("defaultCountryCode").toString(), QStringLiteral("+"));
        QCOMPARE(properties.userIsIdle(), false);
        QCOMPARE(properties.authorizationStatus(), ClientProperties::AuthorizationOk);
    }

    void everyCallIsAnnouncedEvenWithoutChange()
    {
        ClientProperties properties;
        QSignalSpy idle(&properties, &ClientProperties::userIdleChanged);
        QSignalSpy status(&properties, &ClientProperties::authorizationStatusChanged);

        // Both calls repeat the starting values. A slot that returned early on an unchanged value
        // would leave the counts at 0.
        properties.onAuthorizationStatusChanged(ClientProperties::AuthorizationOk);
        properties.onAccountUserIdleChanged(false);
        QCOMPARE(status.count(), 1);
        QCOMPARE(idle.count(), 1);
        QCOMPARE(idle.at(0).at(0).toBool(), false);

        properties.onAuthorizationStatusChanged(ClientProperties::DeviceSessionRevoked);
        properties.onAccountUserIdleChanged(true);
        QCOMPARE(status.count(), 2);
        QCOMPARE(properties.authorizationStatus(), ClientProperties::DeviceSessionRevoked);
        // Index 1 is the second emission, so the signal carries the new value and not the previous
        // one.
        QCOMPARE(idle.at(1).at(0).toBool(), true);
        QCOMPARE(properties.property("userIdle").toBool(), true);
    }
};

ZORBEL_TEST(TstClientProperties)
#include "tst_client_properties.moc"
