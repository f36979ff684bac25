// Arbitrary bytes into the readers of the message records: the queue rows read back from disk,
// the inline bodies and link previews that peers send, and the device lists of a key set. A
// reader may refuse anything; it must never read past the input, allocate what the input merely
// claims, or give a record that does not survive being written and read again.
#include "core/api/messages/messagesendreceiverstructsV2.h"

#include <QByteArray>
#include <QDataStream>
#include <QLoggingCategory>

#include <cstdlib>

using namespace CoreApi::ApiV2;

namespace {

QDataStream &versioned(QDataStream &stream)
{
    stream.setVersion(16);
    return stream;
}

template<typename T> QByteArray written(const T &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    versioned(stream) << value;
    return bytes;
}

// A row is rewritten in the newest form, so the second rewrite must equal the first.
template<typename Row> void queueRow(const QByteArray &bytes)
{
    const auto first = Row::fromByteArray(1, bytes);
    if (!first)
        return;
    const QByteArray once = first->toByteArray();
    const auto second = Row::fromByteArray(1, once);
    if (!second || second->toByteArray() != once)
        std::abort();
}

void devices(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    DevicesInfo info;
    versioned(stream) >> info;
    if (stream.status() != QDataStream::Ok)
        return;
    const QByteArray once = written(info);
    QDataStream again(once);
    DevicesInfo reread;
    versioned(again) >> reread;
    if (again.status() != QDataStream::Ok || written(reread) != once)
        std::abort();
}

void inlineBody(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    DownloadedMessage message;
    versioned(stream) >> message;
    if (stream.status() == QDataStream::Ok && message.receivers != message.receiversCopy)
        std::abort();
}

// Texts are cut at a zero byte and decoded once, so the second pass is a fixed point.
void preview(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    CoreApi::MessagePreviewInfo first;
    versioned(stream) >> first;
    if (stream.status() != QDataStream::Ok)
        return;
    const QByteArray once = written(first);
    QDataStream again(once);
    CoreApi::MessagePreviewInfo second;
    versioned(again) >> second;
    if (again.status() != QDataStream::Ok || written(second) != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("c.mesgs.ap=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    queueRow<PendingUpload>(bytes);
    queueRow<FileForDeviceExInternal2>(bytes);
    devices(bytes);
    inlineBody(bytes);
    preview(bytes);
    return 0;
}
