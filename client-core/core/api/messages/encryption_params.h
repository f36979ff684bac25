#pragma once

#include <QByteArray>
#include <QMetaType>

namespace CoreApi {
namespace ApiV2 {

// The key material of one message, kept with the chat's certificate set so that the chat's later
// messages can reuse it.
struct EncryptionParams
{
    static constexpr int kKeySize = 32;
    static constexpr int kAadSize = 16;

    QByteArray key; // AES-256 key
    QByteArray aad; // fed to GCM before any content
};

} // namespace ApiV2
} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ApiV2::EncryptionParams)
