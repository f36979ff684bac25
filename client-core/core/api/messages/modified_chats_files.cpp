#include "core/api/messages/modified_chats_files.h"

#include "serialization/qdatastream_serializer.h"

#include <QDataStream>

namespace CoreApi::ApiV2 {

namespace {

// Each item is at least its byte array's length word.
constexpr qint64 kMinItemBytes = 4;

bool readFile(const QByteArray &record, Messenger::FileData_v1 *file)
{
    Messenger::QDataStreamDeserializer reader;
    return !record.isEmpty() && reader.initialize(record.constData(), record.size())
        && file->deserialize(&reader, nullptr);
}

} // namespace

bool readModifiedChatsFiles(const QByteArray &bytes, QList<Messenger::FileData_v1> *files)
{
    files->clear();
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    stream >> count;
    // The count is checked against what is left before anything is made for it.
    if (stream.status() != QDataStream::Ok || count > quint64(bytes.size() - 4) / kMinItemBytes)
        return false;
    QList<Messenger::FileData_v1> read;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray record;
        stream >> record;
        Messenger::FileData_v1 file;
        if (stream.status() != QDataStream::Ok || !readFile(record, &file))
            return false;
        read.append(file);
    }
    *files = read;
    return true;
}

} // namespace CoreApi::ApiV2
