// Encoding and decoding speed of each record encoding for records shaped like a chat message.
// Run by hand: build/bench/serialization_bench
#include "serialization/data_serializer.h"
#include "serialization/serialized_data.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Messenger::DataDeserializer;
using Messenger::DataSerializer;
using Messenger::FieldRegistrar;

constexpr int kRecords = 100000;

class Attachment_v1 : public Messenger::SerializedData<Attachment_v1>
{
public:
    QByteArray url;
    QByteArray mimeType;
    quint64 size = 0;

    // Each call ties a member, given as a template argument, to a field name and a type name
    // passed as strings; the compiler does not check those strings against the member.
    static void registerFields(FieldRegistrar<Attachment_v1> &fields)
    {
        fields.add<&Attachment_v1::url>("url", "QByteArray");
        fields.add<&Attachment_v1::mimeType>("mimeType", "QByteArray");
        fields.add<&Attachment_v1::size>("size", "quint64");
    }
};

class Message_v1 : public Messenger::SerializedData<Message_v1>
{
public:
    qint64 chatId = 0;
    quint64 messageId = 0;
    QByteArray sender;
    qint64 timestamp = 0;
    QByteArray text;
    quint32 flags = 0;
    std::optional<quint64> replyTo;
    QList<Attachment_v1> attachments;

    // The type name may differ from the C++ type: chatId and timestamp are both qint64 but are
    // registered as ChatId and TimeStamp.
    static void registerFields(FieldRegistrar<Message_v1> &fields)
    {
        fields.add<&Message_v1::chatId>("chatId", "ChatId");
        fields.add<&Message_v1::messageId>("messageId", "quint64");
        fields.add<&Message_v1::sender>("sender", "QByteArray");
        fields.add<&Message_v1::timestamp>("timestamp", "TimeStamp");
        fields.add<&Message_v1::text>("text", "QByteArray");
        fields.add<&Message_v1::flags>("flags", "quint32");
        fields.add<&Message_v1::replyTo>("replyTo", "OptionalMessageId");
        fields.add<&Message_v1::attachments>("attachments", "AttachmentList");
    }
};

// The record depends on `i` alone, so every run and every encoding gets the same input. For i = 57
// the chat is 1007, the flags are 57 and the reply is set to 57, as 57 divides by 3.
Message_v1 sampleMessage(int i)
{
    Message_v1 message;
    message.chatId = 1000 + i % 50;
    // The unsigned product wraps modulo 2^64, and since the multiplier is odd, different indexes
    // still give different ids, spread over the whole 64-bit range.
    message.messageId = 0x9e3779b97f4a7c15ull * quint64(i + 1);
    message.sender = QByteArrayLiteral("c3f1a2b4-0d5e-4f60-8a71-92b3c4d5e6f7");
    message.timestamp = 1760000000000ll + i;
    // 194 bytes in all; JSON has to escape the line break and the quotes.
    message.text = QByteArray(180, 'x') + "\n\"quoted\" text";
    message.flags = quint32(i) & 0xff;
    // Index 0 gets a reply id of 0, which is a set value and not an empty optional.
    if (i % 3 == 0)
        message.replyTo = quint64(i);
    Attachment_v1 attachment;
    attachment.url = QByteArrayLiteral("https://files.example.org/a/0123456789abcdef");
    attachment.mimeType = QByteArrayLiteral("image/jpeg");
    attachment.size = 123456;
    message.attachments = {attachment, attachment};
    return message;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Encodes every record before decoding any, so the two directions are timed apart, and stops at
// the first record that fails. Both times include creating a serializer or deserializer for each
// record.
bool run(DataSerializer::Type type, const char *name, const std::vector<Message_v1> &messages)
{
    std::vector<QByteArray> encoded;
    // Reserved before the clock starts, so growing the vector is not counted as encoding.
    encoded.reserve(messages.size());
    auto start = Clock::now();
    for (const Message_v1 &message : messages) {
        std::unique_ptr<DataSerializer> writer(DataSerializer::create(type));
        if (!writer->initialize() || !message.serialize(writer.get(), nullptr))
            return false;
        // This constructor copies the bytes, which must outlive the writer destroyed at the end of
        // each pass.
        encoded.emplace_back(writer->data(), int(writer->size()));
    }
    const double encodeSeconds = secondsSince(start);

    start = Clock::now();
    for (const QByteArray &bytes : encoded) {
        std::unique_ptr<DataDeserializer> reader(DataDeserializer::create(type));
        Message_v1 message;
        if (!reader->initialize(bytes.constData(), bytes.size()) || !message.deserialize(reader.get(), nullptr))
            return false;
    }
    const double decodeSeconds = secondsSince(start);
    // The size shown is that of record 0, which carries a reply id; front() needs at least one
    // message.
    std::printf("%-12s %6d bytes/record  encode %9.0f records/s  decode %9.0f records/s\n", name,
                int(encoded.front().size()), double(messages.size()) / encodeSeconds,
                double(messages.size()) / decodeSeconds);
    return true;
}

} // namespace

int main()
{
    std::vector<Message_v1> messages;
    messages.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        messages.push_back(sampleMessage(i));
    // The chain of && stops at the first encoding that fails, so the later ones are neither run
    // nor printed.
    const bool ok = run(DataSerializer::QDataStreamType, "qdatastream", messages)
        && run(DataSerializer::JsonStreamType, "jsonstream", messages)
        && run(DataSerializer::JsonType, "json", messages);
    if (!ok)
        std::fprintf(stderr, "a record failed to round-trip\n");
    return ok ? 0 : 1;
}
