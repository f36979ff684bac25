#include "core/network/http/file_download_records.h"

namespace Messenger {

void GetEncryptHeaderData_v1::registerFields(FieldRegistrar<GetEncryptHeaderData_v1> &fields)
{
    fields.add<&GetEncryptHeaderData_v1::chatId>("chatId", "ChatId");
    fields.add<&GetEncryptHeaderData_v1::hash>("hash", "EncryptHeaderHash");
}

QByteArray encryptedHeaderPath(const GetEncryptHeaderData_v1 &request)
{
    return "/encrypted_header/" + QByteArray::number(request.chatId) + '/' + request.hash.toHex();
}

} // namespace Messenger
