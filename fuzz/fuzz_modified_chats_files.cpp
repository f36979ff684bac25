// Arbitrary bytes into the reader of a modified chat's file list, which the login's answer carries
// from the server. No count the input claims may make more files than its bytes can hold, and
// whatever is accepted must come back the same once written out again.
#include "core/api/messages/modified_chats_files.h"

#include "serialization/qdatastream_serializer.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdlib>

namespace {

QByteArray written(const QList<Messenger::FileData_v1> &files)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << quint32(files.size());
    for (const auto &file : files) {
        Messenger::QDataStreamSerializer writer;
        if (!writer.initialize() || !file.serialize(&writer, nullptr))
            std::abort();
        stream << QByteArray(writer.data(), int(writer.size()));
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QList<Messenger::FileData_v1> files;
    if (!CoreApi::ApiV2::readModifiedChatsFiles(input, &files)) {
        if (!files.isEmpty())
            std::abort();
        return 0;
    }
    // The shortest item is a length word and a record of version 0: its two markers and version.
    if (qint64(files.size()) * 10 > input.size())
        std::abort();
    QList<Messenger::FileData_v1> again;
    if (!CoreApi::ApiV2::readModifiedChatsFiles(written(files), &again) || again != files)
        std::abort();
    return 0;
}
