// The key import of a blob from another device. Each input is read twice: as a blob, which keeps
// the short and malformed ones in play, and as the decrypted text of a blob sealed around it, so
// that mutations reach the JSON checks behind the cipher and the MAC. The costly key derivation is
// replaced by fixed keys. Whatever imports must survive being exported and imported again.
#include "core/models/accounts/accounts_model_export_blob.h"

#include <QJsonArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const QString kPassword = QStringLiteral("fuzz");
const QString kLogin = QStringLiteral("alice@example.org");

// An export ends each text at its first zero byte, as the import's counterpart reads it.
QByteArray upToZero(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

bool sameContent(const KeyExportBlob::Content &a, const KeyExportBlob::Content &b)
{
    if (a.horizons != b.horizons || a.keyPairs.size() != b.keyPairs.size())
        return false;
    for (int i = 0; i < a.keyPairs.size(); ++i) {
        const KeyPair &x = a.keyPairs.at(i);
        const KeyPair &y = b.keyPairs.at(i);
        if (x.subjectKeyId != y.subjectKeyId || upToZero(x.privateKey) != y.privateKey
            || upToZero(x.certificate) != y.certificate)
            return false;
    }
    return true;
}

CoreApi::KeysImportResult importAndCheck(const QByteArray &blob, KeyExportBlob::Content &content)
{
    const CoreApi::KeysImportResult result = KeyExportBlob::open(blob, kPassword, kLogin, content);
    const bool ok = result == CoreApi::KeysImportResult::Ok;
    if (ok == (content.keyPairs.isEmpty() || content.horizons.isEmpty()))
        std::abort();
    return result;
}

void reexport(const KeyExportBlob::Content &content)
{
    QJsonArray pairs;
    for (const KeyPair &pair : content.keyPairs)
        pairs.append(KeyExportBlob::keyPairObject(pair));
    QJsonArray horizons;
    for (const ChatFirstMessagesInfo &horizon : content.horizons)
        horizons.append(KeyExportBlob::horizonObject(horizon));
    KeyExportBlob::Content again;
    const QByteArray blob = KeyExportBlob::seal(KeyExportBlob::plaintext(kLogin, pairs, horizons), kPassword);
    if (importAndCheck(blob, again) != CoreApi::KeysImportResult::Ok || !sameContent(content, again))
        std::abort();
}

int setUp()
{
    KeyExportBlob::setKeyDerivationForTests(
        [](const QByteArray &, const QByteArray &salt, unsigned char *output, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i)
                output[i] = static_cast<unsigned char>(i * 7 + (salt.isEmpty() ? 0 : salt.at(0)));
            return true;
        });
    KeyExportBlob::setRandomBytesForTests([](int size) { return QByteArray(size, '\x5a'); });
    return 0;
}

} // namespace

// Qt 5.15's JSON parser leaks the earlier value of a repeated key when that value holds objects
// ('{"a":[{}],"a":1}' is enough). The fast unwinder stops inside Qt, so the suppression names the
// library; this target allocates nothing of its own outside Qt's containers.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int ready = setUp();
    (void)ready;
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));

    KeyExportBlob::Content content;
    if (importAndCheck(input, content) == CoreApi::KeysImportResult::Ok)
        reexport(content);

    KeyExportBlob::Content sealed;
    if (importAndCheck(KeyExportBlob::seal(input, kPassword), sealed) == CoreApi::KeysImportResult::Ok)
        reexport(sealed);
    return 0;
}
