#pragma once

#include "core/components/corecomponent.h"
#include "core/types/enum_printing.h"

#include <QMetaType>
#include <QtGlobal>

namespace CoreApi {

// Where the download of an account's data onto this device stands.
enum class ImportAccountDataState : qint16 {
    // Waiting for the server connection before fetching.
    ConnectingToServer = 0,
    ImportingContacts = 1,
    ImportingMessages = 2,
    // Completed, aborted, or given up after repeated failures.
    ImportFinished = 3,
    // A step failed; retry may be called.
    ErrorState = 4,
    // Offered after a sign-in of an existing account: start acts only here.
    NotStarted = 5,
};

inline QDebug operator<<(QDebug debug, ImportAccountDataState state)
{
    static const char *const names[] = {"ConnectingToServer", "ImportingContacts", "ImportingMessages",
                                        "ImportFinished",     "ErrorState",        "NotStarted"};
    return printEnumByName(debug, state, "ImportAccountDataState", names);
}

// The public API that follows the import of an account's contacts, group chats and messages onto
// this device: one state and two progress values in percent against a fixed total of 100.
//
// Lives on the core execution thread, where the signals are emitted. getCurrentState may be called
// on any thread and reads the state as it stands; the other operations run on the controller's
// thread and, called from another one, wait for it there (the getters answer 0 when it does not
// take the call).
class ImportAccountDataManagerGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // Any thread: registers the types the signals carry.
    static void registerMetaTypes();

    virtual CoreApi::ImportAccountDataState getCurrentState() = 0;
    virtual qint64 getTotalContactsCount() = 0;
    virtual qint64 getTotalMessagesCount() = 0;
    virtual qint64 getCurrentContactsCount() = 0;
    virtual qint64 getCurrentMessagesCount() = 0;
    virtual void retry() = 0;
    virtual void abort() = 0;
    virtual void start() = 0;

signals:
    void callbackStateChanged(CoreApi::ImportAccountDataState currentState);
    void callbackCurrentContactsCountChanged(qlonglong count);
    void callbackCurrentMessagesCountChanged(qlonglong count);
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ImportAccountDataState)
