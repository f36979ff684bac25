// The public header parser, which reads block "0" of every downloaded message. The digest always
// matches (the target hashes what it writes), so every input reaches the layout checks. Whatever
// it accepts must leave an entry that lies inside the input.
#include "core/api/messages/header_processor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir *directory = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The parser's lines would cost more than the parse.
    QLoggingCategory::setFilterRules(QStringLiteral("c.mesgs.*=false"));
    directory = new QTemporaryDir();
    if (!directory->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace CoreApi::ApiV2;
    const QByteArray input = QByteArray(reinterpret_cast<const char *>(data), int(size));
    const QString path = directory->filePath(QStringLiteral("0"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        std::abort();
    file.close();
    // The own keys are the ids made of one repeated byte 0x11 or 0x22, which the seeds carry.
    const OwnEcKeys own {{QByteArray(20, '\x11'), QByteArray("first key")},
                         {QByteArray(20, '\x22'), QByteArray("second key")}};
    MessageDecryptor decryptor;
    const ParseResult result = HeaderProcessor::parsePublicHeader(
        path, QCryptographicHash::hash(input, QCryptographicHash::Sha256), decryptor, own);
    if (result == ResultSuccess) {
        if (decryptor.privateKeyPem().isEmpty() || !input.contains(decryptor.wrappedKey())
            || !input.contains(decryptor.ephemeralPublicKey()))
            std::abort();
    } else if (result != ResultParseFailed || QFile::exists(path)) {
        std::abort();
    }
    QFile::remove(path);
    return 0;
}
