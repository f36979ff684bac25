#include "serialization/smapi/smapi_file_records.h"

namespace Messenger {

void PostPrepareFileUploadData_v1::registerFields(FieldRegistrar<PostPrepareFileUploadData_v1> &fields)
{
    fields.add<&PostPrepareFileUploadData_v1::hash>("hash", "QByteArray");
    fields.add<&PostPrepareFileUploadData_v1::hashType>("hashType", "QByteArray");
    fields.add<&PostPrepareFileUploadData_v1::contentType>("contentType", "QByteArray");
    fields.add<&PostPrepareFileUploadData_v1::size>("size", "int64_t");
}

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
