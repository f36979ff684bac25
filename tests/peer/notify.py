"""The notifications the frontend pushes about messages, built from the wire layouts alone.

    0x085B message        i64 chat id, i64 message id, datetime sent, bytes message data,
                          bytes sender hash, i64 sender's message id, bool secret chat,
                          bytes service message id, bytes optional file list (0x1E: none;
                          file_list_bytes writes one)
    0x0860 message        the payload of 0x085B as a chunked body (opaque, part, chunk)
    0x085C read pointer   i64 chat id, bytes user hash, i64 last read message id
    0x0827 preempted      bytes the other device's name
    0x085E contour info   i8 contour info, map<string,string> client settings, u64 settings hash
    0x0B54 new chat URL   i64 chat id, bytes URL
"""

import struct

import frames
import qtstream

MESSAGE, MESSAGE_CHUNKED, READ_POINTER, PREEMPTED, CONTOUR_INFO = 0x085B, 0x0860, 0x085C, 0x0827, 0x085E
NEW_CHAT_URL = 0x0B54
# The optional file list's marker for "no list".
NO_LIST = "1e"


# The file list travels in the binary record form: big-endian, a group between 0x7B and 0x7D, a
# list a group of a 16-bit count and its items, each record a group that begins with its 32-bit
# data version, byte arrays a 32-bit length and the bytes, an optional 0x1C before its value.
GROUP_BEGIN, GROUP_END, NOT_NULL = b"\x7b", b"\x7d", b"\x1c"
FILE_DATA_VERSION = 1


def _bytes(data):
    return struct.pack(">I", len(data)) + data


def file_record_bytes(file):
    """One file record -> bytes.

    file: {"fileId": bytes, "url": bytes, "size": N, "metaData": [{"key", "mimeType", "value"}]}."""
    meta = [GROUP_BEGIN + _bytes(item.get("key", b"")) + _bytes(item.get("mimeType", b""))
            + _bytes(item.get("value", b"")) + GROUP_END for item in file.get("metaData") or []]
    return (GROUP_BEGIN + struct.pack(">I", FILE_DATA_VERSION) + _bytes(file.get("fileId", b""))
            + _bytes(file.get("url", b"")) + struct.pack(">q", int(file.get("size", 0)))
            + GROUP_BEGIN + struct.pack(">H", len(meta)) + b"".join(meta) + GROUP_END + GROUP_END)


def file_list_bytes(files):
    """A message's files as the notification carries them -> bytes (records as file_record_bytes)."""
    items = [file_record_bytes(file) for file in files]
    return NOT_NULL + GROUP_BEGIN + struct.pack(">H", len(items)) + b"".join(items) + GROUP_END


def message_payload(entry):
    return qtstream.encode_fields([
        ["i64", entry.get("chat_id", 0)], ["i64", entry.get("message_id", 0)], ["datetime", entry.get("sent")],
        ["bytes", entry.get("data", "")], ["bytes", entry.get("sender_hash", "")],
        ["i64", entry.get("sender_message_id", 0)], ["bool", bool(entry.get("secret", False))],
        ["bytes", entry.get("service_message_id", "")], ["bytes", entry.get("files", NO_LIST)]])


def read_pointer_payload(entry):
    return qtstream.encode_fields([["i64", entry.get("chat_id", 0)], ["bytes", entry.get("user_hash", "")],
                                   ["i64", entry.get("last_read_message_id", 0)]])


def plan(entry):
    """One notification of the script -> the frames to write, in order.

    {"message": M} 0x085B; {"message": M, "chunks": N, "opaque": V, "between": M2} 0x0860 in N
    chunks (parts 0, 1, ... and 127; one chunk: part -1), with a 0x085B of M2 after the first;
    {"read_pointer": R} 0x085C; {"preempted": {"device_name": HEX}} 0x0827;
    {"contour_info": {"contour": N, "settings": [[KEY, VALUE], ...], "hash": V}} 0x085E;
    {"new_chat_url": {"chat_id": V, "url": TEXT}} 0x0B54."""
    if "new_chat_url" in entry:
        notice = entry["new_chat_url"]
        return [frames.encode_frame(NEW_CHAT_URL, qtstream.encode_fields(
            [["i64", notice.get("chat_id", 0)], ["bytes", notice.get("url", "").encode("utf-8").hex()]]))]
    if "preempted" in entry:
        return [frames.encode_frame(PREEMPTED, qtstream.encode_fields(
            [["bytes", entry["preempted"].get("device_name", "")]]))]
    if "contour_info" in entry:
        contour = entry["contour_info"]
        return [frames.encode_frame(CONTOUR_INFO, qtstream.encode_fields([
            ["i8", contour.get("contour", 0)], ["map<string,string>", contour.get("settings", [])],
            ["u64", contour.get("hash", 0)]]))]
    if "read_pointer" in entry:
        return [frames.encode_frame(READ_POINTER, read_pointer_payload(entry["read_pointer"]))]
    payload = message_payload(entry["message"])
    if "chunks" not in entry:
        return [frames.encode_frame(MESSAGE, payload)]
    opaque = qtstream.to_int(entry.get("opaque", 1)) & 0xFFFFFFFFFFFFFFFF
    written = frames.encode_chunks(MESSAGE_CHUNKED, opaque,
                                   frames.split_in(payload, qtstream.to_int(entry["chunks"])))
    if "between" in entry:
        written.insert(1, frames.encode_frame(MESSAGE, message_payload(entry["between"])))
    return written
