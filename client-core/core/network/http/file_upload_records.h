#pragma once

#include "core/network/http/message_service_types.h"
#include "serialization/serialized_data.h"

#include <QByteArray>

// The request that asks the message service where an upload goes, and the value its answer
// becomes for the caller. Built and read on the message-service client thread.
namespace Messenger {

class PostPrepareFileUploadResponseData_v1;

class PostPrepareFileUploadData_v1 : public SerializedData<PostPrepareFileUploadData_v1>
{
public:
    QByteArray hash; // raw digest of the encrypted file
    QByteArray hashType;
    QByteArray contentType;
    qint64 size = 0;

    static void registerFields(FieldRegistrar<PostPrepareFileUploadData_v1> &fields);
};

} // namespace Messenger

namespace CoreApi {

// Every field the answer holds, whatever its outcome; absent ones stay empty or 0.
PrepareFileUploadData prepareFileUploadDataOf(const Messenger::PostPrepareFileUploadResponseData_v1 &answer);

} // namespace CoreApi
