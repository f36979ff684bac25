"""The stateful frontend's group chats: the groups its users make, read, rename, fill, empty and
delete, their avatars, their chat information and their links, built from the wire layouts alone.
Every one-frame request begins with its u64 opaque, every one-frame answer with the opaque; the
results are i64. A member block is bytes login hash, u8 flags (bit 0 administrator, bit 1
accepted, bit 2 muted), bytes description.

    0x0B1A new group          chunked: bytes name, bytes big avatar, bytes small avatar,
                              list<pair<bytes,bytes>> members, i64 properties, bytes creator's
                              description                       -> 0x8B1A opaque, result, i64 group id
    0x0B32 create or join     chunked: bytes parent URL, i64 properties, bool temporary,
                              list<pair<bytes,bytes>> members, bytes referrer, bytes name, bytes big
                              avatar, bytes small avatar, bytes creator's description
                                                                -> 0x8B32 opaque, result, i64 group id
    0x0B1B read group         i64 group id  -> 0x8B1B opaque, result, i64 group id, bytes name,
                              bytes small avatar, i32 count, count member blocks, datetime made,
                              i64 properties; for a single chat of the user: no name nor avatar,
                              the two, accepted, and the single-chat bit 0x200
    0x0B0D big avatar         i64 group id  -> 0x8B0D in parts: result, i64 group id, bytes avatar
    0x0B0B set avatars        chunked: i64 group id, bytes big avatar, bytes small avatar
                                            -> 0x8B0B opaque, result
    0x0B10 rename             i64 group id, bytes name                     -> 0x8B10 opaque, result
    0x0B1C add member         i64 group id, bytes hash, bytes description  -> 0x8B1C opaque, result
    0x0B03 exclude member     i64 group id, bytes hash                     -> 0x8B03 opaque, result
    0x0B05 update members     i64 group id, list<pair<bytes,bytes>> to add, list<bytes> to remove
                                            -> 0x8B05 opaque, i64 group id, result
    0x0B18 set administrator  i64 group id, bytes hash, bool set           -> 0x8B18 opaque, result
    0x0B17 mute               i64 group id, bool mute                      -> 0x8B17 opaque, result
    0x0B15 accept invitation  i64 group id  -> 0x8B15 opaque, i64 group id, result
    0x0B07 unsubscribe        i64 group id  -> 0x8B07 opaque, result
    0x0B04 close              i64 group id  -> 0x8B04 opaque, result
    0x0B16 user's groups      (opaque only) -> 0x8B16 opaque, result, list<u64> group ids
    0x0C0C screenshot taken   i64 group id, bytes hash                     -> 0x8C0C opaque, result
    0x0B33 info if changed    i64 group id, u64 members hash, u64 avatar hash, u64 name hash
                              -> 0x8B33 opaque, result, u8 presence, [bit 0: bytes small avatar]
                                 [bit 1: bytes name] [bit 2: i32 count, member blocks]; bit 3
                                 (no bytes): the user is not a member
    0x0B2B info by id         i64 group id  -> 0x8B2B opaque, result, i64 group id, the chat block:
                              string name, bytes small avatar, i32 count, member blocks, datetime
                              made, i64 properties, bytes parent URL, bytes referrer
    0x0B2D info by link       bytes URL     -> 0x8B2D as 0x8B2B
    0x0B57 link preview       bytes URL     -> 0x8B57 opaque, result, i64 group id, bytes URL,
                              bytes name, bytes small avatar, i64 member count, datetime made
    0x0B2F comments by URL    bytes URL     -> 0x8B2F in parts: result, i64 group id, i32 comments,
                              list<pair<bytes,bytes>> last commenters (login hash, vCard)
    0x0A20 members' certs     i64 chat id, u64 known hash
                              -> 0x8A20 in parts: result, bool the hash matches, list<bytes> the
                                 certificates (none when it matches)
    0x0B2C short URL          i64 group id  -> 0x8B2C opaque, result, i64 group id, bytes URL
    0x0B2A join               i64 group id, i64 key, bytes referrer, bool temporary
                                            -> 0x8B2A opaque, result
    0x0B2E single chat        bytes hash, i64 properties
                              -> 0x8B2E opaque, result, i64 chat id, i64 message horizon, bytes
                                 service-message horizon
    0x0C0A delete             i64 group id  -> 0x8C0A opaque, result
    0x0861 delete for all     i64 group id or single chat id -> 0x8861 opaque, result
"""

import hashlib
import secrets
import time

import frames
import qtstream

ANSWER_BIT = 0x8000
NEW_GROUP, CREATE_OR_JOIN, SET_AVATARS = 0x0B1A, 0x0B32, 0x0B0B
READ_GROUP, BIG_AVATAR = 0x0B1B, 0x0B0D
INFO_IF_CHANGED, INFO_BY_ID, INFO_BY_LINK, LINK_PREVIEW = 0x0B33, 0x0B2B, 0x0B2D, 0x0B57
COMMENTS, MEMBER_CERTS = 0x0B2F, 0x0A20
ACCEPT_INVITE = 0x0B15
REQUESTS = {
    READ_GROUP: ["u64", "i64"], BIG_AVATAR: ["u64", "i64"],
    0x0B10: ["u64", "i64", "bytes"], 0x0B1C: ["u64", "i64", "bytes", "bytes"], 0x0B03: ["u64", "i64", "bytes"],
    0x0B05: ["u64", "i64", "list<pair<bytes,bytes>>", "list<bytes>"], 0x0B18: ["u64", "i64", "bytes", "bool"],
    0x0B17: ["u64", "i64", "bool"], ACCEPT_INVITE: ["u64", "i64"], 0x0B07: ["u64", "i64"], 0x0B04: ["u64", "i64"],
    0x0B16: ["u64"], 0x0C0C: ["u64", "i64", "bytes"],
    INFO_IF_CHANGED: ["u64", "i64", "u64", "u64", "u64"], INFO_BY_ID: ["u64", "i64"], INFO_BY_LINK: ["u64", "bytes"],
    LINK_PREVIEW: ["u64", "bytes"], COMMENTS: ["u64", "bytes"], MEMBER_CERTS: ["u64", "i64", "u64"],
    0x0B2C: ["u64", "i64"], 0x0B2A: ["u64", "i64", "i64", "bytes", "bool"],
    0x0B2E: ["u64", "bytes", "i64"], 0x0C0A: ["u64", "i64"], 0x0861: ["u64", "i64"],
}
BODIES = {
    NEW_GROUP: ["bytes", "bytes", "bytes", "list<pair<bytes,bytes>>", "i64", "bytes"],
    CREATE_OR_JOIN: ["bytes", "i64", "bool", "list<pair<bytes,bytes>>", "bytes", "bytes", "bytes", "bytes", "bytes"],
    SET_AVATARS: ["i64", "bytes", "bytes"],
}
CODES = frozenset(REQUESTS)
# Requests whose first field after the opaque is a group id.
ID_FIRST = frozenset(code for code, types in REQUESTS.items() if types[1:2] == ["i64"]) | {SET_AVATARS}
CHUNKED = frozenset(BODIES)
# Answers that come in parts.
IN_PARTS = frozenset({BIG_AVATAR, COMMENTS, MEMBER_CERTS})

# No group (or member, or link) of that id.
NOT_FOUND = 0x400000020000001C
# Not signed in, not a member, not an administrator, a closed group, or a wrong join key.
REJECTED = 0x4000000200000014

FLAG_ADMIN, FLAG_ACCEPTED, FLAG_MUTED = 0x01, 0x02, 0x04
# The chat-type bit of a single chat among the properties a read answers.
SINGLE_PROPERTIES = 1 << 9
# The property bit of a chat anybody may join.
FREE_TO_JOIN = 1 << 6
PRESENT_AVATAR, PRESENT_NAME, PRESENT_MEMBERS, PRESENT_EXCLUDED = 0x01, 0x02, 0x04, 0x08
DEFAULT_FIRST_ID = 5001
# The desktop build's own join pages (its default ZORBEL_APP_JOIN_PAGE_URL): links under it open in the app.
DEFAULT_URL_PREFIX = "https://join.zorbel.test/"


def _fields(pairs):
    return qtstream.encode_fields([list(pair) for pair in pairs])


def _bytes(value):
    return b"" if value is None else bytes.fromhex(value)


def _hex(data):
    return None if data is None else data.hex()


def digest(data):
    """The peer's 64-bit digest of a field: the first eight bytes of its SHA-256, big-endian."""
    return int.from_bytes(hashlib.sha256(data).digest()[:8], "big")


class Member:
    def __init__(self, admin=False, accepted=True, muted=False, description=b""):
        self.admin = admin
        self.accepted = accepted
        self.muted = muted
        self.description = description

    def flags(self):
        return ((FLAG_ADMIN if self.admin else 0) | (FLAG_ACCEPTED if self.accepted else 0)
                | (FLAG_MUTED if self.muted else 0))


class Group:
    def __init__(self, group_id, name, big_avatar, small_avatar, properties, made_ms):
        self.id = group_id
        self.name = name
        self.big_avatar = big_avatar
        self.small_avatar = small_avatar
        self.properties = properties
        self.made_ms = made_ms
        # Login hash -> Member, in the order they joined.
        self.members = {}
        self.parent_url = b""
        self.referrer = b""
        self.closed = False
        # The short URL and its join key, once asked for.
        self.url = None
        self.key = None
        self.screenshots = []
        # Who was a member and is one no longer: removed, or gone.
        self.former = set()
        # What a comments read of the parent URL answers: the count and (login hash, vCard) pairs.
        self.comments = 0
        self.commenters = []

    def drop(self, member_hash):
        """Takes the member out -> whether he was one."""
        if self.members.pop(member_hash, None) is None:
            return False
        self.former.add(member_hash)
        return True

    def created_payload(self, creator):
        """The block a notice of the group's creation carries: bytes creator's hash, i64 group id,
        string name, bytes small avatar, u32 count and that many members (bytes login hash, u8
        flags, bytes description), i64 properties, bytes parent URL, bytes referrer."""
        members = b"".join(
            _fields([("bytes", member_hash.hex()), ("u8", member.flags()), ("bytes", member.description.hex())])
            for member_hash, member in self.members.items())
        return (_fields([("bytes", creator.hex()), ("i64", self.id),
                         ("string", self.name.decode("utf-8", "replace")), ("bytes", self.small_avatar.hex()),
                         ("u32", len(self.members))])
                + members + _fields([("i64", self.properties), ("bytes", self.parent_url.hex()),
                                     ("bytes", self.referrer.hex())]))

    def member_blocks(self):
        return _fields([("i32", len(self.members))]) + b"".join(
            _fields([("bytes", member_hash.hex()), ("u8", member.flags()), ("bytes", member.description.hex())])
            for member_hash, member in self.members.items())

    def made(self):
        return {"utc_ms": self.made_ms}

    def hashes(self):
        return {"members": str(digest(self.member_blocks())), "avatar": str(digest(self.small_avatar)),
                "name": str(digest(self.name))}

    def to_json(self, hex_fields):
        state = {"group_id": str(self.id), "name_hex": self.name.hex(), "properties": str(self.properties),
                 "members": [{"hash": member_hash.hex(), "flags": member.flags(),
                              "description_hex": member.description.hex()}
                             for member_hash, member in self.members.items()],
                 "parent_url": self.parent_url.decode("utf-8", "replace"),
                 "referrer": self.referrer.decode("utf-8", "replace"), "closed": self.closed,
                 "url": None if self.url is None else self.url.decode("utf-8"),
                 "key": None if self.key is None else str(self.key), "hashes": self.hashes(),
                 "screenshots": [user_hash.hex() for user_hash in self.screenshots]}
        state.update(hex_fields("small_avatar", self.small_avatar))
        state.update(hex_fields("big_avatar", self.big_avatar))
        return state


class Outcome:
    def __init__(self):
        self.report = {}
        self.writes = []
        # Frames of an answer in parts that wait for {"op": "release"}.
        self.held = []


class Groups:
    """Every group of the stateful frontend; state gives the settings, the forced results, the
    parts and the clock."""

    def __init__(self, state):
        self.state = state
        self.groups = {}
        self.next_id = DEFAULT_FIRST_ID
        # frozenset of the two login hashes -> chat id.
        self.single_chats = {}
        # login hash -> the result an administrator's 0x0B1C for that member is refused with.
        self.refused_members = {}
        # None, or on_created(group, creator hash): told of each group a user makes with 0x0B1A,
        # before its answer goes out (service.py tells the other members).
        self.on_created = None
        # None, or on_joined(group, user hash, temporary): told of each 0x0B2A answered 0, before
        # its answer goes out (service.py hands the user the group, as the real service does).
        self.on_joined = None
        # None, or on_deleted_for_all(group, administrator hash): told of each group an
        # administrator deletes for everyone with 0x0861, while it still has its members.
        self.on_deleted_for_all = None
        # None, or on_single_deleted_for_all(pair, deleter hash): told of each single chat one of
        # its two users deletes for both with 0x0861, before the chat goes.
        self.on_single_deleted_for_all = None
        # None, or on_changed(change, group, user hash, details): told of each change a member makes
        # to a group after its making, once it is made (group_notices.py's changes and details).
        self.on_changed = None
        # The device hash of the connection whose request is being handled (0: none known).
        self.acting_device = 0

    def configure(self, command):
        if "first_group_id" in command:
            self.next_id = qtstream.to_int(command["first_group_id"])
        if "refused_members" in command:
            self.refused_members = {bytes.fromhex(member_hash): qtstream.to_int(result)
                                    for member_hash, result in command["refused_members"].items()}

    def now_ms(self):
        clock = self.state.users.clock
        return int(time.time() * 1000) if clock is None else clock

    def new_id(self):
        while self.next_id in self.groups or self.next_id in self.single_chats.values():
            self.next_id += 1
        group_id = self.next_id
        self.next_id += 1
        return group_id

    def make(self, name, big_avatar, small_avatar, properties, creator, creator_description, members):
        """A new group: the creator its administrator, then the members named -> the group."""
        group = Group(self.new_id(), name, big_avatar, small_avatar, properties, self.now_ms())
        if creator is not None:
            group.members[creator] = Member(admin=True, description=creator_description)
        for member_hash, description in members:
            if member_hash not in group.members:
                group.members[member_hash] = self.invited(group, description)
        self.groups[group.id] = group
        return group

    def invited(self, group, description):
        """A member an administrator adds: invited until it accepts, unless anybody may join the
        group, whose members' clients send no acceptance."""
        free_to_join = bool(group.properties & FREE_TO_JOIN)
        return Member(accepted=free_to_join or not self.state.settings["invite"], description=description)

    def script(self, command):
        """{"op": "group", ...}: makes a group from the script -> its id. "key" (a decimal string)
        gives it a join link at once, as a member's short-URL request would."""
        members = []
        for entry in command.get("members", []):
            members.append((bytes.fromhex(entry["hash"]),
                            Member(admin=bool(entry.get("admin", False)), accepted=bool(entry.get("accepted", True)),
                                   muted=bool(entry.get("muted", False)),
                                   description=bytes.fromhex(entry.get("description_hex", "")))))
        name = (command["name"].encode("utf-8") if "name" in command else bytes.fromhex(command.get("name_hex", "")))
        if "group_id" in command:
            group_id = qtstream.to_int(command["group_id"])
            if group_id in self.groups or group_id in self.single_chats.values():
                raise ValueError("group id %d is taken" % group_id)
            self.next_id = group_id
        group = self.make(name, bytes.fromhex(command.get("big_avatar", "")), bytes.fromhex(command.get("avatar", "")),
                          qtstream.to_int(command.get("properties", 0)), None, b"", [])
        group.members = dict(members)
        group.comments = qtstream.to_int(command.get("comments", 0))
        group.commenters = [(bytes.fromhex(pair[0]), bytes.fromhex(pair[1])) for pair in command.get("commenters", [])]
        group.parent_url = command.get("parent_url", "").encode("utf-8")
        group.referrer = command.get("referrer", "").encode("utf-8")
        if "key" in command:
            group.key = qtstream.to_int(command["key"])
            group.url = ("%s%d/%d" % (self.state.settings["url_prefix"], group.id, group.key)).encode("utf-8")
        return group.id

    def handle(self, connection, code, payload, opaque=None):
        """A request frame, or (chunked codes) a joined body of that opaque -> Outcome."""
        outcome = Outcome()
        try:
            values, rest = qtstream.decode_fields(BODIES[code] if opaque is not None else REQUESTS[code], payload)
        except (qtstream.CodecError, ValueError) as error:
            outcome.report["fault"] = "request cut short: %s" % error
            return outcome
        if rest:
            outcome.report["fault"] = "%d bytes after the request's fields" % (len(rest) // 2)
        if opaque is None:
            opaque, values = int(values[0]), values[1:]
        outcome.report["opaque"] = "%016x" % opaque
        forced = self.state.results.get(code)
        user = connection.user_hash if connection.signed_in is not None else None
        self.acting_device = getattr(connection, "device_hash", None) or 0
        if forced is not None:
            result, tail = forced, None
        elif user is None:
            outcome.report["fault"] = "not signed in"
            result, tail = REJECTED, None
        else:
            result, tail = getattr(self, "_%04x" % code)(user, values, outcome.report)
        if tail is None:
            tail = self._default_tail(code, values)
        outcome.report["result"] = str(result)
        try:
            self._answer(code, opaque, result, tail, outcome)
        except frames.FrameError as error:
            outcome.report["fault"] = "not answered: %s" % error
            outcome.writes, outcome.held = [], []
        return outcome

    def _answer(self, code, opaque, result, tail, outcome):
        answer = code | ANSWER_BIT
        result_field = _fields([("i64", result)])
        if code in IN_PARTS:
            parts = self.state.parts.get(code, 0)
            body = result_field + tail
            pieces = frames.split_in(body, parts) if parts else frames.split_body(body)
            written = frames.encode_chunks(answer, opaque, pieces)
            hold = self.state.hold.get(code)
            if hold is not None and hold < len(written):
                written, outcome.held = written[:hold], written[hold:]
                outcome.report["held"] = len(outcome.held)
            outcome.writes = written
            return
        head = _fields([("u64", opaque)])
        if code in (0x0B05, ACCEPT_INVITE):
            # These two carry a value before the result: the group id.
            outcome.writes = [frames.encode_frame(answer, head + tail + result_field)]
            return
        outcome.writes = [frames.encode_frame(answer, head + result_field + tail)]

    @staticmethod
    def _default_tail(code, values):
        """What follows the result when the request failed: the fields empty or 0 (group ids as
        asked)."""
        asked = int(values[0]) if code in ID_FIRST and code != MEMBER_CERTS and values else 0
        if code in (NEW_GROUP, CREATE_OR_JOIN):
            return _fields([("i64", 0)])
        if code == READ_GROUP:
            return _fields([("i64", asked), ("bytes", None), ("bytes", None), ("i32", 0), ("datetime", None),
                            ("i64", 0)])
        if code == BIG_AVATAR:
            return _fields([("i64", asked), ("bytes", None)])
        if code in (0x0B05, ACCEPT_INVITE):
            return _fields([("i64", asked)])
        if code == 0x0B16:
            return _fields([("list<u64>", [])])
        if code == INFO_IF_CHANGED:
            return _fields([("u8", 0)])
        if code in (INFO_BY_ID, INFO_BY_LINK):
            return _fields([("i64", asked), ("string", None), ("bytes", None), ("i32", 0), ("datetime", None),
                            ("i64", 0), ("bytes", None), ("bytes", None)])
        if code == LINK_PREVIEW:
            return _fields([("i64", 0), ("bytes", None), ("bytes", None), ("bytes", None), ("i64", 0),
                            ("datetime", None)])
        if code == COMMENTS:
            return _fields([("i64", 0), ("i32", 0), ("list<pair<bytes,bytes>>", [])])
        if code == MEMBER_CERTS:
            return _fields([("bool", False), ("list<bytes>", [])])
        if code == 0x0B2C:
            return _fields([("i64", asked), ("bytes", None)])
        if code == 0x0B2E:
            return _fields([("i64", 0), ("i64", 0), ("bytes", None)])
        return b""

    # Finding a group and checking who may change it: (group, refusal result or None).
    def _find(self, group_id, report):
        report["group_id"] = str(group_id)
        group = self.groups.get(int(group_id))
        if group is None:
            report["fault"] = "no such group"
        return group

    def _member_of(self, user, group_id, report, admin=False, open_only=True):
        """-> (group, None) when the user may act on it, else (group or None, refusal)."""
        group = self._find(group_id, report)
        if group is None:
            return None, NOT_FOUND
        member = group.members.get(user)
        if member is None:
            report["fault"] = "not a member"
            return group, REJECTED
        if admin and not member.admin:
            report["fault"] = "not an administrator"
            return group, REJECTED
        if open_only and group.closed:
            report["fault"] = "the group is closed"
            return group, REJECTED
        return group, None

    # Creation.
    def _0b1a(self, user, values, report):
        name, big, small, members, properties, description = values
        group = self.make(_bytes(name), _bytes(big), _bytes(small), int(properties), user, _bytes(description),
                          [(_bytes(member), _bytes(text)) for member, text in members])
        report.update(group_id=str(group.id), members=len(group.members))
        if self.on_created is not None:
            self.on_created(group, user)
        return 0, _fields([("i64", group.id)])

    def _0b32(self, user, values, report):
        parent_url, properties, temporary, members, referrer, name, big, small, description = values
        parent = _bytes(parent_url)
        report.update(parent_url=parent.decode("utf-8", "replace"), temporary=temporary)
        found = next((group for group in self.groups.values() if parent and group.parent_url == parent), None)
        if found is not None:
            report["joined"] = not temporary
            if not temporary and user not in found.members:
                found.members[user] = Member()
        else:
            found = self.make(_bytes(name), _bytes(big), _bytes(small), int(properties), None, b"",
                              [(_bytes(member), _bytes(text)) for member, text in members])
            # Only looking does not make the caller a member.
            if not temporary:
                found.members = dict([(user, Member(admin=True, description=_bytes(description)))]
                                     + list(found.members.items()))
            found.parent_url, found.referrer = parent, _bytes(referrer)
            report["created"] = True
        report["group_id"] = str(found.id)
        return 0, _fields([("i64", found.id)])

    # Reading.
    def _0b1b(self, user, values, report):
        single = self._single_chat_of(user, values[0])
        if single is not None:
            # A device that has not met the single chat yet (a new one) reads it as a chat of two.
            report.update(group_id=str(single.id), single=True, members=len(single.members))
            return 0, (_fields([("i64", single.id), ("bytes", ""), ("bytes", "")]) + single.member_blocks()
                       + _fields([("datetime", single.made()), ("i64", single.properties)]))
        group, refusal = self._member_of(user, values[0], report, open_only=False)
        # Who looked at the group by its link (0x0B2A, temporary) may read it without being a member.
        if refusal is not None and group is not None and user in getattr(group, "lookers", ()):
            report.pop("fault", None)
            report["looker"] = True
            refusal = None
        if refusal is not None:
            return refusal, None
        report["members"] = len(group.members)
        return 0, (_fields([("i64", group.id), ("bytes", group.name.hex()), ("bytes", group.small_avatar.hex())])
                   + group.member_blocks() + _fields([("datetime", group.made()), ("i64", group.properties)]))

    def _single_chat_of(self, user, chat_id):
        """The user's single chat of that id as a group of its two, or None."""
        pair = next((pair for pair, single in self.single_chats.items() if single == int(chat_id)), None)
        if pair is None or user not in pair:
            return None
        single = Group(int(chat_id), b"", b"", b"", SINGLE_PROPERTIES, self.now_ms())
        for member in sorted(pair):
            single.members[member] = Member()
        return single

    def _0b0d(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, open_only=False)
        if refusal is not None:
            return refusal, None
        report["avatar_size"] = len(group.big_avatar)
        return 0, _fields([("i64", group.id), ("bytes", group.big_avatar.hex())])

    def _0b16(self, user, values, report):
        ids = [group.id for group in self.groups.values() if user in group.members]
        report["group_ids"] = [str(group_id) for group_id in ids]
        return 0, _fields([("list<u64>", ids)])

    # Changes.
    def _0b0b(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, admin=True)
        if refusal is not None:
            return refusal, None
        group.big_avatar, group.small_avatar = _bytes(values[1]), _bytes(values[2])
        report.update(big_size=len(group.big_avatar), small_size=len(group.small_avatar))
        self._changed("avatar", group, user)
        return 0, b""

    def _0b10(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, admin=True)
        if refusal is not None:
            return refusal, None
        group.name = _bytes(values[1])
        report["name_hex"] = group.name.hex()
        self._changed("renamed", group, user)
        return 0, b""

    def _0b1c(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, admin=True)
        if refusal is not None:
            return refusal, None
        refused = self.refused_members.get(_bytes(values[1]))
        if refused is not None:
            report["refused"] = values[1]
            return refused, None
        added = self._add(group, _bytes(values[1]), _bytes(values[2]))
        report["hash"] = values[1]
        self._changed("added", group, user, added=[added] if added else [])
        return 0, b""

    def _add(self, group, member_hash, description):
        """-> the member's hash when it is new to the group, else None."""
        member = group.members.get(member_hash)
        if member is None:
            group.members[member_hash] = self.invited(group, description)
            return member_hash
        member.description = description
        return None

    def _changed(self, change, group, user, **details):
        if self.on_changed is not None:
            self.on_changed(change, group, user, details)

    def _0b03(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, admin=True)
        if refusal is not None:
            return refusal, None
        report["hash"] = values[1]
        if not group.drop(_bytes(values[1])):
            report["fault"] = "not a member of the group"
            return NOT_FOUND, b""
        self._changed("removed", group, user, removed=[_bytes(values[1])])
        return 0, b""

    def _0b05(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, admin=True)
        if refusal is not None:
            return refusal, None
        added = [self._add(group, _bytes(member_hash), _bytes(description)) for member_hash, description in values[1]]
        removed = [_bytes(member_hash) for member_hash in values[2]
                   if group.drop(_bytes(member_hash))]
        report.update(added=[pair[0] for pair in values[1]], removed=values[2])
        self._changed("added", group, user, added=[member_hash for member_hash in added
                                                   if member_hash in group.members])
        self._changed("removed", group, user, removed=removed)
        return 0, _fields([("i64", group.id)])

    def _0b18(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, admin=True)
        if refusal is not None:
            return refusal, None
        report.update(hash=values[1], set=values[2])
        member = group.members.get(_bytes(values[1]))
        if member is None:
            report["fault"] = "not a member of the group"
            return NOT_FOUND, b""
        changed = member.admin != values[2]
        member.admin = values[2]
        if changed:
            self._changed("admin", group, user, member=_bytes(values[1]), assigned=bool(values[2]))
        return 0, b""

    def _0b17(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, open_only=False)
        if refusal is not None:
            return refusal, None
        group.members[user].muted = values[1]
        report["mute"] = values[1]
        return 0, b""

    def _0b15(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report)
        if refusal is not None:
            return refusal, None
        # Only the first acceptance changes the group: a client sends its own again at each login
        # until one is answered.
        first = not group.members[user].accepted
        group.members[user].accepted = True
        if first:
            self._changed("accepted", group, user)
        return 0, _fields([("i64", group.id)])

    def _0c0c(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, open_only=False)
        if refusal is not None:
            return refusal, None
        group.screenshots.append(_bytes(values[1]))
        report["hash"] = values[1]
        return 0, b""

    # Leaving, closing, deleting.
    def _0b07(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, open_only=False)
        if refusal is not None:
            return refusal, None
        group.drop(user)
        self._changed("left", group, user, device=self.acting_device)
        return 0, b""

    def _0c0a(self, user, values, report):
        # Deleting a chat takes it out of the user's list; the others keep it.
        return self._0b07(user, values, report)

    def _0b04(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, admin=True, open_only=False)
        if refusal is not None:
            return refusal, None
        # Closing twice tells the members once.
        if not group.closed:
            group.closed = True
            self._changed("closed", group, user)
        return 0, b""

    def _0861(self, user, values, report):
        pair = next((pair for pair, single in self.single_chats.items() if single == int(values[0])), None)
        if pair is not None:
            return self._delete_single_for_both(user, pair, values[0], report)
        group, refusal = self._member_of(user, values[0], report, admin=True, open_only=False)
        if refusal is not None:
            return refusal, None
        if self.on_deleted_for_all is not None:
            self.on_deleted_for_all(group, user)
        del self.groups[group.id]
        report["deleted"] = True
        return 0, b""

    def _delete_single_for_both(self, user, pair, chat_id, report):
        report["chat_id"] = str(chat_id)
        if user not in pair:
            report["fault"] = "not a user of the single chat"
            return REJECTED, None
        if self.on_single_deleted_for_all is not None:
            self.on_single_deleted_for_all(pair, user)
        del self.single_chats[pair]
        report["deleted"] = True
        return 0, b""

    # Chat information.
    def _0b33(self, user, values, report):
        group = self._find(values[0], report)
        if group is None:
            return NOT_FOUND, None
        # Who only looks at the group by its link and was never a member was not excluded either:
        # he reads what changed, as he may read the group. One removed or gone is told he is out.
        looker = user in getattr(group, "lookers", ()) and user not in group.former
        if user not in group.members and not looker:
            report["presence"] = PRESENT_EXCLUDED
            return 0, _fields([("u8", PRESENT_EXCLUDED)])
        if looker and user not in group.members:
            report["looker"] = True
        members_hash, avatar_hash, name_hash = (int(value) for value in values[1:4])
        blocks = group.member_blocks()
        presence, tail = 0, b""
        if avatar_hash != digest(group.small_avatar):
            presence |= PRESENT_AVATAR
            tail += _fields([("bytes", group.small_avatar.hex())])
        if name_hash != digest(group.name):
            presence |= PRESENT_NAME
            tail += _fields([("bytes", group.name.hex())])
        if members_hash != digest(blocks):
            presence |= PRESENT_MEMBERS
            tail += blocks
        report["presence"] = presence
        return 0, _fields([("u8", presence)]) + tail

    def _chat_block(self, group):
        return (_fields([("i64", group.id), ("string", group.name.decode("utf-8", "replace")),
                         ("bytes", group.small_avatar.hex())]) + group.member_blocks()
                + _fields([("datetime", group.made()), ("i64", group.properties), ("bytes", group.parent_url.hex()),
                           ("bytes", group.referrer.hex())]))

    def _0b2b(self, user, values, report):
        group = self._find(values[0], report)
        if group is None:
            return NOT_FOUND, None
        return 0, self._chat_block(group)

    def _by_url(self, url, report):
        report["url"] = url.decode("utf-8", "replace")
        for group in self.groups.values():
            if url and url in (group.url, group.parent_url):
                report["group_id"] = str(group.id)
                return group
        report["fault"] = "no group of that URL"
        return None

    def _0b2d(self, user, values, report):
        group = self._by_url(_bytes(values[0]), report)
        if group is None:
            return NOT_FOUND, None
        return 0, self._chat_block(group)

    def _0b57(self, user, values, report):
        group = self._by_url(_bytes(values[0]), report)
        if group is None:
            return NOT_FOUND, None
        return 0, _fields([("i64", group.id), ("bytes", (group.url or group.parent_url).hex()),
                           ("bytes", group.name.hex()), ("bytes", group.small_avatar.hex()),
                           ("i64", len(group.members)), ("datetime", group.made())])

    def _0b2f(self, user, values, report):
        url = _bytes(values[0])
        report["url"] = url.decode("utf-8", "replace")
        group = next((group for group in self.groups.values() if url and group.parent_url == url), None)
        if group is None:
            report["fault"] = "no group of that parent URL"
            return NOT_FOUND, None
        report.update(group_id=str(group.id), comments=group.comments)
        return 0, _fields([("i64", group.id), ("i32", group.comments),
                           ("list<pair<bytes,bytes>>", [[member.hex(), vcard.hex()]
                                                        for member, vcard in group.commenters])])

    def _0a20(self, user, values, report):
        chat_id, known = int(values[0]), int(values[1])
        report["chat_id"] = str(chat_id)
        group = self.groups.get(chat_id)
        pair = next((pair for pair, single in self.single_chats.items() if single == chat_id), None)
        if group is None and pair is None:
            report["fault"] = "no such chat"
            return NOT_FOUND, None
        members = list(group.members) if group is not None else sorted(pair)
        certificates = [certificate.hex() for member in members
                        for certificate in self.state.users.certificates_of(member)]
        matches = known == digest(_fields([("list<bytes>", certificates)]))
        report.update(certificates=len(certificates), matches=matches)
        return 0, _fields([("bool", matches), ("list<bytes>", [] if matches else certificates)])

    # Links and joining.
    def _0b2c(self, user, values, report):
        group, refusal = self._member_of(user, values[0], report, open_only=False)
        if refusal is not None:
            return refusal, None
        if group.url is None:
            group.key = secrets.randbelow(1 << 62) + 1
            group.url = ("%s%d/%d" % (self.state.settings["url_prefix"], group.id, group.key)).encode("utf-8")
        report["url"] = group.url.decode("utf-8")
        return 0, _fields([("i64", group.id), ("bytes", group.url.hex())])

    def _0b2a(self, user, values, report):
        group_id, key, referrer, temporary = values
        report["temporary"] = temporary
        group = self._find(group_id, report)
        if group is None:
            return NOT_FOUND, b""
        if group.key is None or int(key) != group.key:
            report["fault"] = "wrong key"
            return REJECTED, b""
        if group.closed:
            report["fault"] = "the group is closed"
            return REJECTED, b""
        # A temporary join only looks: the user does not become a member, and may read the group.
        if temporary and user not in group.members:
            group.lookers = getattr(group, "lookers", set()) | {user}
        joined = not temporary and user not in group.members
        if joined:
            group.members[user] = Member(description=b"")
            report["joined"] = True
        report["referrer"] = _bytes(referrer).decode("utf-8", "replace")
        if self.on_joined is not None:
            self.on_joined(group, user, bool(temporary))
        if joined:
            self._changed("joined", group, user)
        return 0, b""

    def _0b2e(self, user, values, report):
        other = _bytes(values[0])
        pair = frozenset({user, other})
        chat_id = self.single_chats.get(pair)
        if chat_id is None:
            chat_id = self.single_chats[pair] = self.new_id()
        report.update(hash=other.hex(), chat_id=str(chat_id))
        return 0, _fields([("i64", chat_id), ("i64", 0), ("bytes", None)])

    def state_json(self, hex_fields):
        return {"groups": [group.to_json(hex_fields) for group in self.groups.values()],
                "single_chats": [{"users": sorted(user_hash.hex() for user_hash in pair), "chat_id": str(chat_id)}
                                 for pair, chat_id in self.single_chats.items()]}
