/*
 * Turns the facts of a finished call into the JSON text of a chat message and back. Both
 * directions must agree on keys, stream version, byte order and field order. Reading fills the
 * result step by step, so a bad "data" still leaves the call id usable.
 */
#include "core/controllers/call_service_message_data.h"

#include <QByteArray>
#include <QDataStream>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace zorbel::calls {

namespace {

const QString kData = QStringLiteral("data");
const QString kId = QStringLiteral("id");

// A start, a duration and a result: well under this, so a longer "data" is not decoded at all.
constexpr int kMaxDataText = 256;

} // namespace

QString writeCallServiceMessageData(const QString &callId, const QDateTime &start, qint32 duration,
                                    CoreApi::CallResult result)
{
    QByteArray stream;
    {
        QDataStream out(&stream, QIODevice::WriteOnly);
        // Pinned because the layout of a QDateTime depends on the stream version. A UTC or local
        // start takes 8 + 4 + 1 bytes, duration and result 4 each: 21 bytes, or 28 Base64
        // characters.
        out.setVersion(QDataStream::Qt_5_4);
        out.setByteOrder(QDataStream::BigEndian);
        out << start << duration << qint32(result);
    }
    QJsonObject object;
    object.insert(kData, QString::fromLatin1(stream.toBase64()));
    object.insert(kId, callId);
    // QJsonObject keeps its keys in order: "data" comes before "id".
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

CallServiceMessageData readCallServiceMessageData(const QString &text)
{
    CallServiceMessageData read;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return read;
    const QJsonObject object = document.object();
    read.callId = object.value(kId).toString();

    const QString dataText = object.value(kData).toString();
    if (dataText.isEmpty() || dataText.size() > kMaxDataText)
        return read;
    // By default Qt skips characters that are not Base64; aborting rejects such text instead.
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(dataText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return read;
    QDataStream in(decoded.decoded);
    in.setVersion(QDataStream::Qt_5_4);
    in.setByteOrder(QDataStream::BigEndian);
    CallServiceMessageData::Values values;
    qint32 result = -1;
    in >> values.start >> values.duration >> result;
    // The range test comes before the cast to CallResult and takes IncomingAnswered as the lowest
    // value and Failed as the highest; a result added outside them would be dropped here.
    if (in.status() != QDataStream::Ok || !values.start.isValid() || values.duration < 0
        || result < int(CoreApi::CallResult::IncomingAnswered) || result > int(CoreApi::CallResult::Failed))
        return read;
    values.result = CoreApi::CallResult(result);
    read.values = values;
    return read;
}

} // namespace zorbel::calls
