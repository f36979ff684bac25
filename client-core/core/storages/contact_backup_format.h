#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The contact backup stream: what the packer writes and the restorer reads. A backup may come
// from another device or be damaged on the way, so the reader takes nothing on trust: it checks
// the whole stream before it hands back a single contact, and every count and length is held
// against the bytes that are left, so a forged one cannot make it allocate more than the stream.
//
// Layout, integers big-endian, texts UTF-8:
//   magic            8 bytes   "ZBCONTBK"
//   version          u16       1
//   contact count    u32
//   per contact:
//     name           u32 length, bytes
//     company        u32 length, bytes
//     photo          u32 length, bytes (the small avatar)
//     flags          u32       bit 0 authorized, 1 blocked, 2 favorites, 3 invited; bits 8-13 the
//                              six bits of the contact's hidden-in-contact-list field; no other bit
//     credentials    u16 count, at least 1; per credential:
//       hash         u8 length (1 to 64), bytes
//       type         u8        a CoreApi::CredentialType (0 to 3)
//       original     u32 length, bytes
//       registered   u8        0 or 1
//   checksum         32 bytes  SHA-256 of every byte before it
// No credential hash appears twice in a stream, and nothing follows the checksum.
// Pure functions; any thread.
namespace contactbackup {

constexpr quint16 kVersion = 1;
// Larger files are refused before they are read into memory.
constexpr qint64 kMaxStreamSize = qint64(256) << 20;
constexpr int kMaxHashSize = 64;
constexpr int kMaxCredentialType = 3;

enum Flag : quint32 {
    Authorized = 1u << 0,
    Blocked = 1u << 1,
    Favorites = 1u << 2,
    Invited = 1u << 3,
};
constexpr int kHiddenBitsShift = 8;
constexpr quint32 kHiddenBitsMask = 0x3Fu;
constexpr quint32 kKnownFlags = Authorized | Blocked | Favorites | Invited | (kHiddenBitsMask << kHiddenBitsShift);

struct Credential
{
    QByteArray hash;
    int type = 0;
    QString original;
    bool registered = false;
};

struct Contact
{
    QString name;
    QString company;
    QByteArray photo;
    quint32 flags = 0;
    QList<Credential> credentials;
};

enum class ReadResult {
    Ok,
    // Shorter than a header and a checksum, an empty stream included.
    Truncated,
    TooLarge,
    WrongMagic,
    WrongVersion,
    ChecksumMismatch,
    // The checksum holds but the content breaks the layout: a count or length beyond the bytes
    // left, bytes after the last contact, an unknown flag or type, a repeated hash, bad UTF-8.
    Malformed,
};

// False, with `stream` untouched, when a contact cannot be represented: no credentials, more than
// 65535 of them, a hash outside 1 to 64 bytes, a type outside 0 to 3, an unknown flag, or a
// credential hash repeated.
bool write(const QList<Contact> &contacts, QByteArray &stream);

// `contacts` gets the stream's contacts only when the result is Ok.
ReadResult read(const QByteArray &stream, QList<Contact> &contacts);

} // namespace contactbackup
