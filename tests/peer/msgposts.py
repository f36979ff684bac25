"""The message service's service and plain message posts, and statistics events.

An extension of msgservice.py: see Extension there. Requests that a rule of msgservice takes are
answered by the rule (its "record" may be any record below); the others are answered here:

    POST "/chat_service_message"   a PostChatServiceMessageData_v2 is stored as a service message:
        it gets the next server id of the stateful service (msgservice's "messages" op: "first_id",
        "clock_ms"; shared with the encrypted messages, so ids never repeat) as its text message id,
        a service message id {"t", "c"} greater than every earlier one, and the creation time; the
        answer (PostChatServiceMessageResponseData_v1) carries result 0, the request's
        senderMessageId, messageId and serviceMessageId.
    POST "/chat_message_v2"   a PostChatMessageData_v3 is stored as a plain message the same way;
        the answer (PostChatMessageResponseData_v2) carries result 0, the request's senderMessageId,
        messageId and created.
    POST "/amplitude_statistics_event"   a PostAmplitudeStatisticsEventData_v1 is recorded; the
        answer (PostAmplitudeStatisticsEventDataResponse_v1) carries result 0.
    A body that is no record of its path answers 400 and stores nothing. Answers go out in the
    stateful service's content type.

Commands:
    {"op": "posts", "sender_id": TEXT}   the user id the stored posts are sent by (default empty;
        kept until changed or reset) -> the state
    {"op": "posts_state"}   -> "sender_id", "posts": [{"kind": "service"|"plain", "id", "created",
        "service_message_id": {"t", "c"} (service posts only), "record": the request's values}, ...]
        in the order they came, "events": [TEXT, ...] the jsonString of each recorded event

For the other extensions (msgpages serves pages from these): of(service) is this module's
Extension of a service; its chat_messages(chat_id) are the plain posts of that chat as
SerializedChatMessageData_v2 values and its service_messages(chat_id) the service posts as
SerializedChatServiceMessageData_v1 values (both msgrecords' value form, oldest first); posts holds
the stored posts themselves (dicts as in "posts_state", with the request's values unconverted).
store(kind, values, sender_id) keeps a post of another sender than "posts" names (service.py's
routed service posts are its poster's), and service_answer(post) gives a service post's answer.
"""

import time

import msgrecords
from msgrecords import BOOL, BYTES, ERROR, I64, U32, UUID, ListOf, Optional, Record

SERVICE_MESSAGE_PATH = "/chat_service_message"
PLAIN_MESSAGE_PATH = "/chat_message_v2"
EVENT_PATH = "/amplitude_statistics_event"

_FILE_LIST = Optional(ListOf(msgrecords.FILE_DATA))

POST_CHAT_SERVICE_MESSAGE = Record("PostChatServiceMessageData_v2", 2, [
    ("chatId", I64, 1), ("senderMessageId", I64, 1), ("encrypted", BOOL, 1), ("message", BYTES, 1),
    ("serviceData", BYTES, 1), ("silent", BOOL, 1), ("fileList", _FILE_LIST, 1), ("mentionList", ListOf(BYTES), 2)])

POST_CHAT_SERVICE_MESSAGE_RESPONSE = Record("PostChatServiceMessageResponseData_v1", 1, [
    ("result", ERROR, 1), ("senderMessageId", I64, 1), ("messageId", Optional(I64), 1),
    ("serviceMessageId", Optional(UUID), 1), ("haveMore", U32, 1)])

POST_CHAT_MESSAGE = Record("PostChatMessageData_v3", 3, [
    ("chatId", I64, 1), ("senderMessageId", I64, 1), ("data", BYTES, 1), ("fileList", _FILE_LIST, 1),
    ("editMessageId", Optional(I64), 2), ("mentionList", ListOf(BYTES), 3)])

POST_CHAT_MESSAGE_RESPONSE = Record("PostChatMessageResponseData_v2", 2, [
    ("result", ERROR, 1), ("senderMessageId", I64, 1), ("messageId", Optional(I64), 1), ("created", Optional(I64), 2)])

POST_AMPLITUDE_STATISTICS_EVENT = Record("PostAmplitudeStatisticsEventData_v1", 1, [("jsonString", BYTES, 1)])

POST_AMPLITUDE_STATISTICS_EVENT_RESPONSE = Record("PostAmplitudeStatisticsEventDataResponse_v1", 1, [
    ("result", ERROR, 1)])

for _record in (POST_CHAT_SERVICE_MESSAGE, POST_CHAT_SERVICE_MESSAGE_RESPONSE, POST_CHAT_MESSAGE,
                POST_CHAT_MESSAGE_RESPONSE, POST_AMPLITUDE_STATISTICS_EVENT, POST_AMPLITUDE_STATISTICS_EVENT_RESPONSE):
    msgrecords.RECORDS[_record.name] = _record

# The records read from the bodies of these paths (path -> msgrecords.Record).
REQUEST_RECORDS = {SERVICE_MESSAGE_PATH: POST_CHAT_SERVICE_MESSAGE, PLAIN_MESSAGE_PATH: POST_CHAT_MESSAGE,
                   EVENT_PATH: POST_AMPLITUDE_STATISTICS_EVENT}

_OK = {"category": 0, "code": 0, "string": b""}
# Above the null service message id, whose first word this is.
_SERVICE_ID_BASE = 0x1000000000000000


def service_answer(post):
    """A stored service post -> the values of its PostChatServiceMessageResponseData_v1."""
    return {"result": _OK, "senderMessageId": post["record"].get("senderMessageId", 0), "messageId": post["id"],
            "serviceMessageId": post["service_message_id"]}


def plain_answer(post):
    """A stored plain post -> the values of its PostChatMessageResponseData_v2."""
    return {"result": _OK, "senderMessageId": post["record"].get("senderMessageId", 0), "messageId": post["id"],
            "created": post["created"]}


def of(service):
    """This module's Extension of a msgservice Service."""
    for extension in service.extensions:
        if isinstance(extension, Extension):
            return extension
    raise LookupError("the service runs without msgposts")


class Extension:
    def __init__(self, service):
        self.service = service
        self.ops = {"posts": self.op_posts, "posts_state": self.op_posts_state}
        self.reset()

    def reset(self):
        self.sender_id = b""
        self.posts = []
        self.events = []
        self.next_service_serial = 1

    # ---- for the other extensions ------------------------------------------------------------

    def chat_messages(self, chat_id):
        return [{"messageId": post["id"], "senderMessageId": post["record"].get("senderMessageId", 0),
                 "senderId": post["sender_id"], "created": post["created"], "message": post["record"].get("data", b""),
                 "encrypted": False, "fileList": post["record"].get("fileList"), "changed": post["created"]}
                for post in self.posts if post["kind"] == "plain" and post["record"].get("chatId") == chat_id]

    def service_messages(self, chat_id):
        return [{"messageId": dict(post["service_message_id"]), "textMessageId": post["id"],
                 "senderId": post["sender_id"], "senderMessageId": post["record"].get("senderMessageId", 0),
                 "created": post["created"], "message": post["record"].get("message", b""),
                 "encrypted": post["record"].get("encrypted", False), "fileList": post["record"].get("fileList")}
                for post in self.posts if post["kind"] == "service" and post["record"].get("chatId") == chat_id]

    # ---- commands ----------------------------------------------------------------------------

    def op_posts(self, command):
        if "sender_id" in command:
            self.sender_id = command["sender_id"].encode("latin-1")
        return self.op_posts_state(command)

    def op_posts_state(self, command):
        posts = []
        for post in self.posts:
            record = POST_CHAT_SERVICE_MESSAGE if post["kind"] == "service" else POST_CHAT_MESSAGE
            entry = {"kind": post["kind"], "id": str(post["id"]), "created": str(post["created"]),
                     "record": msgrecords.to_script(record, post["record"])}
            if post["kind"] == "service":
                entry["service_message_id"] = msgrecords.to_script(UUID, post["service_message_id"])
            posts.append(entry)
        return {"sender_id": self.sender_id.decode("latin-1"), "posts": posts,
                "events": [event.decode("latin-1") for event in self.events]}

    # ---- answers -----------------------------------------------------------------------------

    def answer(self, method, path, record, values, body):
        if method != "POST" or path not in REQUEST_RECORDS:
            return None
        if values is None:
            return {"status": 400, "content_type": None}
        if path == EVENT_PATH:
            self.events.append(values.get("jsonString", b""))
            return self._ok(POST_AMPLITUDE_STATISTICS_EVENT_RESPONSE, {"result": _OK})
        post = self.store("service" if path == SERVICE_MESSAGE_PATH else "plain", values, self.sender_id)
        if post["kind"] == "service":
            return self._ok(POST_CHAT_SERVICE_MESSAGE_RESPONSE, service_answer(post))
        return self._ok(POST_CHAT_MESSAGE_RESPONSE, plain_answer(post))

    def store(self, kind, values, sender_id):
        """Keeps one post ("service" or "plain") of that sender -> the stored post."""
        messages = self.service.messages
        post = {"kind": kind, "id": messages.next_id, "sender_id": sender_id, "record": values,
                "created": messages.clock_ms if messages.clock_ms is not None else int(time.time() * 1000)}
        messages.next_id += 1
        if kind == "service":
            serial, self.next_service_serial = self.next_service_serial, self.next_service_serial + 1
            post["service_message_id"] = {"t": _SERVICE_ID_BASE + serial, "c": serial}
        self.posts.append(post)
        return post

    def _ok(self, record, answer):
        return {"status": 200, "content_type": self.service.messages.content_type,
                "body_bytes": msgrecords.encode_record(record, answer)}
