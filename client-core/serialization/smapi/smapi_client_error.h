#pragma once

#include "serialization/error.h"

#include <QByteArray>
#include <QtGlobal>

// Used on the message-service client thread; the constants are immutable and may be read anywhere.
namespace Messenger::smapi::client {

// 0 means that nothing was sent; sent requests count up from 1 for the life of a client.
using RequestId = qint64;

// The transport's own failures: always category SMAPIClient, never any debug information.
class SMAPIClientError : public Error
{
public:
    SMAPIClientError(qint32 code, const QByteArray &text);

    static const Error Cancelled;
    // Connection, name lookup and TLS failures, cancels and aborts.
    static const Error NetworkError;
    // Shares NetworkError's code: callers that only tell a reachable service from an unreachable
    // one need not know why it was unreachable.
    static const Error RequestTimeout;
    // The service's answer passed the transport's size limit and was refused while it arrived. It
    // was an answer all the same, so it counts against the request like any unusable one.
    static const Error AnswerTooLarge;

    // The request never got an HTTP answer. Such a failure says nothing about the request itself,
    // so it is worth sending again later rather than counting against the message.
    static bool isTransportFailure(const Error &error);
};

} // namespace Messenger::smapi::client
