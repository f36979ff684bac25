"""The message service's record form in its JSON encodings, written from the record rules and not
from the client, and the field tables of the records the service reads and answers.

Form: a record is an object whose first member is "__data_version__", then its fields of that
version and below in table order; an absent optional is null; a list is an object {"count": N,
"0": ..., "1": ...}; a byte array is a string whose characters are the bytes themselves (only the
quotation mark, the backslash and the bytes below 0x20 escaped); integers are decimal, 64-bit
values with all their digits.

Values on the Python side: bytes for byte arrays, int for integers, bool, None for an absent
optional, list for lists, dict (field name -> value) for records and groups. For the JSON lines of
the script, byte arrays travel as Latin-1 text and 64-bit integers as decimal text (a double
cannot hold them), see to_script and from_script.
"""

import json


class CodecError(ValueError):
    pass


# Field kinds.
I64, U64, I32, U32, U16, BOOL, BYTES = "i64", "u64", "i32", "u32", "u16", "bool", "bytes"
ERROR, UUID, META_ITEM = "error", "uuid", "meta_item"

RANGES = {I64: (-(1 << 63), (1 << 63) - 1), U64: (0, (1 << 64) - 1), I32: (-(1 << 31), (1 << 31) - 1),
          U32: (0, (1 << 32) - 1), U16: (0, 0xFFFF)}
WIDE = (I64, U64)


class Optional:
    def __init__(self, kind):
        self.kind = kind


class ListOf:
    def __init__(self, kind):
        self.kind = kind


class Record:
    """A record family: its field table (name, kind, field version) shared by all its versions."""

    def __init__(self, name, version, fields):
        self.name = name
        self.version = version
        self.fields = fields

    def default(self):
        return {name: default_of(kind) for name, kind, _ in self.fields}


def default_of(kind):
    if isinstance(kind, Optional):
        return None
    if isinstance(kind, ListOf):
        return []
    if isinstance(kind, Record):
        return kind.default()
    if kind == BYTES:
        return b""
    if kind == BOOL:
        return False
    if kind == ERROR:
        return {"category": 0, "code": 0, "string": b""}
    if kind == UUID:
        return {"t": 0x1000000000000000, "c": 0}
    if kind == META_ITEM:
        return {"key": b"", "mimeType": b"", "value": b""}
    return 0


META_DATA_ITEM_FIELDS = ("key", "mimeType", "value")

FILE_DATA = Record("FileData_v1", 1, [
    ("fileId", BYTES, 1), ("url", BYTES, 1), ("size", I64, 1), ("metaData", ListOf(META_ITEM), 1)])

ENCRYPT_HEADER_DATA = Record("EncryptHeaderData_v1", 1, [("hash", BYTES, 1), ("data", Optional(BYTES), 1)])

POST_ENCRYPTED_CHAT_MESSAGE = Record("PostEncryptedChatMessageData_v3", 3, [
    ("chatId", I64, 1), ("senderMessageId", I64, 1), ("encryptedData", BYTES, 1),
    ("certificateListHash", I64, 1), ("encryptHeader", Optional(ENCRYPT_HEADER_DATA), 1),
    ("fileList", Optional(ListOf(FILE_DATA)), 1), ("editMessageId", Optional(I64), 2),
    ("mentionList", ListOf(BYTES), 3)])

# Named "_v2", yet its data version is 1.
POST_ENCRYPTED_CHAT_MESSAGE_RESPONSE = Record("PostEncryptedChatMessageResponseData_v2", 1, [
    ("result", ERROR, 1), ("senderMessageId", I64, 1), ("messageId", Optional(I64), 1),
    ("certificates", Optional(ListOf(BYTES)), 1), ("created", Optional(I64), 1)])

SERIALIZED_CHAT_MESSAGE = Record("SerializedChatMessageData_v2", 2, [
    ("messageId", I64, 1), ("senderMessageId", I64, 1), ("senderId", BYTES, 1), ("created", I64, 1),
    ("message", BYTES, 1), ("encrypted", BOOL, 1), ("fileList", Optional(ListOf(FILE_DATA)), 1),
    ("changed", I64, 2)])

CHAT_USER_INFO = Record("ChatUserInfoData_v2", 2, [
    ("chatId", I64, 1), ("changed", I64, 1), ("unreadMessageCount", I64, 1),
    ("lastMessages", Optional(ListOf(SERIALIZED_CHAT_MESSAGE)), 1), ("firstMessageId", I64, 1),
    ("firstServiceMessageId", UUID, 1), ("lastServiceMessageId", UUID, 1), ("lastReadMessageId", I64, 1),
    ("maxReadMessageId", I64, 1), ("maxReadMessageUserId", BYTES, 1), ("muted", BOOL, 2)])

RECORDS = {record.name: record for record in (FILE_DATA, ENCRYPT_HEADER_DATA, POST_ENCRYPTED_CHAT_MESSAGE,
                                              POST_ENCRYPTED_CHAT_MESSAGE_RESPONSE, SERIALIZED_CHAT_MESSAGE,
                                              CHAT_USER_INFO)}

MIME_TYPES = {"application/vnd-binary-stream": 0, "application/json+stream": 1, "application/json": 2}


def record_named(name):
    record = RECORDS.get(name)
    if record is None:
        raise ValueError("unknown record %r" % name)
    return record


# ---- writing ---------------------------------------------------------------------------------

def _bytes_text(data):
    out = bytearray(b'"')
    for byte in data:
        if byte == 0x22:
            out += b'\\"'
        elif byte == 0x5C:
            out += b"\\\\"
        elif byte < 0x20:
            out += {0x08: b"\\b", 0x09: b"\\t", 0x0A: b"\\n", 0x0C: b"\\f", 0x0D: b"\\r"}.get(
                byte, b"\\u00%02X" % byte)
        else:
            out.append(byte)
    out += b'"'
    return bytes(out)


def _key(name):
    return _bytes_text(name.encode("latin-1")) + b":"


def _group(members):
    return b"{" + b",".join(_key(name) + value for name, value in members) + b"}"


def _value(kind, value):
    if isinstance(kind, Optional):
        return b"null" if value is None else _value(kind.kind, value)
    if isinstance(kind, ListOf):
        members = [("count", b"%d" % len(value))]
        members += [(str(index), _value(kind.kind, item)) for index, item in enumerate(value)]
        return _group(members)
    if isinstance(kind, Record):
        return encode_record(kind, value)
    if kind == BYTES:
        return _bytes_text(value)
    if kind == BOOL:
        return b"true" if value else b"false"
    if kind == ERROR:
        # Both numbers go out as unsigned 32-bit values.
        return _group([("category", b"%d" % (value["category"] & 0xFFFFFFFF)),
                       ("code", b"%d" % (value["code"] & 0xFFFFFFFF)), ("string", _bytes_text(value["string"]))])
    if kind == UUID:
        return _group([("t", b"%d" % value["t"]), ("c", b"%d" % value["c"])])
    if kind == META_ITEM:
        return _group([(name, _bytes_text(value[name])) for name in META_DATA_ITEM_FIELDS])
    return b"%d" % value


def encode_record(record, values, version=None):
    """-> the JSON text of the record; values may leave fields out (their defaults) and may carry
    "__data_version__" to write another version (fields above it are left out)."""
    version = values.get("__data_version__", record.version) if version is None else version
    members = [("__data_version__", b"%d" % version)]
    for name, kind, field_version in record.fields:
        if field_version > version:
            break
        members.append((name, _value(kind, values.get(name, default_of(kind)))))
    return _group(members)


# ---- reading ---------------------------------------------------------------------------------

class Members(list):
    """The members of one JSON object, in order (a JSON array stays a plain list)."""


def _reject_constant(text):
    raise CodecError("not a value of the record form: %s" % text)


def parse(body):
    """The body as JSON, every string back to its bytes, objects as lists of (key, value) in order."""
    try:
        text = body.decode("latin-1")
        return json.loads(text, object_pairs_hook=Members, parse_float=_reject_constant,
                          parse_constant=_reject_constant)
    except json.JSONDecodeError as error:
        raise CodecError("not JSON: %s" % error)


def _string_bytes(text, where):
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        raise CodecError("%s: a character beyond one byte" % where)


def _members(value, where):
    if not isinstance(value, Members):
        raise CodecError("%s: not an object" % where)
    return value


class Reader:
    """Reads a parsed body into values and notes every way it leaves the record form."""

    def __init__(self):
        self.faults = []

    def _lookup(self, members, names, where):
        """The members in the order the writer must give them; faults for missing, extra or moved."""
        found = {}
        for key, value in members:
            if key in found:
                self.faults.append("%s: %r twice" % (where, key))
                continue
            found[key] = value
        keys = [key for key, _ in members]
        for name in names:
            if name not in found:
                self.faults.append("%s: %r missing" % (where, name))
        present = [name for name in names if name in found]
        if [key for key in keys if key in names] != present:
            self.faults.append("%s: members out of order %s" % (where, keys))
        extra = [key for key in keys if key not in names]
        if extra:
            self.faults.append("%s: unknown members %s" % (where, extra))
        return found

    def value(self, kind, value, where):
        if isinstance(kind, Optional):
            return None if value is None else self.value(kind.kind, value, where)
        if isinstance(kind, ListOf):
            members = _members(value, where)
            if "count" not in dict(members):
                raise CodecError("%s: a list without \"count\"" % where)
            count = self.value(U16, dict(members)["count"], where + ".count")
            items = self._lookup(members, ["count"] + [str(index) for index in range(count)], where)
            return [self.value(kind.kind, items[str(index)], "%s.%d" % (where, index))
                    for index in range(count) if str(index) in items]
        if isinstance(kind, Record):
            return self.record(kind, value, where)
        if kind == BYTES:
            if not isinstance(value, str):
                raise CodecError("%s: not a string" % where)
            return _string_bytes(value, where)
        if kind == BOOL:
            if not isinstance(value, bool):
                raise CodecError("%s: not a boolean" % where)
            return value
        if kind in (ERROR, UUID, META_ITEM):
            names = {ERROR: ["category", "code", "string"], UUID: ["t", "c"], META_ITEM: list(META_DATA_ITEM_FIELDS)}
            kinds = {ERROR: [U32, I32, BYTES], UUID: [U64, U64], META_ITEM: [BYTES] * 3}
            members = self._lookup(_members(value, where), names[kind], where)
            return {name: self.value(member_kind, members[name], where + "." + name)
                    for name, member_kind in zip(names[kind], kinds[kind]) if name in members}
        if isinstance(value, bool) or not isinstance(value, int):
            raise CodecError("%s: not an integer" % where)
        low, high = RANGES[kind]
        if not low <= value <= high:
            # A 64-bit target takes any integer as its bit pattern.
            if kind not in WIDE or not -(1 << 63) <= value < (1 << 64):
                raise CodecError("%s: %d out of range" % (where, value))
            value = value - (1 << 64) if kind == I64 else value & ((1 << 64) - 1)
        return value

    def record(self, record, value, where):
        members = _members(value, where)
        if not members or members[0][0] != "__data_version__":
            self.faults.append("%s: \"__data_version__\" is not the first member" % where)
        found = dict(members)
        if "__data_version__" not in found:
            raise CodecError("%s: no \"__data_version__\"" % where)
        version = self.value(U32, found["__data_version__"], where + ".__data_version__")
        fields = [(name, kind) for name, kind, field_version in record.fields if field_version <= version]
        found = self._lookup(members, ["__data_version__"] + [name for name, _ in fields], where)
        result = {"__data_version__": version}
        for name, kind in fields:
            result[name] = self.value(kind, found[name], where + "." + name) if name in found else default_of(kind)
        return result


def decode_record(record, body):
    """-> (values, faults); CodecError when the body is no record of that kind at all."""
    reader = Reader()
    values = reader.record(record, parse(body), record.name)
    return values, reader.faults


# ---- script form -----------------------------------------------------------------------------

def to_script(kind, value):
    """A value as the JSON lines carry it: bytes as Latin-1 text, 64-bit integers as decimal text."""
    if value is None:
        return None
    if isinstance(kind, Optional):
        return to_script(kind.kind, value)
    if isinstance(kind, ListOf):
        return [to_script(kind.kind, item) for item in value]
    if isinstance(kind, Record):
        script = {"__data_version__": value.get("__data_version__", kind.version)}
        script.update({name: to_script(field_kind, value[name]) for name, field_kind, _ in kind.fields
                       if name in value})
        return script
    if kind == BYTES:
        return value.decode("latin-1")
    if kind in WIDE:
        return str(value)
    if kind in (ERROR, UUID, META_ITEM):
        return {name: (member.decode("latin-1") if isinstance(member, bytes) else
                       str(member) if kind == UUID else member) for name, member in value.items()}
    return value


def from_script(kind, value):
    """The inverse of to_script; integers may come as numbers or as decimal text."""
    if isinstance(kind, Optional):
        return None if value is None else from_script(kind.kind, value)
    if isinstance(kind, ListOf):
        return [from_script(kind.kind, item) for item in value]
    if isinstance(kind, Record):
        values = {name: from_script(field_kind, value[name]) for name, field_kind, _ in kind.fields if name in value}
        if "__data_version__" in value:
            values["__data_version__"] = int(value["__data_version__"])
        return values
    if kind == BYTES:
        return value.encode("latin-1")
    if kind == BOOL:
        return bool(value)
    if kind == ERROR:
        return {"category": int(value.get("category", 0)), "code": int(value.get("code", 0)),
                "string": value.get("string", "").encode("latin-1")}
    if kind == UUID:
        return {"t": int(value["t"]), "c": int(value["c"])}
    if kind == META_ITEM:
        return {name: value.get(name, "").encode("latin-1") for name in META_DATA_ITEM_FIELDS}
    return int(value)
