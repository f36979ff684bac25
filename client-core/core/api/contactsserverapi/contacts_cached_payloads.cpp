#include "contacts_cached_payloads.h"

#include "core/network/frame_stream_reading.h"

#include <QDataStream>
#include <QIODevice>

namespace zorbel::contactsapi {

namespace {

// A QByteArray takes its 32-bit length at least.
constexpr qint64 kMinBytesItem = 4;

class PayloadWriter
{
public:
    PayloadWriter() : stream_(&payload_, QIODevice::WriteOnly) { stream_.setVersion(QDataStream::Qt_5_4); }

    QDataStream &stream() { return stream_; }
    QByteArray &payload() { return payload_; }

private:
    QByteArray payload_;
    QDataStream stream_;
};

void writeList(QDataStream &out, const QList<QByteArray> &items)
{
    out << qint32(items.size());
    for (const QByteArray &item : items)
        out << item;
}

void readList(QDataStream &in, QList<QByteArray> &items)
{
    FrameStream::readList(in, items, kMinBytesItem,
                          [](QDataStream &stream, QByteArray &item) { FrameStream::readBytes(stream, item); });
}

} // namespace

QByteArray contactHashPayload(const QByteArray &loginHash)
{
    PayloadWriter writer;
    writer.stream() << loginHash;
    return writer.payload();
}

bool readContactHashPayload(const QByteArray &payload, QByteArray &loginHash)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_5_4);
    FrameStream::readBytes(in, loginHash);
    return in.status() == QDataStream::Ok;
}

QByteArray saveContactVCardPayload(const SavedContactVCard &save)
{
    PayloadWriter writer;
    writer.stream() << save.loginHash << save.vCard << save.encodedAvatar;
    return writer.payload();
}

bool readSaveContactVCardPayload(const QByteArray &payload, SavedContactVCard &save)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_5_4);
    FrameStream::readBytes(in, save.loginHash);
    FrameStream::readBytes(in, save.vCard);
    FrameStream::readBytes(in, save.encodedAvatar);
    return in.status() == QDataStream::Ok;
}

QByteArray importSessionPayload(const ContactsServerApiInterface::ImportContactsSessionRequestData &data)
{
    PayloadWriter writer;
    QDataStream &out = writer.stream();
    out << data.sessionId << data.normalizedPhonesCount << data.contactsCount;
    writeList(out, data.hashes);
    writeList(out, data.normalizedPhones);
    writeList(out, data.extraTexts1);
    writeList(out, data.extraTexts2);
    return writer.payload();
}

bool readImportSessionPayload(const QByteArray &payload,
                              ContactsServerApiInterface::ImportContactsSessionRequestData &data)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_5_4);
    in >> data.sessionId >> data.normalizedPhonesCount >> data.contactsCount;
    readList(in, data.hashes);
    readList(in, data.normalizedPhones);
    readList(in, data.extraTexts1);
    readList(in, data.extraTexts2);
    return in.status() == QDataStream::Ok;
}

} // namespace zorbel::contactsapi
