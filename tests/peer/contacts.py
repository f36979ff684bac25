"""The stateful frontend's contact family: contact list, block list, activity status, vCards, avatars
and the address-book import, built from the wire layouts alone. Every request but activity status
begins with its u64 opaque; a whole answer with the opaque and the u64 result; an answer in parts is
chunked (opaque, part, chunk) and its joined body begins with the u64 result.

    0x0C01 add contact        opaque, bytes hash          -> 0x8C01 opaque, result
    0x0C02 remove contact     opaque, bytes hash          -> 0x8C02 opaque, result
    0x0C03 contact list       opaque, u64 since           -> 0x8C03 in parts: result, u32 count,
                                                             count x (bytes hash, i64 server data,
                                                             i16 flags)
    0x0B12 block list         opaque                      -> 0x8B12 opaque, result, list<bytes>
    0x0B13 block              opaque, bytes hash          -> 0x8B13 opaque, result
    0x0B14 unblock            opaque, bytes hash          -> 0x8B14 opaque, result
    0x0828 activity           u16 status, bytes receiver  -> 0x0829 to the receiver: bytes sender,
                                                             u16 status
    0x0B08 group activity     u16 status, i64 group id, list<bytes> receivers
                                                          -> 0x0B09 to each receiver: bytes sender,
                                                             i64 group id, u16 status
    0x0B47 user vCard         opaque, bytes hash          -> 0x8B47 opaque, result, bytes vCard; or
                                                             0x8B45 in parts: result, bytes vCard
    0x0B49 user avatar        opaque, bytes hash          -> 0x8B49 in parts: result, bytes avatar
    0x0B48 publish vCard      chunked: bytes vCard, bytes avatar, i32 count, count x 32 raw bytes
                                                          -> 0x8B48 opaque, result; a changed vCard
                                                             or avatar is told to the users named
                                                             (routing.py's profile notice)
    0x0C04 save contact vCard chunked: bytes hash, bytes vCard, bytes avatar
                                                          -> 0x8C04 opaque, result
    0x0C05 contact vCard      opaque, bytes hash          -> 0x8C05 in parts: result, bytes vCard
    0x0C06 contact avatar     opaque, bytes hash          -> 0x8C06 in parts: result, bytes avatar
    0x0A22 import part        opaque, i64 session, i8 parts, i8 part, i64 contacts, i64 normalized,
                              list<bytes> hashes, credentials, phones, names
                                                          -> 0x8A22 opaque, result, i64 session,
                                                             i8 part, i64 imported, i64 potential
"""

import frames
import qtstream
import users

ANSWER_BIT = 0x8000
ACTIVITY, GROUP_ACTIVITY = 0x0828, 0x0B08
ACTIVITY_NOTICE, GROUP_ACTIVITY_NOTICE = 0x0829, 0x0B09
PUBLISH_VCARD, SAVE_CONTACT_VCARD = 0x0B48, 0x0C04
USER_VCARD = 0x0B47
REQUESTS = {
    0x0C01: ["u64", "bytes"], 0x0C02: ["u64", "bytes"], 0x0C03: ["u64", "u64"], 0x0B12: ["u64"],
    0x0B13: ["u64", "bytes"], 0x0B14: ["u64", "bytes"], ACTIVITY: ["u16", "bytes"],
    GROUP_ACTIVITY: ["u16", "i64", "list<bytes>"], USER_VCARD: ["u64", "bytes"], 0x0B49: ["u64", "bytes"],
    0x0C05: ["u64", "bytes"], 0x0C06: ["u64", "bytes"],
    0x0A22: ["u64", "i64", "i8", "i8", "i64", "i64", "list<bytes>", "list<bytes>", "list<bytes>", "list<bytes>"],
}
# Requests whose bodies come chunked; answered once joined.
CHUNKED = frozenset({PUBLISH_VCARD, SAVE_CONTACT_VCARD})
CODES = frozenset(REQUESTS)
IN_PARTS = frozenset({0x0C03, 0x0B49, 0x0C05, 0x0C06})
PARTS_ANSWER = 0x8B45
HASH_SIZE = 32

# Nothing stored under that hash: the user, its vCard or avatar, the contact's vCard or avatar.
NOT_FOUND = 0x400000020000001C
# What the peer answers a contact request of a connection not signed in by certificate, and a
# block of the user's own hash.
REJECTED = 0x4000000200000014
BLOCK_REJECTED = 0x400000020000002D


def _fields(pairs):
    return qtstream.encode_fields([list(pair) for pair in pairs])


def _bytes(value):
    return b"" if value is None else bytes.fromhex(value)


def contact_records(contacts):
    return _fields([("u32", len(contacts))]) + b"".join(
        _fields([("bytes", contact.hash.hex()), ("i64", contact.server_data), ("i16", contact.flags)])
        for contact in contacts)


class Outcome:
    def __init__(self):
        self.report = {}
        # Frames for the requesting connection.
        self.writes = []
        # (user hash, frame) for every connection signed in as that user but the requesting one.
        self.deliveries = []


class Contacts:
    """Answers the contact family from the users; state gives the users and the settings."""

    def __init__(self, state):
        self.state = state
        # None, or on_published(user hash, device hash, vCard, receivers): told of each publish
        # that changed the user's vCard or avatar, with the users the publish names but the user.
        self.on_published = None

    def handle(self, connection, code, payload, opaque=None):
        """A request frame, or (chunked codes) a joined body of that opaque -> Outcome."""
        outcome = Outcome()
        try:
            if code == PUBLISH_VCARD:
                values = self._publish_body(payload)
            else:
                types = ["bytes", "bytes", "bytes"] if code == SAVE_CONTACT_VCARD else REQUESTS[code]
                values, rest = qtstream.decode_fields(types, payload)
                if rest:
                    outcome.report["fault"] = "%d bytes after the request's fields" % (len(rest) // 2)
        except (qtstream.CodecError, ValueError) as error:
            outcome.report["fault"] = "request cut short: %s" % error
            return outcome
        if code in (ACTIVITY, GROUP_ACTIVITY):
            self._activity(connection, code, values, outcome)
            return outcome
        if opaque is None:
            opaque, values = int(values[0]), values[1:]
        outcome.report["opaque"] = "%016x" % opaque
        forced = self.state.results.get(code)
        if forced is not None:
            result, tail = forced, self._default_tail(code)
        elif connection.signed_in != "certificate":
            outcome.report["fault"] = "not signed in by certificate"
            result, tail = REJECTED, self._default_tail(code)
        else:
            user = self.state.users.user(connection.user_hash)
            result, tail = getattr(self, "_%04x" % code)(user, values, outcome.report)
            if code == PUBLISH_VCARD and outcome.report.get("changed") and self.on_published is not None:
                receivers = [receiver for receiver in user.vcard_receivers if receiver != user.hash]
                self.on_published(user.hash, connection.device_hash or 0, user.vcard, receivers)
        outcome.report["result"] = str(result)
        outcome.writes = self._answer(code, opaque, result, tail)
        return outcome

    @staticmethod
    def _publish_body(body):
        values, rest = qtstream.decode_fields(["bytes", "bytes", "i32"], body)
        raw = bytes.fromhex(rest)
        count = values[2]
        if count < 0 or count * HASH_SIZE != len(raw):
            raise ValueError("%d hashes of %d bytes announced, %d bytes follow" % (count, HASH_SIZE, len(raw)))
        return values[:2] + [[raw[index:index + HASH_SIZE].hex() for index in range(0, len(raw), HASH_SIZE)]]

    @staticmethod
    def _default_tail(code):
        if code == 0x0C03:
            return contact_records([])
        if code == 0x0B12:
            return _fields([("list<bytes>", [])])
        if code in (USER_VCARD, 0x0B49, 0x0C05, 0x0C06):
            return _fields([("bytes", "")])
        if code == 0x0A22:
            return _fields([("i64", 0), ("i8", 0), ("i64", 0), ("i64", 0)])
        return b""

    def _answer(self, code, opaque, result, tail):
        answer = code | ANSWER_BIT
        head = _fields([("u64", result)])
        parts = self.state.parts.get(code, 0)
        if code in IN_PARTS or (code == USER_VCARD and parts):
            body = head + tail
            pieces = frames.split_in(body, parts) if parts else frames.split_body(body)
            # A user vCard in parts comes under the code of answers in parts that go to whichever
            # request holds the opaque; 0x8B47 is only ever the whole answer.
            return frames.encode_chunks(PARTS_ANSWER if code == USER_VCARD else answer, opaque, pieces)
        return [frames.encode_frame(answer, _fields([("u64", opaque)]) + head + tail)]

    # Contact list: an entry's server data is when it last changed (ms since the epoch).
    def _0c01(self, user, values, report):
        contact = _bytes(values[0])
        report["hash"] = contact.hex()
        user.set_contact(contact, flags_cleared=users.CONTACT_REMOVED, clock=self.state.users.clock)
        return 0, b""

    def _0c02(self, user, values, report):
        contact = _bytes(values[0])
        report["hash"] = contact.hex()
        if contact not in user.contacts:
            report["fault"] = "not in the contact list"
            return 0, b""
        user.set_contact(contact, flags_set=users.CONTACT_REMOVED, clock=self.state.users.clock)
        return 0, b""

    def _0c03(self, user, values, report):
        since = int(values[0])
        listed = user.contacts_since(since)
        report.update(since=str(since), count=len(listed))
        return 0, contact_records(listed)

    # Block list.
    def _0b12(self, user, values, report):
        report["count"] = len(user.blocked)
        return 0, _fields([("list<bytes>", [blocked.hex() for blocked in user.blocked])])

    def _0b13(self, user, values, report):
        blocked = _bytes(values[0])
        report["hash"] = blocked.hex()
        if blocked == user.hash:
            report["fault"] = "the user's own hash"
            return BLOCK_REJECTED, b""
        if blocked not in user.blocked:
            user.blocked.append(blocked)
        return 0, b""

    def _0b14(self, user, values, report):
        blocked = _bytes(values[0])
        report["hash"] = blocked.hex()
        if blocked in user.blocked:
            user.blocked.remove(blocked)
        return 0, b""

    # Published profiles.
    def _0b47(self, user, values, report):
        return self._published(values, report, "vcard")

    def _0b49(self, user, values, report):
        return self._published(values, report, "avatar")

    def _published(self, values, report, kind):
        target_hash = _bytes(values[0])
        report["hash"] = target_hash.hex()
        target = self.state.users.user(target_hash, create=False)
        data = getattr(target, kind) if target is not None else b""
        if not data:
            report["fault"] = "no %s published under that hash" % kind
            return NOT_FOUND, _fields([("bytes", "")])
        return 0, _fields([("bytes", data.hex())])

    def _0b48(self, user, values, report):
        vcard, avatar = _bytes(values[0]), _bytes(values[1])
        changed = (vcard, avatar) != (user.vcard, user.avatar)
        user.vcard, user.avatar = vcard, avatar
        user.vcard_receivers = [bytes.fromhex(receiver) for receiver in values[2]]
        report.update(vcard_size=len(user.vcard), avatar_size=len(user.avatar), receivers=values[2], changed=changed)
        return 0, b""

    # The vCards the user keeps for its contacts.
    def _0c04(self, user, values, report):
        contact = _bytes(values[0])
        user.contact_vcards[contact] = (_bytes(values[1]), _bytes(values[2]))
        report.update(hash=contact.hex(), vcard_size=len(user.contact_vcards[contact][0]),
                      avatar_size=len(user.contact_vcards[contact][1]))
        return 0, b""

    def _0c05(self, user, values, report):
        return self._kept(user, values, report, 0)

    def _0c06(self, user, values, report):
        return self._kept(user, values, report, 1)

    def _kept(self, user, values, report, which):
        contact = _bytes(values[0])
        report["hash"] = contact.hex()
        kept = user.contact_vcards.get(contact)
        if kept is None or not kept[which]:
            report["fault"] = "nothing saved for that contact"
            return NOT_FOUND, _fields([("bytes", "")])
        return 0, _fields([("bytes", kept[which].hex())])

    # Address-book import: every hash of the part counts as imported; those of known users as
    # potential contacts.
    def _0a22(self, user, values, report):
        session_id, parts, part, count, normalized, hashes = values[:6]
        known = sum(1 for credential_hash in hashes if bytes.fromhex(credential_hash or "") in self.state.users.users)
        report.update(session_id=str(session_id), parts=parts, part=part, contacts=str(count),
                      normalized=str(normalized), hashes=len(hashes), potential=known)
        return 0, _fields([("i64", session_id), ("i8", part), ("i64", len(hashes)), ("i64", known)])

    # Activity status: no opaque, no answer; a notice for every other connection of the receivers.
    def _activity(self, connection, code, values, outcome):
        report = outcome.report
        report["status"] = values[0]
        if connection.signed_in != "certificate":
            report["fault"] = "not signed in by certificate: dropped"
            return
        sender = connection.user_hash.hex()
        if code == ACTIVITY:
            receivers = [_bytes(values[1])]
            notice = frames.encode_frame(ACTIVITY_NOTICE, _fields([("bytes", sender), ("u16", values[0])]))
        else:
            group_id = int(values[1])
            scripted = self.state.settings["groups"].get(group_id)
            kept = self.state.group_chats.groups.get(group_id)
            if scripted is not None:
                receivers = [bytes.fromhex(member) for member in scripted]
            elif kept is not None:
                # A group the peer keeps reaches its members, whoever the request names.
                receivers = [member for member in kept.members if member != connection.user_hash]
            else:
                receivers = [bytes.fromhex(member) for member in values[2]]
            report["group_id"] = str(group_id)
            notice = frames.encode_frame(GROUP_ACTIVITY_NOTICE, _fields(
                [("bytes", sender), ("i64", group_id), ("u16", values[0])]))
        report.update(sender=sender, receivers=[receiver.hex() for receiver in receivers])
        outcome.deliveries = [(receiver, notice) for receiver in receivers]
