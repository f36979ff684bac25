// The payload readers of received service messages: every payload is a peer's bytes. The first
// byte picks the reader; the rest is its payload. A reader must neither fault nor allocate for a
// count the bytes cannot hold, and what it gives must fit in what it was given.
#include "core/models/messages/service_payloads_events.h"
#include "core/models/messages/service_payloads_groups.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Aborts rather than using assert, so the check still stands in a build with NDEBUG, and the run
// stops on the input that broke it.
void check(bool holds)
{
    if (!holds)
        std::abort();
}

// An item of a list takes at least this many bytes of the payload.
void checkFits(const QByteArray &payload, qint64 items, qint64 minItemBytes)
{
    // The product is 64-bit, so a large count cannot wrap into a small one. An empty list passes
    // for any payload, even an empty one; three items of 9 bytes need 27, so a payload of 26
    // aborts.
    check(items * minItemBytes <= payload.size());
}

void checkGroup(const QByteArray &payload, const servicepayload::GroupInfo &group)
{
    // The minimum is a lower bound: raised above what a member can really take, it would abort on
    // valid payloads.
    checkFits(payload, group.members.size(), 9);
    for (const servicepayload::GroupChatMember &member : group.members) {
        const GroupChatMemberInfo info = servicepayload::memberInfo(member);
        // Compared both ways: bit 0 alone decides the role, so flags 0x03 must give Admin and 0x02
        // must not.
        check((info.role == CoreApi::ChatMemberRole::Admin) == bool(member.flags & 0x01));
        check(info.loginHash == member.loginHash && info.description == member.description);
    }
}

void checkRights(const QByteArray &payload, const servicepayload::RightsChanged &changed)
{
    checkFits(payload, changed.membersNotAdminWithRole.size(), 5);
}

// What a reader gives back of the peer's bytes cannot take more than the bytes themselves.
void checkWithin(const QByteArray &payload, qint64 bytes)
{
    check(bytes <= payload.size());
}

void checkCards(const QByteArray &payload, const servicepayload::ImportedContacts &imported)
{
    checkFits(payload, imported.cards.size(), 4);
    // One running total over the leading bytes and the cards, since both come from the same
    // payload: with 10 bytes given, 4 leading and cards of 3 and 4 make 11 and abort, though each
    // fits alone.
    qint64 bytes = imported.leading.size();
    for (const QByteArray &card : imported.cards)
        bytes += card.size();
    checkWithin(payload, bytes);
}

void checkDeleted(const QByteArray &payload, const QList<DeletedMessage> &entries)
{
    // Bounds the count before the loop walks the entries: 25 bytes can hold two of them, as three
    // would need 36.
    checkFits(payload, entries.size(), 12);
    qint64 bytes = 0;
    for (const DeletedMessage &entry : entries)
        bytes += entry.senderHash.size();
    checkWithin(payload, bytes);
}

// The first size is widened to qint64, which makes the whole sum 64-bit.
void checkNewDevice(const QByteArray &payload, const CoreApi::MessageNewDeviceInfo &info)
{
    // UTF-8 never gives more UTF-16 code units than it had bytes.
    checkWithin(payload, qint64(info.deviceName.size()) + info.ipAddress.size() + info.details.size());
}

using Reader = void (*)(const QByteArray &);

// The position in this table is what an input's first byte selects, so inserting or reordering
// entries makes saved inputs reach other readers, and appending shifts the bytes that wrap round.
// The lambdas must stay captureless to convert to Reader. Entries without a check only exercise
// the reader: a crash or a sanitizer report is their one way to fail.
const Reader kReaders[] = {
    [](const QByteArray &p) { checkGroup(p, servicepayload::readGroupCreated(p)); },
    [](const QByteArray &p) { checkGroup(p, servicepayload::readGroupJoined(p).group); },
    [](const QByteArray &p) { checkGroup(p, servicepayload::readYouAdded(p).group); },
    [](const QByteArray &p) { servicepayload::readUserAdded(p); },
    [](const QByteArray &p) { servicepayload::readUserExcluded(p); },
    [](const QByteArray &p) { servicepayload::readYouExcluded(p); },
    [](const QByteArray &p) { servicepayload::readUserExit(p); },
    [](const QByteArray &p) { checkRights(p, servicepayload::readAdminAssigned(p)); },
    [](const QByteArray &p) { checkRights(p, servicepayload::readAdminUnassigned(p)); },
    [](const QByteArray &p) { servicepayload::readGroupClosed(p); },
    [](const QByteArray &p) { servicepayload::readGroupDeleted(p); },
    [](const QByteArray &p) { servicepayload::readGroupDeletedByAdmin(p); },
    [](const QByteArray &p) { servicepayload::readMuteChanged(p); },
    [](const QByteArray &p) { check(servicepayload::readNameChanged(p).value.size() <= p.size()); },
    [](const QByteArray &p) { check(servicepayload::readAvatarChanged(p).value.size() <= p.size()); },
    [](const QByteArray &p) {
        const servicepayload::ProfileUpdated updated = servicepayload::readProfileUpdated(p);
        // Summed, not compared one by one, so bytes handed out twice are noticed.
        checkWithin(p, qint64(updated.loginHash.size()) + updated.vCard.size());
    },
    [](const QByteArray &p) { checkWithin(p, servicepayload::readContactListUpdated(p).leading.size()); },
    [](const QByteArray &p) {
        const servicepayload::UserJoined joined = servicepayload::readUserJoined(p);
        checkWithin(p, qint64(joined.loginHash.size()) + joined.vCard.size());
    },
    [](const QByteArray &p) { checkNewDevice(p, servicepayload::readNewDevice(p)); },
    [](const QByteArray &p) { checkCards(p, servicepayload::readImportedContacts(p)); },
    [](const QByteArray &p) {
        const servicepayload::ScreenshotTaken taken = servicepayload::readScreenshotTaken(p);
        checkWithin(p, qint64(taken.takerHash.size()) + taken.partnerHash.size());
    },
    [](const QByteArray &p) { checkFits(p, servicepayload::readMessagesDeleted(p).senderMessageIds.size(), 8); },
    [](const QByteArray &p) { checkDeleted(p, servicepayload::readMessagesDeletedV2(p)); },
    [](const QByteArray &p) { checkWithin(p, servicepayload::readSingleChatMessagesDeleted(p).size()); },
    [](const QByteArray &p) { servicepayload::readGroupCallEnded(p); },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Must come first: an empty input may have a null pointer, and size - 1 below would wrap.
    if (size == 0)
        return 0;
    // The modulo makes every byte value valid: with 25 entries, 27 picks index 2, readYouAdded.
    const Reader reader = kReaders[data[0] % (sizeof(kReaders) / sizeof(kReaders[0]))];
    // This constructor copies the bytes, so the reader works on a buffer of its own. A one-byte
    // input gives an empty payload, which every reader must take.
    reader(QByteArray(reinterpret_cast<const char *>(data) + 1, int(size - 1)));
    return 0;
}
