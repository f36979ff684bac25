#pragma once

#include "serialization/serialized_data.h"

#include <QByteArray>

// What names an encrypted header on the message service. Built on the message-service client
// thread.
namespace Messenger {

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
