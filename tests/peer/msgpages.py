"""The message service's pages of chat messages and service messages.

An extension of msgservice.py: see Extension there. Requests that a rule of msgservice takes are
answered by the rule (its "record" may be any record below, so any answer can be scripted); the
others are answered here, in the stateful service's content type:

    GET "/chat_messages_by_offset/CHAT/FROM/COUNT/OFFSET/HORIZON"   a page of the chat's stored
        messages (GetChatMessagesByOffsetResponseData_v1): the chat's messages whose id is at least
        HORIZON, by id; the page starts OFFSET messages after the first one whose id is at least
        FROM (a negative OFFSET reaches back) and holds at most COUNT (unsigned 32-bit) of them;
        "haveMore" is 1 when messages follow the page. The stored messages are the encrypted
        messages of msgservice's stateful service ("encrypted" true; the sender id is the poster's
        hash where the router knows it, else empty), the plain
        posts of msgposts, and those the "page_messages" command adds. A path that is not five
        decimal numbers in range answers 400.
    GET "/chat_service_messages/JSON/COUNT"   the service messages of the chats the JSON names
        (GetChatServiceMessagesResponseData_v1). The JSON is percent-decoded and read with this
        service's own record codec as the chat list alone: {"count": N, "0": ITEM, ...}, each ITEM a
        GetChatServiceMessagesItemData_v1. Every chat named gets one entry, in the order first named,
        with its stored service messages whose id comes after the item's "fromMessageId" (ids
        compared by their first word, then their second, both unsigned), oldest first, at most
        COUNT of them when COUNT is above 0; a chat with none gets an empty list. The stored
        service messages are the service posts of msgposts and those "service_messages" adds. A
        query that is not such a list answers 400. Each query is reported first as
        {"event": "service_messages_query", "path": RAW, "count": COUNT, "items": [ITEM, ...],
        "faults": [TEXT, ...] (how the JSON leaves the list form, e.g. a top-level
        "__data_version__"), "percent_encoded": bool (the raw path carried a "%")}.

Commands:
    {"op": "page_messages", "chat": N, "messages": [SerializedChatMessageData_v2, ...]}   stores
        more messages of the chat (script form; absent fields take their defaults)
    {"op": "service_messages", "chat": N, "messages": [SerializedChatServiceMessageData_v1, ...],
        "delay_ms": {CHAT: MS, ...}}   stores more service messages of the chat (both keys
        optional); a query naming a chat of "delay_ms" is answered that much later (the longest
        delay of its chats), so the answers of several queries can be put in any order
    Both answer with the number of messages stored per chat: {"chats": {CHAT: N, ...}}; "reset"
    forgets everything.
"""

import urllib.parse

import msgrecords
from msgrecords import BOOL, BYTES, ERROR, I32, I64, U32, UUID, ListOf, Optional, Record
from peer import emit

PAGE_PATH = "/chat_messages_by_offset/"
SERVICE_MESSAGES_PATH = "/chat_service_messages/"

GET_CHAT_MESSAGES_BY_OFFSET_RESPONSE = Record("GetChatMessagesByOffsetResponseData_v1", 1, [
    ("result", ERROR, 1), ("serializedMessages", Optional(ListOf(msgrecords.SERIALIZED_CHAT_MESSAGE)), 1),
    ("haveMore", U32, 1)])

SERIALIZED_CHAT_SERVICE_MESSAGE = Record("SerializedChatServiceMessageData_v1", 1, [
    ("messageId", UUID, 1), ("textMessageId", I64, 1), ("senderId", BYTES, 1), ("senderMessageId", I64, 1),
    ("created", I64, 1), ("message", BYTES, 1), ("encrypted", BOOL, 1),
    ("fileList", Optional(ListOf(msgrecords.FILE_DATA)), 1)])

SERIALIZED_CHAT_SERVICE_MESSAGES_BY_CHAT = Record("SerializedChatServiceMessagesByChatData_v1", 1, [
    ("chatId", I64, 1), ("messages", ListOf(SERIALIZED_CHAT_SERVICE_MESSAGE), 1)])

GET_CHAT_SERVICE_MESSAGES_RESPONSE = Record("GetChatServiceMessagesResponseData_v1", 1, [
    ("result", ERROR, 1), ("messagesByChat", Optional(ListOf(SERIALIZED_CHAT_SERVICE_MESSAGES_BY_CHAT)), 1)])

GET_CHAT_SERVICE_MESSAGES_ITEM = Record("GetChatServiceMessagesItemData_v1", 1, [
    ("chatId", I64, 1), ("fromMessageId", UUID, 1)])

for _record in (GET_CHAT_MESSAGES_BY_OFFSET_RESPONSE, SERIALIZED_CHAT_SERVICE_MESSAGE,
                SERIALIZED_CHAT_SERVICE_MESSAGES_BY_CHAT, GET_CHAT_SERVICE_MESSAGES_RESPONSE,
                GET_CHAT_SERVICE_MESSAGES_ITEM):
    msgrecords.RECORDS[_record.name] = _record

# Both queries are GETs: nothing is read from a body.
REQUEST_RECORDS = {}

_OK = {"category": 0, "code": 0, "string": b""}
_PAGE_FIELDS = (I64, I64, U32, I32, I64)  # chat, from, count, offset, horizon


def _uuid_order(uuid):
    return uuid["t"] & ((1 << 64) - 1), uuid["c"] & ((1 << 64) - 1)


class Extension:
    def __init__(self, service):
        self.service = service
        self.ops = {"page_messages": self.op_page_messages, "service_messages": self.op_service_messages}
        self.reset()

    def reset(self):
        self.page_messages = {}
        self.service_message_store = {}
        self.delays_ms = {}

    # ---- commands ----------------------------------------------------------------------------

    def op_page_messages(self, command):
        record = msgrecords.SERIALIZED_CHAT_MESSAGE
        chat = int(command["chat"])
        self.page_messages.setdefault(chat, []).extend(
            msgrecords.from_script(record, message) for message in command.get("messages", []))
        return {"chats": {str(chat): len(messages) for chat, messages in self.page_messages.items()}}

    def op_service_messages(self, command):
        if "chat" in command:
            chat = int(command["chat"])
            self.service_message_store.setdefault(chat, []).extend(
                msgrecords.from_script(SERIALIZED_CHAT_SERVICE_MESSAGE, message)
                for message in command.get("messages", []))
        for chat, delay in command.get("delay_ms", {}).items():
            self.delays_ms[int(chat)] = int(delay)
        return {"chats": {str(chat): len(messages) for chat, messages in self.service_message_store.items()}}

    # ---- stored messages ---------------------------------------------------------------------

    def _posts(self):
        try:
            import msgposts
            return msgposts.of(self.service)
        except (ImportError, AttributeError, LookupError):
            return None

    def _chat_messages(self, chat):
        messages = []
        sender_of = getattr(self.service, "sender_of", lambda message_id: b"")
        withheld_from = getattr(self.service, "withheld_from", lambda message_id, user_hash: False)
        asking = getattr(self.service, "requester", lambda: None)()
        for message_id, created, values in self.service.messages.messages:
            if values.get("chatId") != chat or withheld_from(message_id, asking):
                continue
            messages.append({"messageId": message_id, "senderMessageId": values.get("senderMessageId", 0),
                             "senderId": sender_of(message_id), "created": created, "message": values.get("encryptedData", b""),
                             "encrypted": True, "fileList": values.get("fileList"), "changed": 0})
        posts = self._posts()
        if posts is not None and hasattr(posts, "chat_messages"):
            messages += posts.chat_messages(chat)
        messages += self.page_messages.get(chat, [])
        return sorted(messages, key=lambda message: message.get("messageId", 0))

    def _service_messages(self, chat):
        messages = list(self.service_message_store.get(chat, []))
        posts = self._posts()
        if posts is not None and hasattr(posts, "service_messages"):
            messages += posts.service_messages(chat)
        default = msgrecords.default_of(UUID)
        return sorted(messages, key=lambda message: _uuid_order(message.get("messageId", default)))

    # ---- answers -----------------------------------------------------------------------------

    def answer(self, method, path, record, values, body):
        if method != "GET":
            return None
        if path.startswith(PAGE_PATH):
            return self._page(path[len(PAGE_PATH):])
        if path.startswith(SERVICE_MESSAGES_PATH):
            return self._service_messages_answer(path)
        return None

    def _ok(self, record, answer, delay_ms=0):
        rule = {"status": 200, "content_type": self.service.messages.content_type,
                "body_bytes": msgrecords.encode_record(record, answer)}
        if delay_ms:
            rule["delay_ms"] = delay_ms
        return rule

    def _page(self, parameters):
        parts = parameters.split("/")
        if len(parts) != len(_PAGE_FIELDS):
            return {"status": 400, "content_type": None}
        try:
            reader = msgrecords.Reader()
            chat, start_id, count, offset, horizon = (
                reader.value(kind, int(part), "path") for kind, part in zip(_PAGE_FIELDS, parts))
        except (ValueError, msgrecords.CodecError):
            return {"status": 400, "content_type": None}
        messages = [message for message in self._chat_messages(chat) if message.get("messageId", 0) >= horizon]
        anchor = sum(1 for message in messages if message.get("messageId", 0) < start_id)
        first = anchor + offset
        last = min(len(messages), first + count)
        first = max(0, first)
        page = messages[first:last] if first < last else []
        return self._ok(GET_CHAT_MESSAGES_BY_OFFSET_RESPONSE,
                        {"result": _OK, "serializedMessages": page, "haveMore": 1 if last < len(messages) else 0})

    def _service_messages_answer(self, path):
        query, _, count_text = path[len(SERVICE_MESSAGES_PATH):].rpartition("/")
        try:
            count = msgrecords.Reader().value(U32, int(count_text), "count")
            reader = msgrecords.Reader()
            items = reader.value(ListOf(GET_CHAT_SERVICE_MESSAGES_ITEM),
                                 msgrecords.parse(urllib.parse.unquote_to_bytes(query)), "query")
        except (ValueError, msgrecords.CodecError):
            return {"status": 400, "content_type": None}
        emit("service_messages_query", path=path, count=count, percent_encoded="%" in query,
             items=[msgrecords.to_script(GET_CHAT_SERVICE_MESSAGES_ITEM, item) for item in items],
             faults=reader.faults)
        chats = []
        starts = {}
        for item in items:
            chat = item.get("chatId", 0)
            if chat not in starts:
                chats.append(chat)
                starts[chat] = item.get("fromMessageId", msgrecords.default_of(UUID))
        by_chat = []
        for chat in chats:
            start = _uuid_order(starts[chat])
            messages = [message for message in self._service_messages(chat)
                        if _uuid_order(message.get("messageId", msgrecords.default_of(UUID))) > start]
            if count > 0:
                messages = messages[:count]
            by_chat.append({"chatId": chat, "messages": messages})
        delay = max([self.delays_ms.get(chat, 0) for chat in chats] + [0])
        return self._ok(GET_CHAT_SERVICE_MESSAGES_RESPONSE, {"result": _OK, "messagesByChat": by_chat}, delay)
