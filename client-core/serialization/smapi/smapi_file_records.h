#pragma once

#include "serialization/serialized_data.h"

#include <QByteArray>

// The requests of file uploads and encrypted headers. Built on the message-service client thread.
namespace Messenger {

// Asks where an upload goes.
class PostPrepareFileUploadData_v1 : public SerializedData<PostPrepareFileUploadData_v1>
{
public:
    QByteArray hash; // raw digest of the encrypted file
    QByteArray hashType;
    QByteArray contentType;
    qint64 size = 0;

    static void registerFields(FieldRegistrar<PostPrepareFileUploadData_v1> &fields);
};

// What names an encrypted header.

// Its values travel in the path, never as a body; see encryptedHeaderPath.
class GetEncryptHeaderData_v1 : public SerializedData<GetEncryptHeaderData_v1>
{
public:
    qint64 chatId = 0;
    QByteArray hash;

    static void registerFields(FieldRegistrar<GetEncryptHeaderData_v1> &fields);
};

// "/encrypted_header/<chat id in decimal>/<hash in lower-case hexadecimal>".
QByteArray encryptedHeaderPath(const GetEncryptHeaderData_v1 &request);

} // namespace Messenger
