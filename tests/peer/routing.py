"""What joins the frontend and the message service in service.py: the access token of each user,
the routing of posted messages to the other members' connections, random faults, and the state
kept in a directory across restarts (service.py's doc says what each does)."""

import hashlib
import os
import pickle
import random
import secrets
import time

from cryptography import x509
from cryptography.hazmat.primitives import serialization

import cityhash
import frames
import group_notices
import login
import message_edits
import modified_chats
import msgposts
import msgservice
import notify
import peer
import qtstream
import service_posts

TOKEN_HEADER = "x-smapi-token"
# The answer to a text posted into a group by one who is not its member. Not 401, 403 or 419: the
# client takes those for a refused token and retries after renewing it, while this refusal holds.
NOT_A_MEMBER_STATUS = 404
# ...and to an edit of a message that is not the poster's in that chat, for the same reason: the
# refusal holds, and any other status of 400 or more is one the client counts as a failed attempt.
# The answer's own result field is nothing to the client: a 200 is a success whatever it carries.
REFUSED_STATUS = 404
# What Router.post answers for a post it refuses and keeps nowhere.
REFUSED = object()
# A client moves its read pointer of a chat (u64 opaque, u64 chat id, i64 last read message id),
# answered with the opaque and a result.
READ_POINTER_UPDATE = 0x0856
ENDPOINT_SETTING = "smapi.endpoint"
STATE_FILE = "state.pickle"
# What the state file holds: 1, unmarked, from the runs before the accounts' devices; 2 with them.
# A file of a later version, or one that does not read, is refused rather than replaced.
STATE_VERSION = 2
# Writes of the state directory wait this long for more changes, so a burst of frames is one write
# (a soak of ten thousand texts pickles megabytes), and at least this many times as long as the
# last write took: a write holds the whole loop, and a state that grows through a long run would
# otherwise take an ever larger share of it from every connection (a tenth at ten thousand texts).
SAVE_DELAY_S = 1.0
SAVE_SHARE = 20
# What the service tells the members of a group a user made.
GROUP_CREATED = b"com.zorbel.service.groupchat.created.v4"
GROUP_DELETED_BY_ADMIN = b"com.zorbel.service.groupchat.deletedbyadmin"
# The sender message ids of the service's own notices (this base plus the group id): far above any
# client's numbering, so a notice credited to a user never takes the key of one of its messages.
NOTICE_ID_BASE = 1 << 62
# ...and those of the deletion notices, apart from the creation notices of the same group.
DELETED_NOTICE_ID_BASE = NOTICE_ID_BASE + (1 << 61)
# What the service tells an account's devices of another device that joined it, and the base of
# those notices' sender message ids (plus the device's number in the account).
NEW_DEVICE_AUTHORIZED = b"com.zorbel.service.newdeviceauthorized"
NEW_DEVICE_NOTICE_ID_BASE = NOTICE_ID_BASE + (1 << 60)
# What the service tells both users of a single chat one of them deleted for both, and the bases of
# those notices' sender message ids (plus the chat's id): one for the partner, one for the deleter's
# own devices, both credited to the deleter.
SINGLE_CHAT_DELETED = b"com.zorbel.service.chat.signlechatmessagesdeleted.v1"
SINGLE_DELETED_NOTICE_ID_BASE = NOTICE_ID_BASE + (1 << 59)
OWN_SINGLE_DELETED_NOTICE_ID_BASE = NOTICE_ID_BASE + (1 << 58)
# What the service tells the users a publisher names of the publisher's changed profile, and the
# base of those notices' sender message ids (plus the publisher's count of changed publishes).
PROFILE_UPDATED = b"com.zorbel.service.profileupdated.v2"
PROFILE_NOTICE_ID_BASE = NOTICE_ID_BASE + (1 << 57)
# What the service hands a user who looks at a group by its link, and one who joins it: the group,
# as a service message to the user's own devices. Their sender message ids count up from this base,
# one a notice, so that a second look at the same group is a notice of its own.
GROUP_JOINED = b"com.zorbel.service.groupchat.joined"
YOU_ARE_ADDED = b"com.zorbel.service.groupchat.youareadded.v3"
JOINED_NOTICE_ID_BASE = NOTICE_ID_BASE + (1 << 56)


class StateRefused(Exception):
    """The state directory holds a state this service cannot read; the message names the file."""


def settings_hash(settings):
    """The hash of the client settings' content, as they travel (a client that holds settings of
    another hash takes these); never 0, with which every login would take them as new."""
    encoded = qtstream.encode_fields([["map<string,string>", settings]])
    return int.from_bytes(hashlib.sha256(encoded).digest()[:8], "big") or 1


class RoutedAccounts(login.Accounts):
    """Answers each login with the access token of the user it signs in, and its modified-chats
    question with what that user missed (modified_chats.py), unless a script set that answer."""

    def __init__(self, hub):
        super().__init__()
        self.hub = hub
        self.user = None
        # The signing-in device's hash, and the first message id it may read (users.py's horizons).
        self.device = None
        self.horizon = 0
        self.modified_chats_scripted = False

    def configure(self, command):
        self.modified_chats_scripted = self.modified_chats_scripted or "modified_chats" in command
        super().configure(command)

    def handle(self, code, payload, nonce):
        self.user, self.device, self.horizon = self._user_of(code, payload)
        self.token = self.hub.router.token_of(self.user)
        return super().handle(code, payload, nonce)

    def modified_chats_for(self, question):
        if self.modified_chats_scripted or self.hub.router is None or not self.user:
            return super().modified_chats_for(question)
        return self.hub.router.modified_chats.answer(self.user, question, self.horizon, self.device)

    def _user_of(self, code, payload):
        cert_login = code == login.CERT_LOGIN
        try:
            values, _ = qtstream.decode_fields(login.CERT_LOGIN_TYPES if cert_login else login.PASSWORD_LOGIN_TYPES,
                                               payload)
        except (qtstream.CodecError, ValueError):
            return None, None, 0
        device = qtstream.to_int(values[login.CERT_FIELDS["device_hash"]]) & 0xFFFFFFFFFFFFFFFF
        if not cert_login:
            return bytes.fromhex(values[7] or ""), device, 0
        cert_id = int(values[11])
        users = self.hub.state.users
        return (users.user_of_certificate(cert_id, self.certificates.get(cert_id)), device,
                users.horizon_of(cert_id))


class RoutedHub(peer.Hub):
    """The frontend hub whose logins carry per-user tokens and whose signed-in connections first
    learn where the message service is."""

    def __init__(self, loop, tls_contexts, defaults):
        super().__init__(loop, tls_contexts, defaults)
        self.router = None
        self.service = None
        # The relays of the calls (call_relays.py), bound to each new state's calls.
        self.call_relays = None
        # Given each sign-up session as its code is drawn, in each new state (service.py's
        # --log-codes).
        self.on_code = None

    def new_state(self):
        if not isinstance(self.accounts, RoutedAccounts):
            self.accounts = RoutedAccounts(self)
        super().new_state()
        self.state.on_code = self.on_code
        self.state.next_message_id = lambda: self.service.messages.next_id if self.service is not None else 0
        self.state.group_chats.on_created = lambda group, creator: (
            self.router.group_created(group, creator) if self.router is not None else None)
        self.state.group_chats.on_joined = lambda group, user, temporary: (
            self.router.group_joined(group, user, temporary) if self.router is not None else None)
        self.state.group_chats.on_deleted_for_all = lambda group, admin: (
            self.router.group_deleted_for_all(group, admin) if self.router is not None else None)
        self.state.group_chats.on_single_deleted_for_all = lambda pair, deleter: (
            self.router.single_chat_deleted_for_all(pair, deleter) if self.router is not None else None)
        self.state.group_chats.on_changed = lambda change, group, user, details: (
            self.router.group_notices.changed(change, group, user, details) if self.router is not None else None)
        self.state.account_devices.on_joined = lambda user, device: (
            self.router.device_joined(user, device) if self.router is not None else None)
        self.state.contacts.on_published = lambda user, device_hash, vcard, receivers: (
            self.router.profile_published(user, device_hash, vcard, receivers) if self.router is not None else None)
        if self.call_relays is not None:
            self.call_relays.bind(self.state.calls)

    def deliver_held(self, connection):
        if self.router is not None:
            for data in self.router.endpoint_frames():
                connection.write(data)
        super().deliver_held(connection)


class RoutedBehaviour(peer.StatefulBehaviour):
    """The stateful frontend, with read pointers passed between the members of a chat and random
    drops of signed-in connections."""

    def on_frame(self, connection, frame):
        if (frame.code == READ_POINTER_UPDATE and connection.signed_in is not None
                and not self.has_rule(frame.code)):
            self.hub.router.read_pointer(connection, frame.payload)
        else:
            super().on_frame(connection, frame)
        router = self.hub.router
        router.changed()
        if connection.signed_in is not None and connection.is_open() and router.draw():
            router.drops["frontend"] += 1
            peer.emit("fault", conn=connection.id, what="frontend drop")
            connection.close(abort=False)


class RoutedService(msgservice.Service):
    """The stateful message service that knows each poster by its token and routes what it keeps."""

    def __init__(self, loop, contexts, roots, hub):
        super().__init__(loop, contexts, roots)
        self.hub = hub
        self.request_headers = []

    def _extension_answer(self, method, path, record, values, body):
        if self._routes(method, path, msgposts.PLAIN_MESSAGE_PATH, values):
            return self._routed_post(lambda router, sender: router.post_plain(sender, values),
                                     msgposts.POST_CHAT_MESSAGE_RESPONSE, values)
        if not self._routes(method, path, msgposts.SERVICE_MESSAGE_PATH, values):
            return super()._extension_answer(method, path, record, values, body)
        return self._routed_post(lambda router, sender: router.post_service(sender, values),
                                 msgposts.POST_CHAT_SERVICE_MESSAGE_RESPONSE, values)

    def _stateful_answer(self, method, path, record, values):
        if not self._routes(method, path, msgservice.ENCRYPTED_MESSAGE_PATH, values):
            return super()._stateful_answer(method, path, record, values)
        return self._routed_post(lambda router, sender: router.post(sender, values),
                                 msgservice.msgrecords.POST_ENCRYPTED_CHAT_MESSAGE_RESPONSE, values)

    def requester(self):
        """The user the request being answered names by its token; None for none known."""
        return self.hub.router.user_of_token(dict((name.lower(), value) for name, value in self.request_headers)
                                             .get(TOKEN_HEADER, "").encode("latin-1"))

    def _routes(self, method, path, routed_path, values):
        return self.messages.on and method == "POST" and path == routed_path and values is not None

    def _routed_post(self, post, answer_record, message=None):
        """A post of the user the request's token names, with the faults' drops -> the rule. A
        message (the values of a text's or a service message's post) into a group its sender is not
        a member of is refused with 404 and kept nowhere, and so is a post the router refuses."""
        router = self.hub.router
        sender = self.requester()
        if sender is None:
            return {"status": 401, "content_type": None}
        if message is not None and router.outsider(sender, int(message.get("chatId", 0))):
            peer.emit("fault", what="post of a non-member to group %d refused" % int(message.get("chatId", 0)))
            return {"status": NOT_A_MEMBER_STATUS, "content_type": None}
        dropped = router.draw()
        before = dropped and router.random.random() < 0.5
        if dropped:
            router.drops["posts"] += 1
            peer.emit("fault", what="post dropped %s it was kept" % ("before" if before else "after"))
        if before:
            return {"drop": "close"}
        answer = post(router, sender)
        router.changed()
        if dropped:
            return {"drop": "close"}
        if answer is REFUSED:
            return {"status": REFUSED_STATUS, "content_type": None}
        return {"status": 200, "content_type": self.messages.content_type,
                "body_bytes": msgservice.msgrecords.encode_record(answer_record, answer)}


class Router:
    def __init__(self, hub, service, state_dir):
        self.hub = hub
        self.service = service
        self.state_dir = state_dir
        hub.router = self
        self.endpoint = None
        # User hash -> token and back.
        self.tokens = {}
        self.token_users = {}
        # (sender hash, chat id, sender message id) -> the answer the first post got.
        self.posted = {}
        # Message id -> the hash of its poster, as posted holds it: a page of the chat's history
        # names each message's sender, and a scan of posted per message grows with the square of
        # the history, stalling every connection of the loop while a page is built.
        self.senders = {}
        # (sender hash, chat id, sender message id) -> the first service post of that key, apart
        # from the encrypted ones: the catch-up reports and pages read only those.
        self.service_posted = {}
        # Message id -> the hashes of the receivers who had blocked its sender when it came: a
        # single chat's message is neither notified to them nor in their pages and catch-up reports,
        # then or after they unblock him.
        self.withheld = {}
        # The same for the plain posts (chats that are not secret).
        self.plain_posted = {}
        self.routed = 0
        self.repeats = 0
        self.faults = False
        self.drop = 0.0
        # With faults on and an interval, a random signed-in connection is dropped about that often.
        self.interval_ms = 0
        self.dropper = None
        self.random = random.Random()
        # With faults on, a GET of the message service or its file host is dropped with this chance,
        # drawn from its own sequence, so the other faults of a seed stay where they were.
        self.get_drop = 0.0
        self.get_random = random.Random()
        service.request_fault = self.request_fault
        # A page of the chat's history names each message's sender as its post did, and leaves out
        # what was withheld from the user asking.
        service.sender_of = self.sender_of
        service.withheld_from = self.withheld_from
        self.drops = {"frontend": 0, "posts": 0, "get": 0}
        # (chat id, user hash) -> the user's last read message id there.
        self.read_pointers = {}
        self.modified_chats = modified_chats.ModifiedChats(self)
        self.group_notices = group_notices.GroupNotices(self)
        self.save_pending = False
        # How long the last write of the state took, by this clock.
        self.clock = time.monotonic
        self.last_save_s = 0.0

    def start(self):
        # Members a group's administrator adds are invited until they accept, as the real service
        # holds them.
        self.hub.state.configure({"on": True, "invite": True})
        self.hub.accounts.configure({"on": True})
        self.service.messages.configure({"on": True})
        self.load()

    # ---- tokens -------------------------------------------------------------------------------

    def sender_of(self, message_id):
        """The hash of the user who posted the message of that id; empty for none."""
        return self.senders.get(message_id, b"")

    def withheld_from(self, message_id, user_hash):
        """Whether the message of that id is kept from that user: he had blocked its sender."""
        return user_hash in self.withheld.get(message_id, ())

    def token_of(self, user_hash):
        if not user_hash:
            return b""
        token = self.tokens.get(user_hash)
        if token is None:
            token = secrets.token_hex(16).encode("ascii")
            self.tokens[user_hash] = token
            self.token_users[token] = user_hash
        return token

    def user_of_token(self, token):
        return self.token_users.get(token)

    def endpoint_frames(self):
        if self.endpoint is None:
            return []
        settings = [[ENDPOINT_SETTING, self.endpoint]]
        return notify.plan({"contour_info": {"contour": 0, "settings": settings, "hash": settings_hash(settings)}})

    # ---- messages -----------------------------------------------------------------------------

    def members_of(self, chat_id):
        groups = self.hub.state.group_chats
        group = groups.groups.get(chat_id)
        if group is not None:
            return list(group.members)
        for pair, single in groups.single_chats.items():
            if single == chat_id:
                return sorted(pair)
        return []

    def outsider(self, sender, chat_id):
        """Whether the chat is a group the sender is not a member of: one who only looked at it by
        its link, one removed from it or gone, or a stranger."""
        group = self.hub.state.group_chats.groups.get(chat_id)
        return group is not None and sender not in group.members

    def post(self, sender, values):
        """Keeps a posted message once and notifies the other members -> the answer's values."""
        chat_id = int(values.get("chatId", 0))
        if (values.get("editMessageId") or 0) > 0:
            return self.edit(sender, chat_id, values)
        key = (sender, chat_id, int(values.get("senderMessageId", 0)))
        first = self.posted.get(key)
        if first is not None:
            self.repeats += 1
            answer = {"result": {"category": 0, "code": 0, "string": b""}, "senderMessageId": key[2]}
            answer.update(first)
            return answer
        current = self.stale_certificates(sender, chat_id, values)
        if current is not None:
            return {"result": {"category": 0, "code": 0, "string": b""}, "senderMessageId": key[2],
                    "certificates": current}
        answer = self.service.messages.post(values)
        if "messageId" not in answer:
            return answer
        self.posted[key] = {"messageId": answer["messageId"], "created": answer["created"]}
        self.senders.setdefault(answer["messageId"], sender)
        # A single chat's message names no chat: the receiver finds the chat by its sender.
        single = self.hub.state.group_chats.groups.get(chat_id) is None
        notice = {"chat_id": 0 if single else chat_id, "message_id": answer["messageId"], "sent": {"utc_ms": answer["created"]},
                  "data": values.get("encryptedData", b"").hex(), "sender_hash": sender.hex(),
                  "sender_message_id": key[2], "secret": True}
        # The files come along as they were posted: the receiver downloads them by their URLs.
        if values.get("fileList") is not None:
            notice["files"] = notify.file_list_bytes(values["fileList"]).hex()
        header = values.get("encryptHeader")
        if single and header and header.get("data") is not None:
            # ...and asks for its header under chat 0 too.
            self.service.extensions[0].headers[(0, header["hash"])] = header["data"]
        receivers = [member for member in self.members_of(chat_id) if member != sender]
        # The sender is answered as for any post: a block does not tell him so.
        blockers = [receiver for receiver in receivers if single and self.blocks(receiver, sender)]
        if blockers:
            self.withheld[answer["messageId"]] = set(blockers)
        receivers = [receiver for receiver in receivers if receiver not in blockers]
        held = [receiver.hex() for receiver in receivers if not self.notify(receiver, notify.plan({"message": notice}))]
        peer.emit("routed", chat_id=str(chat_id), message_id=str(answer["messageId"]), sender=sender.hex(),
                  receivers=[receiver.hex() for receiver in receivers], held=held,
                  withheld=[blocker.hex() for blocker in blockers])
        return answer

    def blocks(self, user_hash, other):
        user = self.hub.state.users.user(user_hash, create=False)
        return user is not None and other in user.blocked

    def post_plain(self, sender, values):
        """Keeps a message of a chat that is not secret once and notifies the other members with its
        inline body in clear, as post() does an encrypted one -> the answer's values. A repeat of
        a sender message id gets the first post's answer and notifies nobody."""
        chat_id = int(values.get("chatId", 0))
        key = (sender, chat_id, int(values.get("senderMessageId", 0)))
        first = self.plain_posted.get(key) if key[2] else None
        if first is not None:
            self.repeats += 1
            return msgposts.plain_answer(first)
        post = msgposts.of(self.service).store("plain", values, sender)
        if key[2]:
            self.plain_posted[key] = post
        self.senders.setdefault(post["id"], sender)
        group = self.hub.state.group_chats.groups.get(chat_id) is not None
        notice = {"chat_id": chat_id if group else 0, "message_id": post["id"], "sent": {"utc_ms": post["created"]},
                  "data": values.get("data", b"").hex(), "sender_hash": sender.hex(), "sender_message_id": key[2],
                  "secret": False}
        if values.get("fileList") is not None:
            notice["files"] = notify.file_list_bytes(values["fileList"]).hex()
        receivers = [member for member in self.members_of(chat_id) if member != sender]
        held = [receiver.hex() for receiver in receivers if not self.notify(receiver, notify.plan({"message": notice}))]
        peer.emit("routed", kind="plain", chat_id=str(chat_id), message_id=str(post["id"]), sender=sender.hex(),
                  receivers=[receiver.hex() for receiver in receivers], held=held)
        return msgposts.plain_answer(post)

    def stale_certificates(self, sender, chat_id, values):
        """The receivers' current certificates when the post was encrypted for another set (its
        certificate-list hash is not theirs), else None. The set is what the certificate requests
        answer: a group's is all its members' certificates, a single chat's the partner's; a chat
        with nobody else (the own chat) names none and is never stale."""
        certs = self.hub.state.encryption_certs
        if self.hub.state.group_chats.groups.get(chat_id) is not None:
            users = self.members_of(chat_id)
        else:
            users = [member for member in self.members_of(chat_id) if member != sender]
        current = [certificate for user in users for certificate in certs.user_certificates(user)]
        posted = int(values.get("certificateListHash", 0)) & 0xFFFFFFFFFFFFFFFF
        if not users or posted == cityhash.certificates_hash(current):
            return None
        peer.emit("certificates_mismatch", chat_id=str(chat_id), sender=sender.hex(), posted="%016x" % posted,
                  certificates=len(current))
        return current

    def edit(self, sender, chat_id, values):
        """Replaces the content of an earlier message of the sender in that chat and announces it to
        the other members in clear -> the answer's values (the edited message's id and time). An
        edit of another's message, or of one that is not kept, is refused (REFUSED) and changes
        nothing."""
        messages = self.service.messages
        edit_id = int(values["editMessageId"])
        found = [index for index, (message_id, _, stored) in enumerate(messages.messages)
                 if message_id == edit_id and int(stored.get("chatId", 0)) == chat_id]
        answer = {"result": {"category": 0, "code": 0, "string": b""}, "senderMessageId": values.get("senderMessageId", 0)}
        if not found or self.sender_of(edit_id) != sender:
            peer.emit("fault", what="edit of message %d refused" % edit_id)
            return REFUSED
        _, created, stored = messages.messages[found[0]]
        edited = message_edits.edited_values(stored, values)
        messages.messages[found[0]] = (edit_id, created, edited)
        changed = messages.clock_ms if messages.clock_ms is not None else int(time.time() * 1000)
        single = self.hub.state.group_chats.groups.get(chat_id) is None
        header = values.get("encryptHeader")
        if header and header.get("data") is not None:
            messages.headers[header["hash"]] = header["data"]
            if single:
                self.service.extensions[0].headers[(0, header["hash"])] = header["data"]
        content = message_edits.serialized_message_bytes({
            "messageId": edit_id, "senderMessageId": int(edited.get("senderMessageId", 0)), "senderId": sender,
            "created": created, "message": edited.get("encryptedData", b""), "encrypted": True,
            "fileList": edited.get("fileList"), "changed": changed})
        notice_id, messages.next_id = messages.next_id, messages.next_id + 1
        notice = {"chat_id": 0 if single else chat_id, "message_id": notice_id, "sent": {"utc_ms": changed},
                  "data": message_edits.edit_notice_body(sender, content).hex(), "sender_hash": sender.hex(),
                  "sender_message_id": 0, "secret": False}
        receivers = [member for member in self.members_of(chat_id) if member != sender]
        for receiver in receivers:
            self.notify(receiver, notify.plan({"message": notice}))
        peer.emit("routed", kind="edit", chat_id=str(chat_id), message_id=str(edit_id), sender=sender.hex(),
                  receivers=[receiver.hex() for receiver in receivers])
        answer.update({"messageId": edit_id, "created": created})
        return answer

    def post_service(self, sender, values, to=None, later=()):
        """Keeps a service post once as the sender's and notifies it in clear, as post() does an
        encrypted one -> the answer's values. A single chat's post names chat 0 (or the chat): its
        receivers are the ones its inline body names. to, when given, names the receivers instead
        (the sender among them for a notice to the sender's own devices); later names receivers
        notified only once the frame being handled is answered."""
        posts = msgposts.of(self.service)
        chat_id = int(values.get("chatId", 0))
        body = values.get("message", b"")
        try:
            envelope = service_posts.read_envelope(body)
        except qtstream.CodecError as error:
            peer.emit("fault", what="service post kept, not routed: %s" % error)
            envelope = None
        sender_message_id = envelope["sender_message_id"] if envelope else 0
        key = (sender, chat_id, sender_message_id)
        first = self.service_posted.get(key) if sender_message_id else None
        if first is not None:
            self.repeats += 1
            return msgposts.service_answer(first)
        post = posts.store("service", values, sender)
        if sender_message_id:
            self.service_posted[key] = post
        if envelope is None:
            return msgposts.service_answer(post)
        group = self.hub.state.group_chats.groups.get(chat_id) is not None
        members = self.members_of(chat_id) if chat_id else envelope["receivers"]
        receivers = to if to is not None else [member for member in members if member != sender]
        # Whom the notice reached: the modified-chats report counts it unread for them only.
        post["receivers"] = list(receivers) + list(later)
        notice = {"chat_id": chat_id if group else 0, "message_id": post["id"], "sent": {"utc_ms": post["created"]},
                  "data": body.hex(), "sender_hash": sender.hex(), "sender_message_id": sender_message_id,
                  "secret": False, "service_message_id": service_posts.uuid_text(post["service_message_id"]).hex()}
        for receiver in receivers:
            self.notify(receiver, notify.plan({"message": notice}))
        for receiver in later:
            self.hub.loop.call_soon(self.notify, receiver, notify.plan({"message": notice}))
        peer.emit("routed", kind="service", chat_id=str(chat_id), message_id=str(post["id"]), sender=sender.hex(),
                  receivers=[receiver.hex() for receiver in receivers])
        return msgposts.service_answer(post)

    def group_created(self, group, creator):
        """Tells the members of a group just made that the creator made it: a service message in
        the group, credited to the creator and kept as the creator's posts are. The creator's own
        devices get it too, and draw the line from it as the others do: after the answer to the
        creation, which names the group's id their notice is for."""
        sender_message_id = NOTICE_ID_BASE + group.id
        body = service_posts.write_notice(GROUP_CREATED, creator, group.created_payload(creator), group.id,
                                          sender_message_id)
        self.post_service(creator, {"chatId": group.id, "senderMessageId": sender_message_id, "encrypted": False,
                                    "message": body, "serviceData": b"", "silent": False, "mentionList": []},
                          later=[creator])

    def group_joined(self, group, user, temporary):
        """Hands a user who looked at a group by its link (temporary) or joined it the group: a
        service message through no chat (as the server's notices come) to the user's own devices,
        credited to the user. A look is "groupchat.joined" with the group's block (as the creation
        notice's, under the user's hash), an unused i64 and the temporary flag set; a join is
        "groupchat.youareadded.v3" with the block, an unused i64, the first message id (0), an empty
        first service message id and the flag clear, by which the device holds the user a member.
        Without it the user's device never learns the group it joined."""
        # The kept posts only grow, also across restarts: each notice gets an id never used before.
        sender_message_id = JOINED_NOTICE_ID_BASE + len(self.service_posted) + 1
        if temporary:
            kind = GROUP_JOINED
            content = group.created_payload(user) + qtstream.encode_fields([["i64", 0], ["bool", True]])
        else:
            kind = YOU_ARE_ADDED
            content = group.created_payload(user) + qtstream.encode_fields(
                [["i64", 0], ["i64", 0], ["bytes", ""], ["bool", False]])
        body = service_posts.write_notice(kind, user, content, 0, sender_message_id)
        self.post_service(user, {"chatId": 0, "senderMessageId": sender_message_id, "encrypted": False,
                                 "message": body, "serviceData": b"", "silent": False, "mentionList": []},
                          to=[user])

    def group_deleted_for_all(self, group, admin):
        """Tells the other members of a group its administrator deletes for everyone, while the
        group still names them: a service message in the group, credited to the administrator,
        whose content is the group's id and the administrator's hash."""
        sender_message_id = DELETED_NOTICE_ID_BASE + group.id
        content = qtstream.encode_fields([["i64", group.id], ["bytes", admin.hex()]])
        body = service_posts.write_notice(GROUP_DELETED_BY_ADMIN, admin, content, group.id, sender_message_id)
        self.post_service(admin, {"chatId": group.id, "senderMessageId": sender_message_id, "encrypted": False,
                                  "message": body, "serviceData": b"", "silent": False, "mentionList": []})

    def single_chat_deleted_for_all(self, pair, deleter):
        """Tells the partner, and the deleter's own devices, that a single chat was deleted for
        both: a service message in clear, the deleter's, whose content is the login hash of the
        chat's other user as its receiver sees it (the deleter for the partner, the partner for
        the deleter's devices). The device that asked knows already and finds no chat to drop."""
        chat_id = self.hub.state.group_chats.single_chats[pair]
        partner = next((user for user in pair if user != deleter), deleter)
        for receiver, other, base in ((partner, deleter, SINGLE_DELETED_NOTICE_ID_BASE),
                                      (deleter, partner, OWN_SINGLE_DELETED_NOTICE_ID_BASE)):
            sender_message_id = base + chat_id
            content = qtstream.encode_fields([["bytes", other.hex()]])
            body = service_posts.write_notice(SINGLE_CHAT_DELETED, deleter, content, 0, sender_message_id)
            self.post_service(deleter, {"chatId": 0, "senderMessageId": sender_message_id, "encrypted": False,
                                        "message": body, "serviceData": b"", "silent": False, "mentionList": []},
                              to=[receiver])

    def device_joined(self, user_hash, device):
        """Tells the account's devices that another one joined it: a service message in clear, the
        user's own, whose content is the new device's name, its address, no details and its hash;
        the new device, which knows its own hash, passes it by."""
        sender_message_id = NEW_DEVICE_NOTICE_ID_BASE + device.number
        device_hash = device.hash - (1 << 64) if device.hash >= 1 << 63 else device.hash
        content = qtstream.encode_fields([["bytes", device.name.hex()], ["bytes", device.ip.hex()], ["bytes", ""],
                                          ["i64", device_hash]])
        body = service_posts.write_notice(NEW_DEVICE_AUTHORIZED, user_hash, content, 0, sender_message_id)
        self.post_service(user_hash, {"chatId": 0, "senderMessageId": sender_message_id, "encrypted": False,
                                      "message": body, "serviceData": b"", "silent": False, "mentionList": []},
                          to=[user_hash])

    def profile_published(self, user_hash, device_hash, vcard, receivers):
        """Tells the users a publish named of the publisher's new vCard: a service message in clear,
        the publisher's, whose content is the publisher's login hash, the vCard and the device that
        published it; a receiver who is away finds it at his next login."""
        user = self.hub.state.users.user(user_hash)
        user.profile_notices += 1
        sender_message_id = PROFILE_NOTICE_ID_BASE + user.profile_notices
        signed_device = device_hash - (1 << 64) if device_hash >= 1 << 63 else device_hash
        content = qtstream.encode_fields([["bytes", user_hash.hex()], ["bytes", vcard.hex()], ["i64", signed_device]])
        body = service_posts.write_notice(PROFILE_UPDATED, user_hash, content, 0, sender_message_id)
        self.post_service(user_hash, {"chatId": 0, "senderMessageId": sender_message_id, "encrypted": False,
                                      "message": body, "serviceData": b"", "silent": False, "mentionList": []},
                          to=list(receivers))

    def read_pointer(self, connection, payload):
        """Answers a moved read pointer and passes it to the chat's other members (0x085C)."""
        try:
            values, _ = qtstream.decode_fields(["u64", "u64", "i64"], payload)
        except (qtstream.CodecError, ValueError) as error:
            peer.emit("fault", conn=connection.id, what="read pointer cut short: %s" % error)
            return
        opaque, chat_id, last_read = (int(value) for value in values)
        key = (chat_id, connection.user_hash)
        self.read_pointers[key] = max(self.read_pointers.get(key, 0), last_read)
        connection.write(frames.encode_frame(READ_POINTER_UPDATE | 0x8000, qtstream.encode_fields(
            [["u64", opaque], ["u64", 0]])))
        pointer = notify.plan({"read_pointer": {"chat_id": chat_id, "user_hash": connection.user_hash.hex(),
                                                "last_read_message_id": last_read}})
        members = [member for member in self.members_of(chat_id) if member != connection.user_hash]
        for member in members:
            self.notify(member, pointer)
        peer.emit("read_pointer", conn=connection.id, chat_id=str(chat_id), last_read=str(last_read),
                  receivers=[member.hex() for member in members])

    def notify(self, user_hash, writes):
        """Writes to the user's connections signed in by certificate and holds the frames for the
        next login of each device of the user's list that has none, or, while the list names no
        device, for the user's next login -> whether they were written."""
        targets = [connection for connection in self.hub.connections.values()
                   if connection.is_open() and connection.signed_in == "certificate"
                   and connection.user_hash == user_hash]
        user = self.hub.state.users.user(user_hash, create=False)
        online = {connection.device_hash or 0 for connection in targets}
        for device_hash in (user.devices if user is not None else ()):
            if device_hash not in online:
                self.hub.held_notifications.append((user_hash, writes, device_hash))
        if not targets:
            if user is None or not user.devices:
                self.hub.held_notifications.append((user_hash, writes, None))
            return False
        for connection in targets:
            for data in writes:
                connection.write(data)
        self.routed += 1
        return True

    # ---- faults -------------------------------------------------------------------------------

    def configure_faults(self, command):
        self.faults = bool(command.get("on", True))
        if "drop" in command:
            self.drop = float(command["drop"])
        if "get_drop" in command:
            self.get_drop = float(command["get_drop"])
        if "seed" in command:
            self.random.seed(command["seed"])
            self.get_random.seed("get %s" % command["seed"])
        if "interval_ms" in command:
            self.interval_ms = int(command["interval_ms"])
        if self.faults and self.interval_ms > 0 and self.dropper is None:
            self.dropper = self.hub.loop.call_later(self._next_interval(), self._drop_one)
        return {"on": self.faults, "drop": self.drop, "get_drop": self.get_drop, "interval_ms": self.interval_ms,
                "drops": dict(self.drops)}

    def request_fault(self, method, path):
        """The message service's question for each request no rule takes -> a drop, or None."""
        if not (self.faults and method == "GET" and self.get_drop > 0
                and self.get_random.random() < self.get_drop):
            return None
        self.drops["get"] += 1
        peer.emit("fault", what="GET dropped", path=path)
        return {"drop": "close"}

    def _next_interval(self):
        # Anywhere from half to one and a half times the interval, so drops fall at every point of
        # a client's work.
        return self.interval_ms * (0.5 + self.random.random()) / 1000.0

    def _drop_one(self):
        self.dropper = None
        if not self.faults or self.interval_ms <= 0:
            return
        signed_in = [connection for connection in self.hub.connections.values()
                     if connection.signed_in is not None and connection.is_open()]
        if signed_in:
            connection = self.random.choice(signed_in)
            self.drops["frontend"] += 1
            peer.emit("fault", conn=connection.id, what="frontend drop")
            connection.close(abort=False)
        self.dropper = self.hub.loop.call_later(self._next_interval(), self._drop_one)

    def draw(self):
        return self.faults and self.random.random() < self.drop

    def state(self):
        held_messages = sum(1 for _, writes, _ in self.hub.held_notifications
                            if any(frame.code == notify.MESSAGE
                                   for data in writes for frame in frames.FrameReader().feed(data)))
        return {"messages": len(self.service.messages.messages), "routed": self.routed,
                "held": len(self.hub.held_notifications), "held_messages": held_messages,
                "repeats": self.repeats, "drops": dict(self.drops)}

    # ---- the state directory ------------------------------------------------------------------

    def changed(self):
        if self.state_dir is None or self.save_pending:
            return
        self.save_pending = True
        self.hub.loop.call_later(max(SAVE_DELAY_S, SAVE_SHARE * self.last_save_s), self.save)

    def save(self):
        self.save_pending = False
        if self.state_dir is None:
            return
        started = self.clock()
        try:
            self._write_state()
        finally:
            self.last_save_s = self.clock() - started

    def _write_state(self):
        state = self.hub.state
        files = self.service.extensions[0]
        kept = {
            "version": STATE_VERSION,
            "users": state.users,
            "passwords": self.hub.accounts.passwords,
            "certificates": {cert_id: certificate.public_bytes(serialization.Encoding.PEM)
                             for cert_id, certificate in self.hub.accounts.certificates.items()},
            "groups": state.group_chats.groups, "single_chats": state.group_chats.single_chats,
            "next_group_id": state.group_chats.next_id,
            "messages": self.service.messages.messages, "next_message_id": self.service.messages.next_id,
            "headers": self.service.messages.headers,
            "files": files.files, "next_file": files.next_file,
            "tokens": self.tokens, "posted": self.posted,
            "service_posted": self.service_posted, "read_pointers": self.read_pointers,
            "held": self.hub.held_notifications, "withheld": self.withheld,
            "service_posted": self.service_posted, "plain_posted": self.plain_posted,
            "read_pointers": self.read_pointers,
            "held": self.hub.held_notifications,
            # A call id names a call in every client's history: a restart never hands one out again.
            "next_call_id": state.calls.next_call_id, "next_group_call_id": state.calls.next_group_call_id,
        }
        os.makedirs(self.state_dir, mode=0o700, exist_ok=True)
        path = os.path.join(self.state_dir, STATE_FILE)
        with open(path + ".partial", "wb") as output:
            pickle.dump(kept, output)
            output.flush()
            os.fsync(output.fileno())
        os.replace(path + ".partial", path)
        # The rename itself lasts only once the directory is on disk.
        directory = os.open(self.state_dir, os.O_RDONLY)
        try:
            os.fsync(directory)
        finally:
            os.close(directory)

    def load(self):
        """Reads the state directory's state; raises StateRefused, naming the file, for one that
        cannot be read. A write cut short leaves only its temporary file, which is not read."""
        if self.state_dir is None:
            return
        path = os.path.join(self.state_dir, STATE_FILE)
        if not os.path.exists(path):
            return
        advice = "move it away to start an empty service"
        try:
            with open(path, "rb") as source:
                kept = pickle.load(source)
        except (OSError, EOFError, pickle.UnpicklingError, AttributeError, ImportError, IndexError, KeyError,
                TypeError, ValueError) as error:
            raise StateRefused("the state in %s cannot be read (%s: %s); %s" % (path, type(error).__name__, error,
                                                                               advice)) from error
        version = kept.get("version", 1) if isinstance(kept, dict) else None
        if not isinstance(version, int) or version > STATE_VERSION:
            raise StateRefused("the state in %s is of version %r, and this service reads up to %d; %s"
                               % (path, version, STATE_VERSION, advice))
        try:
            self._apply(kept)
        except (KeyError, TypeError, AttributeError, ValueError) as error:
            raise StateRefused("the state in %s lacks what a run keeps (%s: %s); %s"
                               % (path, type(error).__name__, error, advice)) from error

    def _apply(self, kept):
        state = self.hub.state
        state.users = kept["users"]
        self.hub.accounts.passwords.update(kept["passwords"])
        for cert_id, pem in kept["certificates"].items():
            self.hub.accounts.certificates[cert_id] = x509.load_pem_x509_certificate(pem)
        state.group_chats.groups = kept["groups"]
        state.group_chats.single_chats = kept["single_chats"]
        state.group_chats.next_id = kept["next_group_id"]
        messages = self.service.messages
        messages.messages, messages.next_id, messages.headers = kept["messages"], kept["next_message_id"], kept["headers"]
        files = self.service.extensions[0]
        files.files, files.next_file = kept["files"], kept["next_file"]
        self.tokens = kept["tokens"]
        self.token_users = {token: user for user, token in self.tokens.items()}
        self.posted = kept["posted"]
        self.senders = {}
        for key, first in self.posted.items():
            self.senders.setdefault(first["messageId"], key[0])
        self.service_posted = kept.get("service_posted", {})
        self.plain_posted = kept.get("plain_posted", {})
        for post in self.plain_posted.values():
            self.senders.setdefault(post["id"], post["sender_id"])
        self.read_pointers = kept.get("read_pointers", {})
        self.withheld = kept.get("withheld", {})
        state.calls.next_call_id = kept.get("next_call_id", state.calls.next_call_id)
        state.calls.next_group_call_id = kept.get("next_group_call_id", state.calls.next_group_call_id)
        # A state kept before notifications were held per device held them for the user's next login.
        self.hub.held_notifications = [held if len(held) == 3 else (held[0], held[1], None) for held in kept["held"]]


class RouterScript:
    """The commands of service.py itself."""

    def __init__(self, router):
        self.router = router

    def op_faults(self, command):
        return self.router.configure_faults(command)

    def op_routing_state(self, command):
        return self.router.state()

    def op_save(self, command):
        self.router.save()
