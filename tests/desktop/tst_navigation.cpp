#include "settings/navigation.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

// The destination starts at Splash and signals only when it changes.
class TstNavigation : public QObject
{
    Q_OBJECT

private slots:
    void signalsOnlyAChange()
    {
        Navigation navigation;
        QCOMPARE(navigation.destination(), int(Navigation::Splash));
        QSignalSpy changed(&navigation, &Navigation::destinationChanged);

        navigation.setDestination(Navigation::Splash);
        QCOMPARE(changed.count(), 0);
        navigation.showRegistration();
        navigation.showRegistration();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(navigation.destination(), int(Navigation::RegistrationWizard));

        // Any number is taken; the window shows no view for it.
        QVERIFY(navigation.setProperty("destination", 42));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(navigation.destination(), 42);
    }
};

ZORBEL_TEST(TstNavigation)
#include "tst_navigation.moc"
