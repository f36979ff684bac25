/*
 * Turns a list of contacts into one checksummed byte stream and back. Writing first checks every
 * contact and only then appends header, contacts and checksum. Reading checks size, magic, version
 * and checksum in that order, then walks the content with a cursor that remembers its first
 * failure. In both directions one set of hashes is carried through all contacts, which is how a
 * credential repeated in another contact is noticed. The caller's output is assigned only at the
 * very end, so a failure leaves it as it was.
 */
#include "core/storages/contact_backup_format.h"

#include <QCryptographicHash>
#include <QSet>
#include <QtEndian>
#include <QTextCodec>

#include <limits>

namespace contactbackup {
namespace {

constexpr char kMagic[] = {'Z', 'B', 'C', 'O', 'N', 'T', 'B', 'K'};
constexpr int kMagicSize = sizeof(kMagic);
// Magic, version and contact count: 8 + 2 + 4 = 14 bytes. With the checksum, a backup of no
// contacts takes 46.
constexpr int kHeaderSize = kMagicSize + 2 + 4;
constexpr int kChecksumSize = 32;
constexpr int kUtf8Mib = 106;
// The fewest bytes a contact and a credential can take: empty texts and photo, a one-byte hash.
constexpr int kMinCredentialSize = 1 + 1 + 1 + 4 + 1;
// Three lengths, the flags, the credential count and one 8-byte credential, since a contact needs
// at least one: 26 bytes. A layout change must be carried over here, or valid streams could be
// refused.
constexpr int kMinContactSize = 4 + 4 + 4 + 4 + 2 + kMinCredentialSize;

QByteArray checksumOf(const char *data, int size)
{
    // fromRawData does not copy, so the bytes need to stay in place only until the hash is
    // returned.
    return QCryptographicHash::hash(QByteArray::fromRawData(data, size), QCryptographicHash::Sha256);
}

// Callers name T explicitly, because its size decides how many bytes go into the stream.
template<typename T> void appendInteger(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

void appendBytes(QByteArray &out, const QByteArray &bytes)
{
    appendInteger<quint32>(out, quint32(bytes.size()));
    out.append(bytes);
}

// Reads the content between the header and the checksum; every read fails once one has.
class Cursor
{
public:
    // Keeps pointers only; the stream must outlive the cursor and stay unmodified.
    Cursor(const char *begin, const char *end) : position_(begin), end_(end) { }

    qint64 remaining() const { return end_ - position_; }
    bool ok() const { return ok_; }

    // A failed read gives 0, which can pass for a real value, so callers have to look at ok()
    // before relying on it.
    template<typename T> T integer()
    {
        if (!take(sizeof(T)))
            return 0;
        // take has already moved past the value, so it starts sizeof(T) bytes back.
        const T value = qFromBigEndian<T>(position_ - sizeof(T));
        return value;
    }

    QByteArray bytes(qint64 size)
    {
        if (!take(size))
            return {};
        // A deep copy, so the contacts do not depend on the stream's memory. The int cast holds
        // because take limits size to the bytes left.
        return QByteArray(position_ - size, int(size));
    }

    QString text(qint64 size)
    {
        const QByteArray utf8 = bytes(size);
        // QString::fromUtf8 would drop a leading byte-order mark and stop at a NUL, both of which a
        // stored name may hold; the codec with IgnoreHeader keeps every character.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        QString value = QTextCodec::codecForMib(kUtf8Mib)->toUnicode(utf8.constData(), utf8.size(), &state);
        // Invalid sequences come back as replacement characters, which do not encode to the same bytes.
        if (state.invalidChars != 0 || state.remainingChars != 0 || value.toUtf8() != utf8)
            ok_ = false;
        return value;
    }

    void fail() { ok_ = false; }

private:
    bool take(qint64 size)
    {
        // The size is compared with what is left before the pointer moves, so position_ never
        // passes end_.
        if (!ok_ || size < 0 || size > remaining()) {
            ok_ = false;
            return false;
        }
        position_ += size;
        return true;
    }

    const char *position_;
    const char *end_;
    bool ok_ = true;
};

bool readCredential(Cursor &cursor, Credential &credential)
{
    const quint8 hashSize = cursor.integer<quint8>();
    // Zero also covers a failed read of the length.
    if (hashSize == 0 || hashSize > kMaxHashSize)
        return false;
    credential.hash = cursor.bytes(hashSize);
    credential.type = cursor.integer<quint8>();
    // The length is read first, as the argument, and the text then starts right behind it.
    credential.original = cursor.text(cursor.integer<quint32>());
    const quint8 registered = cursor.integer<quint8>();
    credential.registered = registered == 1;
    // Values such as 2 are refused instead of being read as true. ok() is needed as well, since
    // failed reads return zeros that would pass the other two tests.
    return cursor.ok() && credential.type <= kMaxCredentialType && registered <= 1;
}

bool readContact(Cursor &cursor, Contact &contact, QSet<QByteArray> &hashes)
{
    contact.name = cursor.text(cursor.integer<quint32>());
    contact.company = cursor.text(cursor.integer<quint32>());
    contact.photo = cursor.bytes(cursor.integer<quint32>());
    contact.flags = cursor.integer<quint32>();
    const quint16 count = cursor.integer<quint16>();
    // The count is tested before memory is reserved for it: with 100 bytes left at most 100 / 8 =
    // 12 credentials fit, so 13 is refused.
    if (!cursor.ok() || (contact.flags & ~kKnownFlags) || count == 0 || count > cursor.remaining() / kMinCredentialSize)
        return false;
    contact.credentials.reserve(count);
    for (int i = 0; i < count; ++i) {
        Credential credential;
        if (!readCredential(cursor, credential) || hashes.contains(credential.hash))
            return false;
        hashes.insert(credential.hash);
        contact.credentials.append(credential);
    }
    return true;
}

// Adds this contact's hashes to the set, so the caller must pass the same set for all contacts of
// a stream.
bool representable(const Contact &contact, QSet<QByteArray> &hashes)
{
    if (contact.credentials.isEmpty() || contact.credentials.size() > std::numeric_limits<quint16>::max()
        || (contact.flags & ~kKnownFlags))
        return false;
    for (const Credential &credential : contact.credentials) {
        // These ranges are what let write narrow the hash size and the type to one byte without
        // loss.
        if (credential.hash.isEmpty() || credential.hash.size() > kMaxHashSize || credential.type < 0
            || credential.type > kMaxCredentialType || hashes.contains(credential.hash))
            return false;
        hashes.insert(credential.hash);
    }
    return true;
}

} // namespace

bool write(const QList<Contact> &contacts, QByteArray &stream)
{
    QSet<QByteArray> hashes;
    for (const Contact &contact : contacts) {
        if (!representable(contact, hashes))
            return false;
    }
    QByteArray out(kMagic, kMagicSize);
    appendInteger<quint16>(out, kVersion);
    appendInteger<quint32>(out, quint32(contacts.size()));
    for (const Contact &contact : contacts) {
        appendBytes(out, contact.name.toUtf8());
        appendBytes(out, contact.company.toUtf8());
        appendBytes(out, contact.photo);
        appendInteger<quint32>(out, contact.flags);
        appendInteger<quint16>(out, quint16(contact.credentials.size()));
        for (const Credential &credential : contact.credentials) {
            appendInteger<quint8>(out, quint8(credential.hash.size()));
            out.append(credential.hash);
            appendInteger<quint8>(out, quint8(credential.type));
            appendBytes(out, credential.original.toUtf8());
            appendInteger<quint8>(out, credential.registered ? 1 : 0);
        }
    }
    // The hash is computed into its own array before append changes out, so it covers everything
    // but itself.
    out.append(checksumOf(out.constData(), out.size()));
    stream = out;
    return true;
}

ReadResult read(const QByteArray &stream, QList<Contact> &contacts)
{
    if (stream.size() > kMaxStreamSize)
        return ReadResult::TooLarge;
    // From here on the header and checksum can be read without further bounds checks.
    if (stream.size() < kHeaderSize + kChecksumSize)
        return ReadResult::Truncated;
    const char *data = stream.constData();
    if (QByteArray::fromRawData(data, kMagicSize) != QByteArray::fromRawData(kMagic, kMagicSize))
        return ReadResult::WrongMagic;
    // Tested ahead of the checksum, so a stream of another version is reported as such even if its
    // checksum does not match.
    if (qFromBigEndian<quint16>(data + kMagicSize) != kVersion)
        return ReadResult::WrongVersion;
    const int contentSize = stream.size() - kChecksumSize;
    if (checksumOf(data, contentSize) != stream.right(kChecksumSize))
        return ReadResult::ChecksumMismatch;

    const quint32 count = qFromBigEndian<quint32>(data + kMagicSize + 2);
    Cursor cursor(data + kHeaderSize, data + contentSize);
    // Dividing avoids a product that could overflow: 260 bytes of content allow 10 contacts. For a
    // 46-byte stream nothing remains, so only a count of 0 passes.
    if (count > cursor.remaining() / kMinContactSize)
        return ReadResult::Malformed;
    QList<Contact> read;
    read.reserve(int(count));
    QSet<QByteArray> hashes;
    for (quint32 i = 0; i < count; ++i) {
        Contact contact;
        if (!readContact(cursor, contact, hashes))
            return ReadResult::Malformed;
        read.append(contact);
    }
    // Leftover bytes mean the count and the content disagree, even though each contact was
    // readable.
    if (cursor.remaining() != 0)
        return ReadResult::Malformed;
    contacts = read;
    return ReadResult::Ok;
}

} // namespace contactbackup
