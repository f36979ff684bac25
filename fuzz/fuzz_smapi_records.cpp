// Arbitrary bytes into every answer record of the message service, in each of the three
// encodings. A reader may refuse anything; it must never read past the input, allocate what the
// input merely claims, or give a record that does not write and read back to the same bytes.
#include "serialization/smapi/smapi_response_records.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>

namespace {

using Messenger::DataDeserializer;
using Messenger::DataSerializer;

template<typename Record> QByteArray written(DataSerializer::Type type, const Record &record)
{
    std::unique_ptr<DataSerializer> writer(DataSerializer::create(type));
    if (!writer->initialize() || !record.serialize(writer.get(), nullptr))
        std::abort();
    return QByteArray(writer->data(), int(writer->size()));
}

template<typename Record> bool read(DataSerializer::Type type, const QByteArray &bytes, Record *record)
{
    std::unique_ptr<DataDeserializer> reader(DataDeserializer::create(type));
    return reader->initialize(bytes.constData(), bytes.size()) && record->deserialize(reader.get(), nullptr);
}

template<typename Record> void answer(DataSerializer::Type type, const QByteArray &bytes)
{
    Record record;
    if (!read(type, bytes, &record))
        return;
    const QByteArray once = written(type, record);
    Record again;
    if (!read(type, once, &again) || written(type, again) != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    for (DataSerializer::Type type :
         {DataSerializer::QDataStreamType, DataSerializer::JsonStreamType, DataSerializer::JsonType}) {
        answer<Messenger::PostEncryptedChatMessageResponseData>(type, bytes);
        answer<Messenger::PostChatServiceMessageResponseData>(type, bytes);
        answer<Messenger::PostChatMessageResponseData>(type, bytes);
        answer<Messenger::PostPrepareFileUploadResponseData>(type, bytes);
        answer<Messenger::PostAmplitudeStatisticsEventDataResponse>(type, bytes);
        answer<Messenger::GetEncryptHeaderResponseData>(type, bytes);
        answer<Messenger::GetChatMessagesByOffsetResponseData>(type, bytes);
        answer<Messenger::GetChatServiceMessagesResponseData>(type, bytes);
    }
    return 0;
}
