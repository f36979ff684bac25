#include "core/api/calls/relay_records.h"

#include "core/api/calls/call_context_crypto.h"

#include <QDataStream>

namespace {

QDataStream &prepared(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

quint16 readU16(const QByteArray &bytes, int offset)
{
    return quint16((quint8(bytes[offset]) << 8) | quint8(bytes[offset + 1]));
}

} // namespace

void startRelayRecord(QDataStream &stream, quint16 type)
{
    prepared(stream) << type << quint16(0);
}

bool sealRelayRecord(QByteArray &record, QDataStream &stream)
{
    const int padded
        = std::max(kRelayRecordBlock, (record.size() + kRelayRecordBlock - 1) / kRelayRecordBlock * kRelayRecordBlock);
    if (padded - kRelayRecordHeader > 0xFFFF)
        return false;
    record.append(QByteArray(padded - record.size(), '\0'));
    stream.device()->seek(2);
    stream << quint16(padded - kRelayRecordHeader);
    return true;
}

QByteArray relayLoginRecord(quint64 loginKey)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    startRelayRecord(stream, RelayRecordType::RelayLogin);
    stream << loginKey;
    stream.device()->seek(2);
    stream << quint16(record.size() - kRelayRecordHeader);
    return record;
}

RelayStreamReader::Result RelayStreamReader::feed(CallContextCrypto &crypto, const QByteArray &bytes,
                                                  const Dispatch &dispatch)
{
    cipherTail_.append(bytes);
    const int whole = cipherTail_.size() / kRelayRecordBlock * kRelayRecordBlock;
    if (whole > 0) {
        QByteArray clear;
        if (!crypto.decrypt(cipherTail_.left(whole), clear))
            return Result::DecryptFailed;
        cipherTail_.remove(0, whole);
        plain_.append(clear);
    }
    int offset = 0;
    Result result = Result::Ok;
    while (plain_.size() - offset >= kRelayRecordHeader) {
        const quint16 type = readU16(plain_, offset);
        const int length = readU16(plain_, offset + 2);
        if (plain_.size() - offset - kRelayRecordHeader < length)
            break;
        const QByteArray body = plain_.mid(offset + kRelayRecordHeader, length);
        offset += kRelayRecordHeader + length;
        if (!dispatch(type, body)) {
            result = Result::Stopped;
            break;
        }
    }
    plain_.remove(0, offset);
    return result;
}

void RelayStreamReader::reset()
{
    cipherTail_.clear();
    plain_.clear();
}
