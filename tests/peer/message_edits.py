"""What routing.py needs to pass an edit on, from the wire layouts alone.

A post whose "editMessageId" names an earlier message of the same sender and chat replaces that
message's data, and the chat's other members learn of it from a service message in clear whose type
is EDIT_TYPE and whose content is the edited message as a SerializedChatMessageData_v2 in the binary
record form: big-endian, a record a group between 0x7B and 0x7D that begins with its 32-bit data
version, then its fields in table order; byte arrays a 32-bit length and the bytes, a bool one byte,
an optional 0x1E for none or 0x1C before its value (the file list as notify.py writes it).

The service message's inline body (service_posts.py has the mask) carries the type (bit 1), the
sender hash (bit 2), the content (bit 4) and the sender message id (bit 8). That id is 0: the
receiver takes a message it already holds under the same sender message id as a repeat, so the
service message must not reuse the edited one's.
"""

import struct

import notify

EDIT_TYPE = b"com.zorbel.service.editmessage.v2"
SERIALIZED_CHAT_MESSAGE_VERSION = 2
NULL = b"\x1e"
# The fields a post brings that make up the message's content, taken over by an edit.
CONTENT_FIELDS = ("encryptedData", "encryptHeader", "certificateListHash", "fileList", "mentionList")


def _bytes(data):
    return struct.pack(">I", len(data)) + data


def serialized_message_bytes(message):
    """{"messageId", "senderMessageId", "senderId", "created", "message", "encrypted", "fileList"
    (None or a list of notify.file_record_bytes' files), "changed"} -> SerializedChatMessageData_v2."""
    files = message.get("fileList")
    return (notify.GROUP_BEGIN + struct.pack(">I", SERIALIZED_CHAT_MESSAGE_VERSION)
            + struct.pack(">qq", message["messageId"], message["senderMessageId"]) + _bytes(message["senderId"])
            + struct.pack(">q", message["created"]) + _bytes(message["message"])
            + (b"\x01" if message["encrypted"] else b"\x00")
            + (NULL if files is None else notify.file_list_bytes(files))
            + struct.pack(">q", message["changed"]) + notify.GROUP_END)


def edit_notice_body(sender_hash, content):
    """The inline body of the service message that announces an edit."""
    mask = (1 << 1) | (1 << 2) | (1 << 4) | (1 << 8)
    return struct.pack(">H", mask) + _bytes(EDIT_TYPE) + _bytes(sender_hash) + _bytes(content) + struct.pack(">q", 0)


def edited_values(stored, post):
    """A kept message's post values with an edit's content in place of its own."""
    values = dict(stored)
    for name in CONTENT_FIELDS:
        if name in post:
            values[name] = post[name]
    return values
