#include "securefs_private.h"

#include <openssl/evp.h>

#include <cstring>

// ---- key header ----

namespace securefs::detail {

namespace {

void keyHeaderFingerprint(const uint8_t header[kKeyHeaderSize], uint8_t out[kKeyHeaderFingerprintSize])
{
    uint8_t digest[32];
    unsigned int length = 0;
    EVP_Digest(header, kKeyHeaderSize, digest, &length, EVP_sha256(), nullptr);
    std::memcpy(out, digest, kKeyHeaderFingerprintSize);
}

// Writes random filler over the parking slot; the caller syncs.
int wipeParkingSlot(Container *c)
{
    uint8_t filler[kKeyHeaderBackupSize];
    sqlite3_randomness(kKeyHeaderBackupSize, filler);
    return rawWrite(c, filler, kKeyHeaderBackupSize, kKeyHeaderBackupOffset);
}

} // namespace

// Unwraps the master key with the password into `key`. When the key header in place does not open,
// the old one an interrupted password change parked may: then *parked is set. `opened` receives the
// header that opened. Reads only.
int unwrapKey(Container *c, const PasswordParameters &parameters, MasterKey &key, uint8_t opened[kKeyHeaderSize],
              bool *parked)
{
    *parked = false;
    int rc = rawRead(c, opened, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc != SQLITE_OK)
        return rc;
    rc = unwrapMasterKey(parameters, opened, key);
    if (rc != SQLITE_CORRUPT)
        return rc;

    uint8_t backup[kKeyHeaderBackupSize];
    if (rawRead(c, backup, kKeyHeaderBackupSize, kKeyHeaderBackupOffset) != SQLITE_OK)
        return SQLITE_CORRUPT;
    uint8_t fingerprint[kKeyHeaderFingerprintSize];
    keyHeaderFingerprint(opened, fingerprint);
    // The change finished: the parked header belongs to the old password and must not open.
    if (std::memcmp(fingerprint, backup + kKeyHeaderSize, kKeyHeaderFingerprintSize) == 0)
        return SQLITE_CORRUPT;
    if (unwrapMasterKey(parameters, backup, key) != SQLITE_OK)
        return SQLITE_CORRUPT;
    std::memcpy(opened, backup, kKeyHeaderSize);
    *parked = true;
    return SQLITE_OK;
}

// Puts a key header back in place, then wipes the parking slot.
int restoreKeyHeader(Container *c, const uint8_t header[kKeyHeaderSize])
{
    int rc = rawWrite(c, header, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    if (rc == SQLITE_OK)
        rc = wipeParkingSlot(c);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    return rc;
}

int verifyPassword(Container *c, const PasswordParameters &parameters)
{
    uint8_t header[kKeyHeaderSize];
    int rc = rawRead(c, header, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc != SQLITE_OK)
        return rc;
    MasterKey candidate;
    return unwrapMasterKey(parameters, header, candidate);
}

namespace {

// Whether the key header in place is one the password opens.
bool keyHeaderOpensWith(Container *c, const PasswordParameters &parameters)
{
    return verifyPassword(c, parameters) == SQLITE_OK;
}

// One attempt at rewrapping the master key for a new password. The header the current password
// opens is parked in the header page, with a fingerprint of the new one, until the new one is on
// disk; the parked copy is then wiped. Under the container mutex.
int rewrapKeyHeader(Container *c, const PasswordParameters &current, const PasswordParameters &next)
{
    MasterKey verified;
    uint8_t backup[kKeyHeaderBackupSize];
    bool parked = false;
    // An earlier attempt may have torn the header in place; its parked copy still opens.
    int rc = unwrapKey(c, current, verified, backup, &parked);
    if (rc != SQLITE_OK)
        return rc;
    uint8_t fresh[kKeyHeaderSize];
    rc = wrapMasterKey(next, c->key, fresh);
    if (rc != SQLITE_OK)
        return rc;

    keyHeaderFingerprint(fresh, backup + kKeyHeaderSize);
    rc = rawWrite(c, backup, kKeyHeaderBackupSize, kKeyHeaderBackupOffset);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    if (rc == SQLITE_OK)
        rc = rawWrite(c, fresh, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    if (rc != SQLITE_OK)
        return rc;
    // From here the new password is the one that opens the file: what follows only tidies up.
    // The parked copy is ignored once the new header is on disk, because its fingerprint matches.
    if (wipeParkingSlot(c) == SQLITE_OK)
        writeSizes(c, kFullSync);
    return SQLITE_OK;
}

} // namespace

// Changes the password with a second attempt when the first fails. The answer is the password the
// file opens with afterwards: success once only the new one opens it, failure while the old one
// still does. An attempt can fail after its new key header reached the file (at the sync that
// follows it); the old password no longer opens the file then, so a second attempt would be
// refused, and the change has in fact been made.
int changePassword(Container *c, const PasswordParameters &current, const PasswordParameters &next)
{
    MutexHolder holder(c->mutex);
    int rc = rewrapKeyHeader(c, current, next);
    if (rc == SQLITE_OK)
        return SQLITE_OK;
    if (!keyHeaderOpensWith(c, next)) {
        rc = rewrapKeyHeader(c, current, next);
        if (rc == SQLITE_OK || !keyHeaderOpensWith(c, next))
            return rc;
    }
    // The new key header is in place, but its sync failed.
    if (rawSync(c, kFullSync) == SQLITE_OK) {
        if (wipeParkingSlot(c) == SQLITE_OK)
            writeSizes(c, kFullSync);
        return SQLITE_OK;
    }
    // It may never reach the disk: put the parked old header back, so that the failure reported is
    // what the file holds. Should that fail too, the new header stays, and with it the change.
    uint8_t parked[kKeyHeaderBackupSize];
    if (rawRead(c, parked, kKeyHeaderBackupSize, kKeyHeaderBackupOffset) == SQLITE_OK)
        restoreKeyHeader(c, parked);
    return keyHeaderOpensWith(c, next) ? SQLITE_OK : rc;
}

} // namespace securefs::detail
