"""What routing.py needs of a service message posted in clear ("/chat_service_message"): the
envelope of its inline body and the text of its service message id, from the wire layouts alone.

The inline body begins with a signed 16-bit presence mask (QDataStream, big-endian); each set bit
i means that item i follows, in increasing bit order:

    0 bytes file name         1 bytes type             2 bytes sender hash    3 bytes thumbnail
    4 bytes content           5 i32 count, that many bytes: the receivers of a single chat
    6 i64 attributes          7 i64 chat id            8 i64 sender message id
    9 i64 extra id           10 bytes extra           11 (no item)
   12 bytes preview id, then bytes preview data      13 i64 sender device
    bits 14 and 15 carry nothing.

Only the type, the content, the receivers and the sender message id are read here, and the service's own notices are
written (type, sender hash, content, chat id, sender message id). The sender hash of the body is what
its poster claims and is never taken: the service knows the poster by its token.
"""

import base64
import binascii
import json
import struct

import qtstream

# The item of each bit: "bytes", "i64", "receivers", "preview" or None (no item).
_ITEMS = ["bytes", "bytes", "bytes", "bytes", "bytes", "receivers", "i64", "i64", "i64", "i64", "bytes", None,
          "preview", "i64"]
RECEIVERS_BIT, SENDER_MESSAGE_ID_BIT = 5, 8
TYPE_BIT, SENDER_HASH_BIT, CONTENT_BIT, CHAT_ID_BIT = 1, 2, 4, 7


def write_notice(mime_type, sender, content, chat_id, sender_message_id):
    """The inline body of a notice the service itself posts in a chat (bytes each)."""
    mask = (1 << TYPE_BIT) | (1 << SENDER_HASH_BIT) | (1 << CONTENT_BIT) | (1 << CHAT_ID_BIT) | (
        1 << SENDER_MESSAGE_ID_BIT)
    return qtstream.encode_fields([["u16", mask], ["bytes", mime_type.hex()], ["bytes", sender.hex()],
                                   ["bytes", content.hex()], ["i64", chat_id], ["i64", sender_message_id]])


def read_envelope(body):
    """An inline body -> {"type": bytes, "content": bytes, "receivers": [hash bytes, ...],
    "sender_message_id": N} (empty, [] and 0 when absent); qtstream.CodecError when the body ends
    inside an item its mask announces."""
    reader = qtstream.Reader(body)
    mask = reader.unpack("H")
    envelope = {"type": b"", "content": b"", "receivers": [], "sender_message_id": 0}
    for bit, item in enumerate(_ITEMS):
        if not mask & (1 << bit) or item is None:
            continue
        if item == "bytes":
            value = reader.length_prefixed() or b""
            if bit == TYPE_BIT:
                envelope["type"] = value
            elif bit == CONTENT_BIT:
                envelope["content"] = value
        elif item == "preview":
            reader.length_prefixed()
            reader.length_prefixed()
        elif item == "receivers":
            count = reader.unpack("i")
            if count < 0 or count > len(body):
                raise qtstream.CodecError("a receiver count of %d" % count)
            envelope["receivers"] = [reader.length_prefixed() or b"" for _ in range(count)]
        else:
            value = reader.unpack("q")
            if bit == SENDER_MESSAGE_ID_BIT:
                envelope["sender_message_id"] = value
    return envelope


CALL_LINE = b"com.zorbel.service.missedcall"
# The caller's result of a call that was answered, as its line carries it.
CALL_ANSWERED = 1


def call_result(envelope):
    """The caller's result of the call whose line the envelope is -> int; None for another notice
    or a line that does not read. The line's content is JSON text whose "data" is the base64 of the
    call's start, its duration and its result, big-endian, the result last (i32)."""
    if envelope["type"] != CALL_LINE:
        return None
    try:
        text = envelope["content"].split(b"\0", 1)[0].decode("utf-8")
        data = base64.b64decode(json.loads(text)["data"], validate=True)
    except (ValueError, KeyError, TypeError, binascii.Error):
        return None
    return struct.unpack(">i", data[-4:])[0] if len(data) >= 4 else None


def uuid_text(uuid):
    """A service message id {"t", "c"} -> its 36-character lower-case text: bytes 0 to 15 of the
    id are the first word's bytes 4 to 7, 2 and 3, 0 and 1 (most significant first), then the
    second word's eight."""
    first = struct.pack(">Q", uuid["t"] & 0xFFFFFFFFFFFFFFFF)
    second = struct.pack(">Q", uuid["c"] & 0xFFFFFFFFFFFFFFFF)
    raw = (first[4:8] + first[2:4] + first[0:2] + second).hex()
    return "-".join((raw[0:8], raw[8:12], raw[12:16], raw[16:20], raw[20:32])).encode("ascii")
