// Arbitrary bytes as the raw form of a stored chat message, as an edited message reaches the core
// inside a service message. The decoder may refuse anything; it must never read past the input,
// allocate what the input merely claims, or touch its output when it refuses.
#include "core/network/http/messageserviceclient.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CoreApi::ApiV2::MessageServiceClient client(nullptr, nullptr, QStringLiteral("fuzz"));
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const auto kept = std::make_shared<CoreApi::GetMessagesResultData>();
    std::shared_ptr<CoreApi::GetMessagesResultData> out = kept;
    if (!client.getMessageDataFromRawData(3, bytes, &out)) {
        if (out != kept)
            std::abort();
        return 0;
    }
    if (!out || out == kept || out->chatId != 3)
        std::abort();
    // The first file is both the flat fields and the first entry of the list.
    if (out->files.isEmpty() ? (!out->fileUrl.isEmpty() || out->fileSize != 0)
                             : (out->fileUrl != out->files.first().first || out->fileSize != out->files.first().second))
        std::abort();
    return 0;
}
