/*
 * Packs a messaging error record into one line of JSON and sends it to the server as a watched
 * request. The document is built while the request body is being written, and the server's verdict
 * comes back through the shared result handling as a single callback.
 */
#include "core/network/answer_fields.h"
#include "core/network/frontend_connection.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr quint16 kSendMessagingErrorInfo = 0x0A14;
// The server reads the report's fields by this version.
constexpr int kErrorInfoVersion = 2;

// Every field in every report, empty or 0 where the record has none; the 64-bit numbers signed.
QByteArray reportDocument(const MessagingErrorInfo &info)
{
    // The keys are literals and form the wire format: renaming a member of the record leaves them
    // alone, while changing a key changes what the server receives.
    QJsonObject message;
    message.insert(QStringLiteral("architecture"), info.architecture);
    message.insert(QStringLiteral("blockIndex"), info.blockIndex);
    // An invalid date turns into an empty string, so the key stays present.
    message.insert(QStringLiteral("dateTime"), info.dateTime.toString(Qt::TextDate));
    message.insert(QStringLiteral("debugDataJson"), info.debugDataJson);
    // QJsonValue has no unsigned 64-bit constructor, so the casts select the qint64 one. An
    // unsigned id above the signed maximum appears negative: 18446744073709551615 is written as
    // -1.
    message.insert(QStringLiteral("devId"), qint64(info.devId));
    message.insert(QStringLiteral("devName"), info.devName);
    message.insert(QStringLiteral("errorInfoVersion"), kErrorInfoVersion);
    message.insert(QStringLiteral("errorText"), info.errorText);
    message.insert(QStringLiteral("fileId"), qint64(info.fileId));
    message.insert(QStringLiteral("fname"), qint64(info.fname));
    message.insert(QStringLiteral("gchatId"), qint64(info.gchatId));
    message.insert(QStringLiteral("login"), info.login);
    message.insert(QStringLiteral("platform"), info.platform);
    // Hashes are raw bytes and JSON strings are text, hence the hex form: the bytes 0A FF become
    // "0aff".
    message.insert(QStringLiteral("recieverHash"), QString::fromLatin1(info.recieverHash.toHex()));
    message.insert(QStringLiteral("senderDevHash"), qint64(info.senderDevHash));
    message.insert(QStringLiteral("senderHash"), QString::fromLatin1(info.senderHash.toHex()));
    message.insert(QStringLiteral("senderMessageId"), qint64(info.senderMessageId));
    message.insert(QStringLiteral("type"), MessagingErrorInfo::errorTypeToString(info.type));
    QJsonObject root;
    root.insert(QStringLiteral("message"), message);
    // Compact output has no line breaks and escapes those inside strings, so the appended newline
    // is the only one and marks the end of the report.
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

void FrontendConnection::sendMessagingErrorInfo(quint64 opaqueData, const MessagingErrorInfo &info)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendMessagingErrorInfo" << info;
    // The lambda holds the record by reference, so it is valid only until this method returns.
    sendWatchedLongRequest(opaqueData, kSendMessagingErrorInfo,
                           QStringLiteral("virtual void FrontendConnection::sendMessagingErrorInfo(quint64, const "
                                          "MessagingErrorInfo &)"),
                           commandTimeout, &FrontendConnectionInterface::callbackSendMessagingErrorInfoResult,
                           [&](QDataStream &body) { body << reportDocument(info); });
}

void FrontendConnection::processSendMessagingErrorInfoResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processSendMessagingErrorInfoResult",
                        &FrontendConnectionInterface::callbackSendMessagingErrorInfoResult);
}
