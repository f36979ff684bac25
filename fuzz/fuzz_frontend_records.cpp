// Arbitrary bytes into every reader of the frontend protocol records and of the chat records
// that frames carry inside byte arrays. A reader may refuse anything; it must never read past
// the input, allocate what the input merely claims, or give a record that does not survive being
// written and read again.
#include "core/network/file_for_device_records.h"
#include "core/network/frontend_protocol_records.h"
#include "core/types/messaging_error_info.h"
#include "serialization/chat_message_records.h"

#include <QByteArray>
#include <QDataStream>
#include <QLoggingCategory>

#include <cstdlib>
#include <memory>

namespace {

QDataStream &payload(QDataStream &stream)
{
    stream.setVersion(16);
    return stream;
}

template<typename T> void readOne(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    T value {};
    payload(stream) >> value;
}

template<typename T> QByteArray written(const T &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    payload(stream) << value;
    return bytes;
}

// Records without date-times come back byte for byte.
template<typename T> void readWriteRead(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    T value {};
    payload(stream) >> value;
    if (stream.status() != QDataStream::Ok)
        return;
    const QByteArray once = written(value);
    QDataStream again(once);
    T reread {};
    payload(again) >> reread;
    if (again.status() != QDataStream::Ok || written(reread) != once)
        std::abort();
}

// A queue row is rewritten whole, so the second rewrite must equal the first.
void queueRow(const QByteArray &bytes)
{
    const auto first = CoreApi::ApiV2::FileForDeviceExInternal2::fromByteArray(1, bytes);
    if (!first)
        std::abort();
    const QByteArray once = first->toByteArray();
    const auto second = CoreApi::ApiV2::FileForDeviceExInternal2::fromByteArray(1, once);
    if (!second || second->toByteArray() != once)
        std::abort();
}

template<typename Record> void serializedRecord(Messenger::DataSerializer::Type type, const QByteArray &bytes)
{
    std::unique_ptr<Messenger::DataDeserializer> reader(Messenger::DataDeserializer::create(type));
    Record record;
    if (!reader->initialize(bytes.constData(), bytes.size()) || !record.deserialize(reader.get(), nullptr))
        return;
    std::unique_ptr<Messenger::DataSerializer> writer(Messenger::DataSerializer::create(type));
    if (!writer->initialize() || !record.serialize(writer.get(), nullptr))
        std::abort();
    const QByteArray once(writer->data(), int(writer->size()));
    std::unique_ptr<Messenger::DataDeserializer> rereader(Messenger::DataDeserializer::create(type));
    Record again;
    if (!rereader->initialize(once.constData(), once.size()) || !again.deserialize(rereader.get(), nullptr)
        || !(again == record))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The unsupported-version line would otherwise flood the run.
    QLoggingCategory::setFilterRules(QStringLiteral("c.front.nt=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    readOne<QList<DeviceInfo>>(bytes);
    readOne<QList<ContactListRecord>>(bytes);
    readOne<QList<ModifiedChatsInfoV6Item>>(bytes);
    readOne<ReadPointerData>(bytes);
    readOne<MessagingErrorInfo>(bytes);
    readOne<CoreApi::ApiV2::FileForDeviceEx2>(bytes);
    readWriteRead<QList<ChatFirstMessagesInfo>>(bytes);
    readWriteRead<QList<DeletedMessage>>(bytes);
    readWriteRead<DeletedMessage>(bytes);
    queueRow(bytes);

    using Type = Messenger::DataSerializer::Type;
    for (Type type : {Type::QDataStreamType, Type::JsonStreamType, Type::JsonType}) {
        serializedRecord<Messenger::ChatUserInfoData>(type, bytes);
        serializedRecord<Messenger::FileData_v1>(type, bytes);
    }
    return 0;
}
