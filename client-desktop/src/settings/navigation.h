#pragma once

#include <QObject>

// Which root view the application window shows. The QML service owns one and hands it to QML as
// "globalNavigation"; the window's loader shows the view of the current destination and knows no
// view for a value outside Splash to Update. GUI thread.
class Navigation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int destination READ destination WRITE setDestination NOTIFY destinationChanged)

public:
    enum Destination : int {
        Splash = 0,
        Onboarding = 1,
        RegistrationWizard = 2,
        OpenContainer = 3,
        ThisSessionDestroyed = 4,
        NeedRecreateContainer = 5,
        ImportData = 6,
        MainWindow = 7,
        Update = 8,
        DestinationCount = 9,
    };
    Q_ENUM(Destination)

    explicit Navigation(QObject *parent = nullptr);

    int destination() const { return destination_; }

public slots:
    // Any int is taken; the signal comes only with a change.
    void setDestination(int newDestination);
    void showRegistration();

signals:
    void destinationChanged();

private:
    int destination_ = Splash;
};
