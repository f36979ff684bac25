/*
 * Holds the current destination and stores a new one before signalling, so listeners that read the
 * property see the change.
 */
#include "settings/navigation.h"

#include "base/gui_affinity.h"

Navigation::Navigation(QObject *parent) : QObject(parent)
{ }

void Navigation::setDestination(int newDestination)
{
    GUI_THREAD_ONLY();
    if (destination_ == newDestination)
        return;
    destination_ = newDestination;
    emit destinationChanged();
}

void Navigation::showRegistration()
{
    setDestination(RegistrationWizard);
}

#include "moc_navigation.cpp"
