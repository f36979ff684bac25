"""What a user missed, as service.py answers the modified-chats question of each certificate login
(0x0868: datetime since, i32 1 -> 0x8868 chunked: u64 result, i32 count, the items), built from
what the router keeps: the encrypted and the plain messages posted to the user's chats, who posted them and the
read pointers.

Every chat of the user (a group it is a member of, a single chat it is one of the two of) whose
newest message was made at the asked time or later is one item, in the order of chat ids. A device
reads a chat from its horizon on: the first message posted after its login certificate was issued
(users.py), as the messages before were sealed for the user's other devices only. Before it the
item counts nothing, and when the newest message lies before it the item names none; the
newest message of a chat is also reported again at the next login that asks from its own time, a
copy the client knows already. The notifications still held for the user stay held and come after
the login as they would have, and their messages are left to them: the item neither counts nor
names them (a client counts each notified message, so it would count them twice), and a chat whose
other messages all lie before the asked time is no item. A client that misses the newest message
fills the gap from the chat's history pages, and meets the held ones there too. An item, in the
order the client reads it:

    i64 chat id            the chat's id: the group's, or the single chat's server id
    i64 last read          the user's read pointer in the chat (0: none moved)
    i32 unread             the chat's messages after it, from the horizon on, that others posted,
                           and the service notices in it the user got: in a group every one, in
                           a single chat the lines of calls the user did not answer
    bool, bool             false, false
    i64 first message id   the device's horizon (0 for a certificate not issued here: all)
    bytes, bytes           the first and last service message ids: empty
    i64 last message id    the newest message's id; 0 when it lies before the horizon, and then
                           the fields of the message are empty but for its creation time
    bytes                  the newest message's encrypted data
    datetime               its creation time, UTC
    bool                   true: an encrypted message, fetched like a notified one; false for a
                           message of a chat that is not secret, whose data is its inline body
    bytes, i64             its sender's hash and the sender's message id
    bytes                  its files: empty, or u32 count and each file record as a byte array
    i32, list<i64>         no mentions: 0, []
"""

import struct

import frames
import msgposts
import notify
import qtstream
import service_posts
from peer import emit

ITEM_TYPES = ["i64", "i64", "i32", "bool", "bool", "i64", "bytes", "bytes", "i64", "bytes", "datetime", "bool",
              "bytes", "i64", "bytes", "i32", "list<i64>"]
QUESTION_TYPES = ["datetime", "i32"]


def files_bytes(files):
    """A message's files in the form the modified-chats item carries them -> bytes."""
    if not files:
        return b""
    records = [notify.file_record_bytes(file) for file in files]
    return struct.pack(">I", len(records)) + b"".join(struct.pack(">I", len(record)) + record for record in records)


def asked_since_ms(question):
    """The question's time in milliseconds since the epoch; the start for a null time."""
    values, _ = qtstream.decode_fields(QUESTION_TYPES, question)
    since = qtstream.datetime_ms(values[0])
    return 0 if since is None else since


class ModifiedChats:
    def __init__(self, router):
        self.router = router

    def answer(self, user_hash, question, horizon=0, device_hash=None):
        """-> the 0x8868 answer {"result", "count", "items": HEX} for the user's login, whose device
        (device_hash) reads from message id horizon on."""
        try:
            since = asked_since_ms(question)
        except (qtstream.CodecError, ValueError) as error:
            emit("fault", what="modified-chats question unreadable: %s" % error)
            return {"result": 0, "count": 0, "items": ""}
        items = self.items(user_hash, since, horizon, device_hash)
        emit("modified_chats", user=user_hash.hex(), since_ms=str(since), chats=len(items))
        return {"result": 0, "count": len(items),
                "items": b"".join(qtstream.encode_fields(list(zip(ITEM_TYPES, item))) for item in items).hex()}

    def items(self, user_hash, since_ms, horizon=0, device_hash=None):
        """The user's changed chats since then, as a device (device_hash) reading from message id
        horizon on sees them -> each item's values in ITEM_TYPES order."""
        router = self.router
        held = self._held_message_ids(user_hash, device_hash)
        by_chat = {}
        for message_id, created, values in router.service.messages.messages:
            if message_id not in held and not router.withheld_from(message_id, user_hash):
                by_chat.setdefault(int(values.get("chatId", 0)), []).append((message_id, created, values))
        # The messages of chats that are not secret, whose data is their inline body in clear.
        for post in msgposts.of(router.service).posts:
            if post["kind"] == "plain" and post["id"] not in held:
                values = dict(post["record"], encryptedData=post["record"].get("data", b""), clear=True)
                by_chat.setdefault(int(values.get("chatId", 0)), []).append((post["id"], post["created"], values))
        # The service notices each chat's members got, counted unread as the messages are: the
        # client counts each it is notified of, and reads them by the same read pointer.
        notices = {}
        for post in msgposts.of(router.service).posts:
            if (post["kind"] == "service" and post["id"] not in held and post["sender_id"] != user_hash
                    and user_hash in post.get("receivers", ())):
                chat_id = self._notice_chat(post, user_hash)
                if chat_id is not None:
                    notices.setdefault(chat_id, []).append(post["id"])
        senders = router.senders
        items = []
        for chat_id, _ in self._chats_of(user_hash):
            messages = by_chat.get(chat_id)
            if not messages:
                continue
            newest_id, created, values = max(messages, key=lambda message: message[0])
            if created < since_ms:
                continue
            last_read = router.read_pointers.get((chat_id, user_hash), 0)
            unread = sum(1 for message_id, _, _ in messages
                         if message_id > last_read and message_id >= horizon and senders.get(message_id) != user_hash)
            unread += sum(1 for notice_id in notices.get(chat_id, ()) if notice_id > last_read and notice_id >= horizon)
            if newest_id < horizon:
                items.append([chat_id, last_read, unread, False, False, horizon, "", "",
                              0, "", {"utc_ms": created}, True, "", 0, "", 0, []])
                continue
            items.append([chat_id, last_read, unread, False, False, horizon, "", "",
                          newest_id, values.get("encryptedData", b"").hex(), {"utc_ms": created},
                          not values.get("clear", False),
                          senders.get(newest_id, b"").hex(), int(values.get("senderMessageId", 0)),
                          files_bytes(values.get("fileList")).hex(), 0, []])
        return items

    def _notice_chat(self, post, user_hash):
        """The chat whose unread count a service notice that reached the user adds to -> its id, or
        None. A group's every notice counts. Of a single chat's, posted through chat 0 or through
        its own id, only the line of a call counts, and not when the caller says it was answered,
        as the receiving client counts them: the others (edits, deletions, the service's own
        notices) draw no line."""
        chat_id = int(post["record"].get("chatId", 0))
        single_chats = self.router.hub.state.group_chats.single_chats
        if chat_id != 0 and chat_id not in single_chats.values():
            return chat_id
        try:
            envelope = service_posts.read_envelope(post["record"].get("message", b""))
        except qtstream.CodecError:
            return None
        result = service_posts.call_result(envelope)
        if result is None or result == service_posts.CALL_ANSWERED:
            return None
        if chat_id == 0:
            chat_id = single_chats.get(frozenset({post["sender_id"], user_hash}))
        return chat_id

    def _held_message_ids(self, user_hash, device_hash=None):
        """The ids of the messages whose notifications are still held for the user's device (or
        for the user's next login on any)."""
        held = set()
        for receiver, writes, for_device in self.router.hub.held_notifications:
            if receiver != user_hash or for_device not in (None, device_hash or 0):
                continue
            for data in writes:
                for frame in frames.FrameReader().feed(data):
                    if frame.code == notify.MESSAGE:
                        held.add(int(qtstream.decode_fields(["i64", "i64"], frame.payload)[0][1]))
        return held

    def _chats_of(self, user_hash):
        groups = self.router.hub.state.group_chats
        chats = [(group_id, False) for group_id, group in groups.groups.items() if user_hash in group.members]
        chats += [(chat_id, True) for pair, chat_id in groups.single_chats.items() if user_hash in pair]
        return sorted(chats)
