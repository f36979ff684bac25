#pragma once

#include "core/components/corecomponent.h"
#include "core/types/enum_printing.h"

#include <QDebug>
#include <QMetaType>

namespace CoreApi::ApiV2 {

// The message send and receive service: moves messages between the messages model and the two
// servers. It lives on CoreExecutionThread; callers reach it through queued calls and its signals.
class MessageSendReceiverApiInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // The outcome of a send or receive operation, carried by the results of the tasks and by the
    // service's error signal.
    enum Result : qint32 {
        Success = 0,
        NotFound = 1,
        NetworkError = 2,
        EncryptionError = 3,
        LogicError = 4,
        FileIoError = 5,
        Stopped = 6,
        ReceiverDeviceError = 7,
        HashError = 8,
        NextBlock = 9,
        Idle = 10,
        Scheduled = 11,
        UnencryptedHeaderNeedLoad = 12,
        EmptyOwnCertificatesInPrivateChat = 13,
    };
};

inline QDebug operator<<(QDebug debug, MessageSendReceiverApiInterface::Result value)
{
    static const char *const names[] = {"Success",
                                        "NotFound",
                                        "NetworkError",
                                        "EncryptionError",
                                        "LogicError",
                                        "FileIoError",
                                        "Stopped",
                                        "ReceiverDeviceError",
                                        "HashError",
                                        "NextBlock",
                                        "Idle",
                                        "Scheduled",
                                        "UnencryptedHeaderNeedLoad",
                                        "EmptyOwnCertificatesInPrivateChat"};
    return printEnumByName(debug, value, "MessageSendReceiverApiInterface::Result", names);
}

} // namespace CoreApi::ApiV2

Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageSendReceiverApiInterface::Result)
