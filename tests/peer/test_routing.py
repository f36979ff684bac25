"""The joints of service.py: who a post is routed to (encrypted or a service message in clear), a repeated post, what waits for a member with
no connection, what a login learns it missed, the state directory read back by a new service, and
(over loopback sockets) GETs dropped by the faults."""

import asyncio
import base64
import datetime
import os
import tempfile
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

import account_devices
import cityhash
import frames
import login
import modified_chats
import msgpages
import msgfiles
import msgposts
import msgrecords
import msgservice
import notify
import qtstream
import groups as groups_module
import routing
import service_posts

ALICE, BOB, CAROL = (login.login_hash_of(name) for name in ("alice", "bob", "carol"))
MESSAGE_TYPES = ["i64", "i64", "datetime", "bytes", "bytes", "i64", "bool", "bytes", "bytes"]



def device_certificate(device):
    """A self-signed login certificate naming the device as its subject's serial number (PEM)."""
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.SERIAL_NUMBER, device)])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
                   .public_key(key.public_key()).serial_number(x509.random_serial_number())
                   .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=1))
                   .sign(key, hashes.SHA256()))
    return certificate.public_bytes(serialization.Encoding.PEM)


class FakeConnection:
    def __init__(self, user_hash, signed_in="certificate", device_hash=None):
        self.id = id(self)
        self.user_hash = user_hash
        self.signed_in = signed_in
        self.device_hash = device_hash
        self.frames = []

    def is_open(self):
        return True

    def write(self, data):
        self.frames.extend(frames.FrameReader().feed(data))
        return True


class RouterWorld:
    assertions = unittest.TestCase()

    def __init__(self, state_dir=None):
        self.loop = asyncio.new_event_loop()
        self.hub = routing.RoutedHub(self.loop, {}, {"certificate": "test"})
        self.hub.roots = {"test": None}
        self.service = routing.RoutedService(self.loop, {}, {}, self.hub)
        self.hub.service = self.service
        self.hub.new_state()
        self.router = routing.Router(self.hub, self.service, state_dir)
        self.router.start()
        self.router.endpoint = "https://127.0.0.1:1"
        singles = self.hub.state.group_chats.single_chats
        if frozenset({ALICE, BOB}) not in singles:
            singles[frozenset({ALICE, BOB})] = self.hub.state.group_chats.new_id()
        self.chat_id = singles[frozenset({ALICE, BOB})]

    def connect(self, user_hash, signed_in="certificate", device_hash=None):
        connection = FakeConnection(user_hash, signed_in, device_hash)
        self.hub.connections[len(self.hub.connections) + 1] = connection
        return connection

    def post(self, sender, sender_message_id, data=b"\x01cipher", files=None, chat_id=None, edit_id=None,
             certificate_hash=None):
        """One encrypted post -> the answer's values, or the rule when it is not answered 200. Unless
        certificate_hash is given, the post names the set its receivers' certificates make now, as a
        client that asked for them does."""
        chat_id = self.chat_id if chat_id is None else chat_id
        if certificate_hash is None:
            certificate_hash = self.current_certificates_hash(sender, chat_id)
        token = self.router.token_of(sender).decode("latin-1")
        self.service.request_headers = [["X-Smapi-Token", token]]
        values = {"chatId": chat_id,
                  "senderMessageId": sender_message_id, "encryptedData": data,
                  "certificateListHash": certificate_hash, "encryptHeader": {"hash": b"h" * 32, "data": b"header"}}
        if files is not None:
            values["fileList"] = files
        if edit_id is not None:
            values["editMessageId"] = edit_id
        rule = self.service._stateful_answer("POST", msgservice.ENCRYPTED_MESSAGE_PATH,
                                             msgrecords.POST_ENCRYPTED_CHAT_MESSAGE, values)
        if "body_bytes" not in rule:
            return rule
        return msgrecords.decode_record(msgrecords.POST_ENCRYPTED_CHAT_MESSAGE_RESPONSE, rule["body_bytes"])[0]

    def current_certificates_hash(self, sender, chat_id):
        group = self.hub.state.group_chats.groups.get(chat_id)
        users = list(group.members) if group is not None else [
            member for member in self.router.members_of(chat_id) if member != sender]
        return cityhash.certificates_hash([certificate for user in users
                                           for certificate in self.hub.state.users.certificates_of(user)])

    def post_service(self, sender, body, chat_id=0, token=None):
        """One clear service post as the client makes it (chat 0 for a single chat) -> the answer's
        values, or the rule when it is not answered 200."""
        token = self.router.token_of(sender).decode("latin-1") if token is None else token
        self.service.request_headers = [["X-Smapi-Token", token]]
        values = {"chatId": chat_id, "senderMessageId": 0, "encrypted": False, "message": body, "serviceData": body,
                  "silent": False, "mentionList": []}
        rule = self.service._extension_answer("POST", msgposts.SERVICE_MESSAGE_PATH,
                                              msgposts.POST_CHAT_SERVICE_MESSAGE, values, b"")
        if rule.get("status") != 200:
            return rule
        return msgrecords.decode_record(msgposts.POST_CHAT_SERVICE_MESSAGE_RESPONSE, rule["body_bytes"])[0]

    def modified_chats(self, user_hash, since, horizon=0, device_hash=None):
        """The answer the user's login, on a device (device_hash) reading from message id horizon
        on, gets to its modified-chats question -> (result, [item values])."""
        self.hub.accounts.user = user_hash
        self.hub.accounts.device = device_hash
        self.hub.accounts.horizon = horizon
        question = qtstream.encode_fields([["datetime", since], ["i32", 1]])
        code, answer = self.hub.accounts._embedded_answer((login.MODIFIED_CHATS, 9, question))
        self.assertions.assertEqual((code, answer["opaque"]), (login.MODIFIED_CHATS | login.ANSWER_BIT, 9))
        (result, count), rest = qtstream.decode_fields(["u64", "i32"], answer["body"])
        items = []
        for _ in range(int(count)):
            item, rest = qtstream.decode_fields(modified_chats.ITEM_TYPES, bytes.fromhex(rest))
            items.append(item)
        self.assertions.assertEqual(rest, "")
        return int(result), items

    def settle(self):
        """Runs what the loop was handed to do once the current frame is answered."""
        self.loop.call_soon(self.loop.stop)
        self.loop.run_forever()

    def close(self):
        self.loop.close()


def messages_of(connection):
    return [qtstream.decode_fields(MESSAGE_TYPES, frame.payload)[0]
            for frame in connection.frames if frame.code == notify.MESSAGE]


class TestRouting(unittest.TestCase):
    def setUp(self):
        self.world = RouterWorld()

    def tearDown(self):
        self.world.close()

    def test_a_post_reaches_the_other_members_certificate_connections_only(self):
        alice = self.world.connect(ALICE)
        bob = self.world.connect(BOB)
        restricted = self.world.connect(BOB, signed_in="password")
        carol = self.world.connect(CAROL)
        answer = self.world.post(ALICE, 41, b"\x07sealed")
        self.assertEqual(answer["senderMessageId"], 41)
        received = messages_of(bob)
        self.assertEqual(len(received), 1)
        chat_id, message_id, _, data, sender, sender_message_id = received[0][:6]
        # A single chat's message names no chat: the receiver finds it by the sender.
        self.assertEqual((int(chat_id), int(message_id)), (0, answer["messageId"]))
        self.assertEqual((bytes.fromhex(data), bytes.fromhex(sender), int(sender_message_id)),
                         (b"\x07sealed", ALICE, 41))
        self.assertEqual([messages_of(other) for other in (alice, restricted, carol)], [[], [], []])

    def test_a_posts_files_reach_the_receiver_in_the_binary_record_form(self):
        bob = self.world.connect(BOB)
        self.world.post(ALICE, 5, files=[{"fileId": b"f1", "url": b"http://h/files/f1", "size": 300,
                                          "metaData": [{"key": b"k", "mimeType": b"t", "value": b"v"}]}])
        self.world.post(ALICE, 6)
        # Not null, a list of one, the record's version 1, fileId, url, size 300, one meta item.
        expected = ("1c" "7b" "0001"
                    "7b" "00000001" "00000002" + b"f1".hex() + "00000011" + b"http://h/files/f1".hex()
                    + "000000000000012c"
                    + "7b" "0001" "7b" "00000001" "6b" "00000001" "74" "00000001" "76" "7d" "7d"
                    "7d" "7d")
        self.assertEqual([bytes.fromhex(message[8]).hex() for message in messages_of(bob)],
                         [expected, notify.NO_LIST])

    def test_a_repeated_post_keeps_its_first_id_and_is_notified_once(self):
        bob = self.world.connect(BOB)
        first = self.world.post(ALICE, 7)
        again = self.world.post(ALICE, 7)
        self.assertEqual((again["messageId"], again["created"]), (first["messageId"], first["created"]))
        self.assertEqual(len(messages_of(bob)), 1)
        self.assertEqual(len(self.world.service.messages.messages), 1)
        # The same sender message id in another's hands is another message.
        self.assertNotEqual(self.world.post(BOB, 7)["messageId"], first["messageId"])

    def test_a_member_with_no_connection_gets_the_endpoint_then_the_message_at_login(self):
        self.world.post(ALICE, 1)
        self.assertEqual((self.world.router.state()["held"], self.world.router.state()["held_messages"]), (1, 1))
        bob = self.world.connect(BOB)
        self.world.hub.deliver_held(bob)
        self.assertEqual([frame.code for frame in bob.frames], [notify.CONTOUR_INFO, notify.MESSAGE])
        settings = qtstream.decode_fields(["i8", "map<string,string>", "u64"], bob.frames[0].payload)[0][1]
        self.assertIn([routing.ENDPOINT_SETTING, "https://127.0.0.1:1"], settings)
        self.assertEqual(self.world.router.state()["held"], 0)

    def test_a_device_away_gets_what_came_while_another_of_the_account_was_signed_in(self):
        # bob's laptop is signed in, his phone is away, and a tablet joins his account: the notice
        # of the tablet and alice's text reach the laptop at once and wait for the phone's login,
        # whatever the tablet's login took first.
        laptop, phone, tablet = 0x11, 0xF00DFACE12345678, 0x33
        devices = self.world.hub.state.users.user(BOB).devices
        for number, device_hash in enumerate((laptop, phone), 1):
            devices[device_hash] = account_devices.AccountDevice(number, device_hash, b"d", 0, b"127.0.0.1", 1)
        on_laptop = self.world.connect(BOB, device_hash=laptop)
        devices[tablet] = account_devices.AccountDevice(3, tablet, b"tablet", 0, b"127.0.0.1", 1)
        self.world.router.device_joined(BOB, devices[tablet])
        text = self.world.post(ALICE, 1)
        self.assertEqual(len(messages_of(on_laptop)), 2)
        # Held for the phone, the text is left out of its report and is the laptop's.
        reported = lambda device: [item[8] for item in self.world.modified_chats(BOB, None, device_hash=device)[1]]
        self.assertEqual((reported(phone), reported(laptop)), ([], [str(text["messageId"])]))
        on_tablet = self.world.connect(BOB, signed_in="password", device_hash=tablet)
        self.world.hub.deliver_held(on_tablet)
        self.assertEqual(len(messages_of(on_tablet)), 2)
        on_phone = self.world.connect(BOB, device_hash=phone)
        self.world.hub.deliver_held(on_phone)
        self.assertEqual([message[1] for message in messages_of(on_phone)],
                         [message[1] for message in messages_of(on_laptop)])
        self.assertEqual(self.world.hub.held_notifications, [])
        self.assertEqual(reported(phone), [str(text["messageId"])])

    def test_a_moved_read_pointer_is_answered_and_reaches_the_other_member(self):
        bob = self.world.connect(BOB)
        alice = self.world.connect(ALICE)
        payload = qtstream.encode_fields([["u64", 77], ["u64", self.world.chat_id], ["i64", 12]])
        self.world.router.read_pointer(bob, payload)
        self.assertEqual([(frame.code, qtstream.decode_fields(["u64", "u64"], frame.payload)[0]) for frame in bob.frames],
                         [(0x8856, ["77", "0"])])
        pointers = [qtstream.decode_fields(["i64", "bytes", "i64"], frame.payload)[0]
                    for frame in alice.frames if frame.code == notify.READ_POINTER]
        self.assertEqual(pointers, [[str(self.world.chat_id), BOB.hex(), "12"]])

    def test_a_post_without_a_known_token_is_refused_and_kept_nowhere(self):
        self.world.service.request_headers = [["x-smapi-token", "made-up"]]
        rule = self.world.service._stateful_answer("POST", msgservice.ENCRYPTED_MESSAGE_PATH, None,
                                                   {"chatId": self.world.chat_id})
        self.assertEqual(rule["status"], 401)
        self.assertEqual(self.world.service.messages.messages, [])

    def test_faults_drop_posts_before_and_after_they_are_kept(self):
        self.world.router.configure_faults({"drop": 1.0, "seed": 5})
        outcomes = [self.world.post(ALICE, number) for number in range(1, 41)]
        self.assertTrue(all(outcome == {"drop": "close"} for outcome in outcomes))
        kept = len(self.world.service.messages.messages)
        self.assertTrue(0 < kept < 40, kept)
        self.world.router.configure_faults({"on": False})
        # A post whose answer was dropped after it was kept is not kept or notified twice.
        bob = self.world.connect(BOB)
        for number in range(1, 41):
            self.assertIn("messageId", self.world.post(ALICE, number))
        self.assertEqual(len(self.world.service.messages.messages), 40)
        self.assertEqual(len(messages_of(bob)), 40 - kept)


def inline_body(items):
    """{bit: value} -> an inline body of those items, as the client writes it: bytes for bits 0 to
    4, a list of hashes for bit 5, numbers for bits 6 to 8."""
    out = b""
    for bit in sorted(items):
        value = items[bit]
        if bit == service_posts.RECEIVERS_BIT:
            out += len(value).to_bytes(4, "big") + b"".join(len(item).to_bytes(4, "big") + item for item in value)
        elif isinstance(value, bytes):
            out += len(value).to_bytes(4, "big") + value
        else:
            out += value.to_bytes(8, "big", signed=True)
    return sum(1 << bit for bit in items).to_bytes(2, "big") + out


RENAME = b"com.zorbel.service.groupchat.namechanged.v2"


class TestCertificatesMismatch(unittest.TestCase):
    """A post encrypted for another set of certificates than its receivers' current one is answered
    with the current set and kept nowhere, so that its sender encrypts it for them and posts again."""

    def setUp(self):
        self.world = RouterWorld()
        self.certificates = {user: [device_certificate(name)] for user, name in ((ALICE, "a1"), (BOB, "b1"))}
        self.bob_second = device_certificate("b2")
        for user, listed in self.certificates.items():
            self.world.hub.state.users.script({"login_hash": user.hex(), "certificates": [pem.hex() for pem in listed]})
        self.group = self.world.hub.state.group_chats.make(b"g", b"", b"", 0, ALICE, b"", [(BOB, b"")])
        self.own_chat = self.world.hub.state.group_chats.new_id()
        self.world.hub.state.group_chats.single_chats[frozenset({ALICE})] = self.own_chat

    def tearDown(self):
        self.world.close()

    def test_a_stale_list_is_answered_with_the_receivers_current_certificates(self):
        alice, bob = self.certificates[ALICE][0], self.certificates[BOB][0]
        second = self.bob_second
        cases = [
            # chat, the certificates the post was encrypted for, bob's devices -> the answer's list
            ("single chat, bob's set", "single", [bob], [bob], None),
            ("single chat, bob's new device unknown", "single", [bob], [bob, second], [bob, second]),
            ("single chat, bob's old device only after it went", "single", [bob, second], [second], [second]),
            ("group, every member's set", "group", [alice, bob], [bob], None),
            ("group, the sender's own device left out", "group", [bob], [bob], [alice, bob]),
            ("group, bob's new device unknown", "group", [alice, bob], [bob, second], [alice, bob, second]),
            ("own chat, no receiver's list", "own", [], [bob, second], None),
        ]
        for index, (name, chat, encrypted_for, bob_devices, expected) in enumerate(cases):
            with self.subTest(name):
                self.world.hub.state.users.script({"login_hash": BOB.hex(),
                                                   "certificates": [pem.hex() for pem in bob_devices]})
                bob_connection = self.world.connect(BOB)
                chat_id = {"single": self.world.chat_id, "group": self.group.id, "own": self.own_chat}[chat]
                kept = len(self.world.service.messages.messages)
                answer = self.world.post(ALICE, 100 + index, chat_id=chat_id,
                                         certificate_hash=cityhash.certificates_hash(encrypted_for))
                if expected is None:
                    self.assertIsNotNone(answer.get("messageId"))
                    self.assertIsNone(answer.get("certificates"))
                    continue
                self.assertEqual(sorted(answer["certificates"]), sorted(expected))
                self.assertIsNone(answer.get("messageId"))
                self.assertEqual(len(self.world.service.messages.messages), kept)
                self.assertEqual(messages_of(bob_connection), [])
                # The sender's second post, for the set the answer named, is kept and routed once.
                again = self.world.post(ALICE, 100 + index, chat_id=chat_id,
                                        certificate_hash=cityhash.certificates_hash(answer["certificates"]))
                self.assertIsNotNone(again.get("messageId"))
                self.assertEqual(len(messages_of(bob_connection)), 1)
                self.world.hub.connections.clear()

    def test_a_repeat_of_a_kept_post_keeps_its_answer_whatever_changed_since(self):
        first = self.world.post(ALICE, 9, certificate_hash=cityhash.certificates_hash(self.certificates[BOB]))
        self.world.hub.state.users.script({"login_hash": BOB.hex(), "certificates": [self.bob_second.hex()]})
        again = self.world.post(ALICE, 9, certificate_hash=cityhash.certificates_hash(self.certificates[BOB]))
        self.assertEqual((again["messageId"], again["created"]), (first["messageId"], first["created"]))


class TestServicePosts(unittest.TestCase):
    """Service messages in clear go where an encrypted post would, credited to the poster's token."""

    def setUp(self):
        self.world = RouterWorld()
        self.group = self.world.hub.state.group_chats.make(b"g", b"", b"", 0, ALICE, b"", [(BOB, b"")])

    def tearDown(self):
        self.world.close()

    def test_each_chat_kind_reaches_the_other_members_under_the_chat_id_of_encrypted_posts(self):
        cases = [
            # chat id posted, receivers the body names -> who gets it, the notified chat id
            ("single chat as chat 0", 0, [BOB], [BOB], 0),
            ("single chat by its id", self.world.chat_id, [], [BOB], 0),
            ("own devices only", 0, [ALICE], [], None),
            ("group", self.group.id, [], [BOB], self.group.id),
            ("group, receivers ignored", self.group.id, [CAROL], [BOB], self.group.id),
        ]
        for name, chat_id, named, reached, notified_chat in cases:
            with self.subTest(name):
                connections = {user: self.world.connect(user) for user in (ALICE, BOB, CAROL)}
                self.world.post_service(ALICE, inline_body({1: RENAME, 5: named, 8: 7}), chat_id)
                received = {user: messages_of(connection) for user, connection in connections.items()}
                self.assertEqual([user for user in (ALICE, BOB, CAROL) if received[user]], reached)
                for user in reached:
                    self.assertEqual(int(received[user][0][0]), notified_chat)
                self.world.hub.connections.clear()
                self.world.router.service_posted.clear()

    def test_the_notice_is_the_inline_body_in_clear_from_the_poster_whatever_the_body_claims(self):
        bob = self.world.connect(BOB)
        self.world.service.messages.configure({"clock_ms": 1700000000000})
        body = inline_body({1: RENAME, 2: BOB, 4: b"payload", 5: [BOB], 8: 31})
        answer = self.world.post_service(CAROL, body)
        (chat_id, message_id, sent, data, sender, sender_message_id, secret, service_id, files), = messages_of(bob)
        self.assertEqual((int(chat_id), int(message_id), qtstream.datetime_ms(sent)),
                         (0, answer["messageId"], 1700000000000))
        self.assertEqual((bytes.fromhex(data), bytes.fromhex(sender), int(sender_message_id), secret, files),
                         (body, CAROL, 31, False, notify.NO_LIST))
        # The text form of the id the answer carries.
        self.assertEqual(answer["serviceMessageId"], {"t": 0x1000000000000001, "c": 1})
        self.assertEqual(bytes.fromhex(service_id), b"00000001-0000-1000-0000-000000000001")
        # Kept as the poster's, for the chat's service-message pages.
        self.assertEqual([post["sender_id"] for post in msgposts.of(self.world.service).posts], [CAROL])

    def test_a_repeated_post_keeps_its_first_ids_and_is_notified_once(self):
        bob = self.world.connect(BOB)
        body = inline_body({1: RENAME, 5: [BOB], 8: 9})
        first = self.world.post_service(ALICE, body)
        again = self.world.post_service(ALICE, body)
        self.assertEqual((again["messageId"], again["serviceMessageId"]), (first["messageId"], first["serviceMessageId"]))
        self.assertEqual((len(messages_of(bob)), self.world.router.repeats), (1, 1))
        # Another sender's post of the same sender message id is another message.
        self.assertNotEqual(self.world.post_service(CAROL, body)["messageId"], first["messageId"])

    def test_a_service_post_leaves_the_modified_chats_report_whole(self):
        # The report reads the encrypted posts' senders; a service post among them broke every
        # login after it.
        self.world.connect(BOB)
        self.world.post(ALICE, 1)
        self.world.post_service(ALICE, inline_body({1: RENAME, 5: [BOB], 8: 11}))
        items = self.world.router.modified_chats.items(BOB, 0)
        self.assertEqual(len(items), 1)

    def test_bad_posts(self):
        bob = self.world.connect(BOB)
        posts = msgposts.of(self.world.service).posts
        self.assertEqual(self.world.post_service(ALICE, inline_body({5: [BOB]}), token="made-up")["status"], 401)
        self.assertEqual((posts, messages_of(bob)), ([], []))
        # A body that ends inside its receivers is kept and answered, but reaches nobody.
        cut = inline_body({1: RENAME, 5: [BOB]})[:-3]
        self.assertIn("messageId", self.world.post_service(ALICE, cut))
        self.assertEqual((len(posts), messages_of(bob)), (1, []))


GROUP_CREATED = b"com.zorbel.service.groupchat.created.v4"
NOTICE_TYPES = ["u16", "bytes", "bytes", "bytes", "i64", "i64"]


def read_created_block(content):
    """A created notice's content -> (creator, group id, name, small avatar, [(hash, flags,
    description)], properties, parent URL, referrer)."""
    (creator, group_id, name, avatar, count), rest = qtstream.decode_fields(["bytes", "i64", "string", "bytes", "u32"],
                                                                            content)
    members = []
    for _ in range(count):
        (member, flags, description), rest = qtstream.decode_fields(["bytes", "u8", "bytes"], bytes.fromhex(rest))
        members.append((bytes.fromhex(member), flags, bytes.fromhex(description)))
    (properties, parent_url, referrer), rest = qtstream.decode_fields(["i64", "bytes", "bytes"], bytes.fromhex(rest))
    assert not rest, "bytes after the block"
    return (bytes.fromhex(creator), int(group_id), name, bytes.fromhex(avatar), members, int(properties),
            bytes.fromhex(parent_url), bytes.fromhex(referrer))


class TestGroupCreatedNotice(unittest.TestCase):
    """A group a user makes is told to its other members as a service message of the creator."""

    def setUp(self):
        self.world = RouterWorld()
        self.groups = self.world.hub.state.group_chats

    def tearDown(self):
        self.world.close()

    def make_group(self, creator, members, name="Plans & trips".encode("utf-8")):
        connection = FakeConnection(creator)
        body = qtstream.encode_fields([["bytes", name.hex()], ["bytes", ""], ["bytes", "a1a2"],
                                       ["list<pair<bytes,bytes>>", [[member.hex(), "6d"] for member in members]],
                                       ["i64", 5], ["bytes", "63"]])
        outcome = self.groups.handle(connection, groups_module.NEW_GROUP, body, 7)
        return outcome.report

    def test_the_members_get_the_groups_block_from_the_creator_in_the_group(self):
        connections = {user: self.world.connect(user) for user in (ALICE, BOB, CAROL)}
        self.world.service.messages.configure({"clock_ms": 1700000000000})
        report = self.make_group(ALICE, [BOB])
        group_id = int(report["group_id"])
        self.assertEqual(messages_of(connections[CAROL]), [])
        # The creator's devices get the same notice as the members, after the creation's answer.
        self.assertEqual(messages_of(connections[ALICE]), [])
        self.world.settle()
        self.assertEqual(messages_of(connections[ALICE]), messages_of(connections[BOB]))
        (chat_id, message_id, sent, data, sender, sender_message_id, secret, service_id, files), = \
            messages_of(connections[BOB])
        self.assertEqual((int(chat_id), qtstream.datetime_ms(sent), bytes.fromhex(sender), secret, files),
                         (group_id, 1700000000000, ALICE, False, notify.NO_LIST))
        (_, mime_type, body_sender, content, body_chat, body_id), rest = qtstream.decode_fields(NOTICE_TYPES,
                                                                                               bytes.fromhex(data))
        self.assertEqual((bytes.fromhex(mime_type), bytes.fromhex(body_sender), int(body_chat), rest),
                         (GROUP_CREATED, ALICE, group_id, ""))
        self.assertEqual(int(body_id), int(sender_message_id))
        self.assertEqual(read_created_block(bytes.fromhex(content)),
                         (ALICE, group_id, "Plans & trips", b"\xa1\xa2",
                          [(ALICE, groups_module.FLAG_ADMIN | groups_module.FLAG_ACCEPTED, b"c"),
                           (BOB, 0, b"m")], 5, b"", b""))
        # Kept as the creator's, for the group's service-message pages.
        kept = msgposts.of(self.world.service).service_messages(group_id)
        self.assertEqual([(post["senderId"], post["textMessageId"]) for post in kept], [(ALICE, int(message_id))])

    def test_two_groups_of_one_creator_get_notices_of_their_own(self):
        bob = self.world.connect(BOB)
        first, second = (int(self.make_group(ALICE, [BOB])["group_id"]) for _ in range(2))
        notices = messages_of(bob)
        self.assertEqual([int(notice[0]) for notice in notices], [first, second])
        # Credited to one sender, they need keys of their own.
        self.assertEqual(len({notice[5] for notice in notices}), 2)
        self.assertEqual(self.world.router.repeats, 0)

    def test_who_is_told_of_no_group(self):
        cases = [
            # name, forced result of the request, the creator's connection signed in -> notices
            ("refused creation", groups_module.REJECTED, "certificate"),
            ("creator not signed in", None, None),
        ]
        for name, forced, signed_in in cases:
            with self.subTest(name):
                bob = self.world.connect(BOB)
                if forced is not None:
                    self.world.hub.state.results[groups_module.NEW_GROUP] = forced
                connection = FakeConnection(ALICE, signed_in)
                body = qtstream.encode_fields([["bytes", "67"], ["bytes", ""], ["bytes", ""],
                                               ["list<pair<bytes,bytes>>", [[BOB.hex(), ""]]], ["i64", 0],
                                               ["bytes", ""]])
                self.groups.handle(connection, groups_module.NEW_GROUP, body, 7)
                self.assertEqual(messages_of(bob), [])
                self.world.hub.state.results.clear()
                self.world.hub.connections.clear()

    def test_a_member_with_no_connection_gets_it_at_the_next_login(self):
        self.make_group(ALICE, [BOB])
        held = [writes for user, writes, _ in self.world.hub.held_notifications if user == BOB]
        self.assertEqual(len(held), 1)


GROUP_DELETED_BY_ADMIN = b"com.zorbel.service.groupchat.deletedbyadmin"


class TestGroupDeletedForAllNotice(unittest.TestCase):
    """A group its administrator deletes for everyone is told to its other members, in the group,
    as a service message of the administrator: the group's id, then the administrator's hash."""

    def setUp(self):
        self.world = RouterWorld()
        self.groups = self.world.hub.state.group_chats
        self.connections = {user: self.world.connect(user) for user in (ALICE, BOB, CAROL)}
        body = qtstream.encode_fields([["bytes", "67"], ["bytes", ""], ["bytes", ""],
                                       ["list<pair<bytes,bytes>>", [[BOB.hex(), ""], [CAROL.hex(), ""]]],
                                       ["i64", 0], ["bytes", ""]])
        self.group_id = int(self.groups.handle(FakeConnection(ALICE), groups_module.NEW_GROUP, body, 7)
                            .report["group_id"])
        for connection in self.connections.values():
            connection.frames.clear()

    def tearDown(self):
        self.world.close()

    def delete_for_all(self, user):
        request = qtstream.encode_fields([["u64", 9], ["i64", self.group_id]])
        return self.groups.handle(FakeConnection(user), 0x0861, request).report

    def test_each_other_member_gets_the_notice_and_the_group_is_gone(self):
        self.world.service.messages.configure({"clock_ms": 1700000000000})
        self.assertEqual(self.delete_for_all(ALICE)["result"], "0")
        self.assertNotIn(self.group_id, self.groups.groups)
        self.assertEqual(messages_of(self.connections[ALICE]), [])
        for member in (BOB, CAROL):
            (chat_id, _, sent, data, sender, _, secret, _, _), = messages_of(self.connections[member])
            self.assertEqual((int(chat_id), qtstream.datetime_ms(sent), bytes.fromhex(sender), secret),
                             (self.group_id, 1700000000000, ALICE, False))
            (_, mime_type, body_sender, content, body_chat, _), rest = qtstream.decode_fields(
                NOTICE_TYPES, bytes.fromhex(data))
            self.assertEqual((bytes.fromhex(mime_type), bytes.fromhex(body_sender), int(body_chat), rest),
                             (GROUP_DELETED_BY_ADMIN, ALICE, self.group_id, ""))
            (group_id, admin), tail = qtstream.decode_fields(["i64", "bytes"], bytes.fromhex(content))
            self.assertEqual((int(group_id), bytes.fromhex(admin), tail), (self.group_id, ALICE, ""))

    def test_a_refused_deletion_tells_nobody(self):
        cases = [
            # name, who asks, a result forced on the request
            ("not an administrator", BOB, None),
            ("refused by the service", ALICE, groups_module.REJECTED),
        ]
        for name, user, forced in cases:
            with self.subTest(name):
                if forced is not None:
                    self.world.hub.state.results[0x0861] = forced
                self.assertNotEqual(self.delete_for_all(user)["result"], "0")
                self.world.hub.state.results.clear()
                self.assertIn(self.group_id, self.groups.groups)
                self.assertEqual([messages_of(connection) for connection in self.connections.values()], [[], [], []])

    def test_a_member_with_no_connection_gets_it_at_the_next_login(self):
        self.world.hub.connections.clear()
        self.delete_for_all(ALICE)
        held = sorted(user for user, _, _ in self.world.hub.held_notifications)
        self.assertEqual(held, sorted([BOB, CAROL]))


SINGLE_CHAT_DELETED = b"com.zorbel.service.chat.signlechatmessagesdeleted.v1"


class TestSingleChatDeletedForBoth(unittest.TestCase):
    """A single chat either of its users deletes for both goes from the service, and the partner
    and the deleter's own devices are told in clear, by the deleter, naming the chat's other user
    as each receiver sees it."""

    def setUp(self):
        self.world = None
        self.fresh_world()

    def fresh_world(self):
        if self.world is not None:
            self.world.close()
        self.world = RouterWorld()
        self.groups = self.world.hub.state.group_chats
        self.connections = {user: self.world.connect(user) for user in (ALICE, BOB, CAROL)}

    def tearDown(self):
        self.world.close()

    def delete_for_both(self, user, chat_id=None):
        request = qtstream.encode_fields([["u64", 9], ["i64", self.world.chat_id if chat_id is None else chat_id]])
        return self.groups.handle(FakeConnection(user), 0x0861, request).report

    def notices_to(self, user):
        """-> [(sender, the hash the content names)] of the deletion notices the user got."""
        notices = []
        for chat_id, _, _, data, sender, _, secret, _, _ in messages_of(self.connections[user]):
            (_, mime_type, body_sender, content, body_chat, _), rest = qtstream.decode_fields(
                NOTICE_TYPES, bytes.fromhex(data))
            self.assertEqual((int(chat_id), secret, bytes.fromhex(mime_type), bytes.fromhex(body_sender),
                              int(body_chat), rest), (0, False, SINGLE_CHAT_DELETED, bytes.fromhex(sender), 0, ""))
            (named,), tail = qtstream.decode_fields(["bytes"], bytes.fromhex(content))
            self.assertEqual(tail, "")
            notices.append((bytes.fromhex(sender), bytes.fromhex(named)))
        return notices

    def test_either_user_deletes_it_and_both_sides_are_told(self):
        for deleter, partner in ((ALICE, BOB), (BOB, ALICE)):
            with self.subTest(deleter=deleter.hex()):
                self.fresh_world()
                self.assertEqual(self.delete_for_both(deleter)["result"], "0")
                self.assertNotIn(frozenset({ALICE, BOB}), self.groups.single_chats)
                self.assertEqual(self.notices_to(partner), [(deleter, deleter)])
                self.assertEqual(self.notices_to(deleter), [(deleter, partner)])
                self.assertEqual(self.notices_to(CAROL), [])

    def test_a_refused_deletion_tells_nobody_and_keeps_the_chat(self):
        cases = [
            # name, who asks, the chat id asked for
            ("a third user", CAROL, None),
            ("no such chat", ALICE, 999999),
        ]
        for name, user, chat_id in cases:
            with self.subTest(name):
                self.assertNotEqual(self.delete_for_both(user, chat_id)["result"], "0")
                self.assertIn(frozenset({ALICE, BOB}), self.groups.single_chats)
                self.assertEqual([messages_of(connection) for connection in self.connections.values()], [[], [], []])

    def test_a_partner_with_no_connection_gets_it_at_the_next_login(self):
        self.world.hub.connections.clear()
        self.delete_for_both(ALICE)
        self.assertEqual(sorted(user for user, _, _ in self.world.hub.held_notifications), sorted([ALICE, BOB]))


class TestProfileNotices(unittest.TestCase):
    """A publish that changes the user's vCard or avatar is told, in clear and by him, to the users
    the publish names, with his hash, the vCard and the publishing device."""

    def setUp(self):
        self.world = RouterWorld()
        self.alice = self.world.connect(ALICE)
        self.alice.device_hash = 0xFEDCBA9876543210
        self.bob = self.world.connect(BOB)

    def tearDown(self):
        self.world.close()

    def publish(self, vcard, avatar, receivers):
        body = (qtstream.encode_fields([["bytes", vcard.hex()], ["bytes", avatar.hex()], ["i32", len(receivers)]])
                + b"".join(receivers))
        return self.world.hub.state.contacts.handle(self.alice, 0x0B48, body, opaque=5).report

    def notices_to(self, connection):
        """-> [(sender message id, the content's hash, vCard, device)] of the profile notices."""
        notices = []
        for chat_id, _, _, data, sender, _, secret, _, _ in messages_of(connection):
            (_, mime_type, body_sender, content, body_chat, sender_message_id), rest = qtstream.decode_fields(
                NOTICE_TYPES, bytes.fromhex(data))
            self.assertEqual((int(chat_id), secret, bytes.fromhex(mime_type), bytes.fromhex(body_sender),
                              bytes.fromhex(sender), int(body_chat), rest),
                             (0, False, routing.PROFILE_UPDATED, ALICE, ALICE, 0, ""))
            (named, vcard, device), tail = qtstream.decode_fields(["bytes", "bytes", "i64"], bytes.fromhex(content))
            self.assertEqual(tail, "")
            notices.append((int(sender_message_id) - routing.PROFILE_NOTICE_ID_BASE, bytes.fromhex(named),
                            bytes.fromhex(vcard), int(device) & 0xFFFFFFFFFFFFFFFF))
        return notices

    def test_each_change_reaches_the_users_named_and_no_one_else(self):
        self.assertEqual(self.publish(b"card 1", b"", [BOB, ALICE])["result"], "0")
        cases = [
            # what the publish changes, vCard, avatar, whether bob is told again
            ("nothing", b"card 1", b"", False),
            ("the vCard", b"card 2", b"", True),
            ("the avatar", b"card 2", b"png", True),
            ("nothing again", b"card 2", b"png", False),
        ]
        expected = [(1, ALICE, b"card 1", 0xFEDCBA9876543210)]
        for name, vcard, avatar, told in cases:
            with self.subTest(name):
                self.assertEqual(self.publish(vcard, avatar, [BOB, ALICE])["result"], "0")
                if told:
                    expected.append((len(expected) + 1, ALICE, vcard, 0xFEDCBA9876543210))
                self.assertEqual(self.notices_to(self.bob), expected)
        # The publisher is among the names, and is not told of his own profile.
        self.assertEqual(self.notices_to(self.alice), [])

    def test_a_user_away_gets_it_at_his_next_login(self):
        self.publish(b"card", b"", [CAROL, ALICE])
        self.assertEqual([user for user, _, _ in self.world.hub.held_notifications], [CAROL])
        carol = self.world.connect(CAROL)
        self.world.hub.deliver_held(carol)
        self.assertEqual([notice[2] for notice in self.notices_to(carol)], [b"card"])
        self.assertEqual(self.notices_to(self.bob), [])


class TestBlockedSenders(unittest.TestCase):
    """A single chat's message from a sender the receiver blocks is never his: not notified, not in
    his pages nor his catch-up report, then or after he unblocks the sender. The sender is answered
    as for any post, and a group's messages still reach the blocker."""

    def setUp(self):
        self.world = RouterWorld()
        self.bob = self.world.connect(BOB)
        self.users = self.world.hub.state.users

    def tearDown(self):
        self.world.close()

    def page_as(self, user):
        self.world.service.request_headers = [["X-Smapi-Token", self.world.router.token_of(user).decode("latin-1")]]
        rule = msgpages.Extension(self.world.service).answer(
            "GET", msgpages.PAGE_PATH + "%d/0/10/0/0" % self.world.chat_id, None, None, b"")
        answer = msgrecords.decode_record(msgpages.GET_CHAT_MESSAGES_BY_OFFSET_RESPONSE, rule["body_bytes"])[0]
        return [bytes(message["message"]) for message in answer["serializedMessages"]]

    def test_what_came_while_blocked_never_reaches_the_blocker(self):
        self.users.user(BOB).blocked = [ALICE]
        blocked = self.world.post(ALICE, 1, b"while blocked")
        self.assertIn("messageId", blocked)
        self.users.user(BOB).blocked = []
        after = self.world.post(ALICE, 2, b"after")
        self.assertEqual([bytes.fromhex(message[3]) for message in messages_of(self.bob)], [b"after"])
        self.assertEqual(self.page_as(BOB), [b"after"])
        self.assertEqual(self.page_as(ALICE), [b"while blocked", b"after"])
        _, items = self.world.modified_chats(BOB, None)
        self.assertEqual([(item[2], item[8]) for item in items], [(1, str(after["messageId"]))])

    def test_a_blocker_away_is_held_nothing_and_a_group_still_reaches_him(self):
        self.users.user(BOB).blocked = [ALICE]
        self.world.hub.connections.clear()
        self.world.post(ALICE, 1)
        self.assertEqual(self.world.hub.held_notifications, [])
        group = self.world.hub.state.group_chats.make(b"g", b"", b"", 0, ALICE, b"", [(BOB, b"")])
        bob = self.world.connect(BOB)
        self.world.post(ALICE, 2, b"to the group", chat_id=group.id)
        self.assertEqual([bytes.fromhex(message[3]) for message in messages_of(bob)], [b"to the group"])


FILE = {"fileId": b"f1", "url": b"http://h/files/f1", "size": 300, "metaData": []}


class TestModifiedChats(unittest.TestCase):
    """What a login learns it missed: the user's chats changed since the time it asks from."""

    def setUp(self):
        self.world = RouterWorld()
        self.messages = self.world.service.messages
        self.messages.configure({"clock_ms": 1700000000000})

    def tearDown(self):
        self.world.close()

    def test_a_single_chat_carries_its_newest_message_read_pointer_and_unread_count(self):
        bob = self.world.connect(BOB)
        self.world.connect(ALICE)
        first = self.world.post(ALICE, 1)
        self.messages.configure({"clock_ms": 1700000005000})
        self.world.post(BOB, 8)
        newest = self.world.post(ALICE, 2, b"\x09newest", files=[FILE])
        self.world.router.read_pointer(bob, qtstream.encode_fields([["u64", 1], ["u64", self.world.chat_id],
                                                                    ["i64", first["messageId"]]]))
        result, items = self.world.modified_chats(BOB, None)
        self.assertEqual(result, 0)
        # The single chat's server id; read up to the first; alice's newest unread.
        self.assertEqual([item[:9] for item in items],
                         [[str(self.world.chat_id), str(first["messageId"]), 1, False, False, "0", "", "", str(newest["messageId"])]])
        data, sent, encrypted, sender, sender_message_id, files = items[0][9:15]
        self.assertEqual((bytes.fromhex(data), qtstream.datetime_ms(sent), encrypted, bytes.fromhex(sender),
                          int(sender_message_id)), (b"\x09newest", 1700000005000, True, ALICE, 2))
        # A count, then each file record as a byte array.
        record = notify.file_record_bytes(FILE)
        self.assertEqual(bytes.fromhex(files), bytes.fromhex("00000001") + len(record).to_bytes(4, "big") + record)
        self.assertEqual(items[0][15:], [0, []])
        # To alice only bob's message is unread: her own two are not.
        self.assertEqual(self.world.modified_chats(ALICE, None)[1][0][2], 1)

    def test_only_the_chats_changed_at_or_after_the_asked_time(self):
        self.world.connect(BOB)
        group = self.world.hub.state.group_chats.make(b"g", b"", b"", 0, ALICE, b"", [(BOB, b"")])
        self.world.post(ALICE, 1)
        self.messages.configure({"clock_ms": 1700000009000})
        self.world.post(ALICE, 2, chat_id=group.id)
        utc = lambda ms: {"utc_ms": ms}
        berlin = {"date": "2023-11-14", "time": "23:13:29.000", "spec": "offset", "offset": 3600}
        single = str(self.world.chat_id)
        cases = [(None, [single, str(group.id)]), (utc(0), [single, str(group.id)]),
                 (utc(1700000000000), [single, str(group.id)]),
                 (utc(1700000000001), [str(group.id)]), (berlin, [str(group.id)]), (utc(1700000009001), [])]
        for since, chats in cases:
            with self.subTest(since=since):
                self.assertEqual([item[0] for item in self.world.modified_chats(BOB, since)[1]], chats)
        # Carol is in neither.
        self.assertEqual(self.world.modified_chats(CAROL, None), (0, []))

    def test_messages_still_held_are_left_to_their_notifications(self):
        bob = self.world.connect(BOB)
        first = self.world.post(ALICE, 1)
        self.assertEqual(len(messages_of(bob)), 1)
        # bob goes: what comes next is held for him.
        self.world.hub.connections.clear()
        self.world.post(ALICE, 2)
        self.world.post(ALICE, 3)
        self.assertEqual(self.world.router.state()["held_messages"], 2)
        # The report counts and names only what was notified already; the held two come after the
        # login, so a client counting each notified message counts each once.
        _, items = self.world.modified_chats(BOB, None)
        self.assertEqual([(item[0], item[2], item[8], item[11]) for item in items],
                         [(str(self.world.chat_id), 1, str(first["messageId"]), True)])
        again = self.world.connect(BOB)
        self.world.hub.deliver_held(again)
        self.assertEqual(len(messages_of(again)), 2)
        # Once delivered, they are the report's again.
        _, items = self.world.modified_chats(BOB, None)
        self.assertEqual([item[2] for item in items], [3])

    def test_a_group_counts_the_notices_its_members_got(self):
        # alice makes the group and writes twice: bob's client counts the making's notice and both
        # texts, and the report at his next login counts as much; alice counts her own nothing.
        self.world.connect(BOB)
        self.world.connect(ALICE)
        group = self.world.hub.state.group_chats.make(b"g", b"", b"", 0, ALICE, b"", [(BOB, b"")])
        self.world.router.group_created(group, ALICE)
        first = self.world.post(ALICE, 1, chat_id=group.id)
        self.world.post(ALICE, 2, chat_id=group.id)
        unread = lambda user: {item[0]: item[2] for item in self.world.modified_chats(user, None)[1]}[str(group.id)]
        self.assertEqual((unread(BOB), unread(ALICE)), (3, 0))
        # The notice lies before alice's texts: a read pointer on her first covers it.
        self.world.router.read_pointer(self.world.connect(BOB), qtstream.encode_fields(
            [["u64", 1], ["u64", group.id], ["i64", first["messageId"]]]))
        self.assertEqual(unread(BOB), 1)

    def test_a_single_chat_counts_the_lines_of_the_calls_its_user_did_not_answer(self):
        # Each row: who posts what through which chat -> bob's and alice's unread in their chat,
        # over one text of alice's that bob has not read.
        def call_line(result, smid, receivers=()):
            # The start (13 bytes here), the duration and the caller's result.
            data = base64.b64encode(bytes(13) + (7).to_bytes(4, "big") + result.to_bytes(4, "big", signed=True))
            content = b'{"data":"' + data + b'","id":"call-%d"}' % smid
            line = {1: service_posts.CALL_LINE, 4: content, 8: smid}
            if receivers:
                line[service_posts.RECEIVERS_BIT] = list(receivers)
            return line
        not_answered, answered, declined = 3, service_posts.CALL_ANSWERED, 4
        cases = [
            ("a line of a call bob missed", ALICE, call_line(not_answered, 1, [BOB]), 0, (2, 0)),
            ("a line of a call bob declined", ALICE, call_line(declined, 2, [BOB]), 0, (2, 0)),
            ("through the chat's own id", ALICE, call_line(not_answered, 3), "chat", (2, 0)),
            ("a line of a call he answered", ALICE, call_line(answered, 4, [BOB]), 0, (1, 0)),
            ("a line of his own call", BOB, call_line(not_answered, 5, [ALICE]), 0, (1, 1)),
            ("another notice of the single chat", ALICE, {1: RENAME, 5: [BOB], 8: 6}, 0, (1, 0)),
            ("a line that does not read", ALICE, {1: service_posts.CALL_LINE, 4: b"{", 5: [BOB], 8: 7}, 0, (1, 0)),
        ]
        for name, sender, items, chat, (bob_unread, alice_unread) in cases:
            with self.subTest(name):
                world = RouterWorld()
                try:
                    world.connect(BOB)
                    world.connect(ALICE)
                    world.post(ALICE, 1)
                    world.post_service(sender, inline_body(items), world.chat_id if chat == "chat" else 0)
                    unread = lambda user: {item[0]: item[2] for item in world.modified_chats(user, None)[1]}
                    self.assertEqual((unread(BOB)[str(world.chat_id)], unread(ALICE)[str(world.chat_id)]),
                                     (bob_unread, alice_unread))
                finally:
                    world.close()

    def test_a_read_call_line_is_not_counted(self):
        bob = self.world.connect(BOB)
        self.world.post(ALICE, 1)
        data = base64.b64encode(bytes(17) + (3).to_bytes(4, "big"))
        line = self.world.post_service(ALICE, inline_body(
            {1: service_posts.CALL_LINE, 4: b'{"data":"' + data + b'","id":"c"}', 5: [BOB], 8: 1}))
        self.assertEqual(self.world.modified_chats(BOB, None)[1][0][2], 2)
        # The line shares the messages' numbering: a read pointer on it covers it and the text.
        self.world.router.read_pointer(bob, qtstream.encode_fields(
            [["u64", 1], ["u64", self.world.chat_id], ["i64", line["messageId"]]]))
        self.assertEqual(self.world.modified_chats(BOB, None)[1][0][2], 0)

    def test_a_page_answers_the_stored_posts_with_their_senders_in_order(self):
        posts = [self.world.post(sender, number) for sender, number in ((ALICE, 1), (BOB, 1), (ALICE, 2))]
        pages = msgpages.Extension(self.world.service)
        cases = [("%d/0/10/0/0" % self.world.chat_id, [(ALICE, 1), (BOB, 1), (ALICE, 2)], 0),
                 ("%d/%d/10/1/0" % (self.world.chat_id, posts[0]["messageId"]), [(BOB, 1), (ALICE, 2)], 0),
                 ("%d/%d/1/1/0" % (self.world.chat_id, posts[0]["messageId"]), [(BOB, 1)], 1)]
        for path, expected, more in cases:
            with self.subTest(path=path):
                rule = pages.answer("GET", msgpages.PAGE_PATH + path, None, None, b"")
                answer = msgrecords.decode_record(msgpages.GET_CHAT_MESSAGES_BY_OFFSET_RESPONSE, rule["body_bytes"])[0]
                self.assertEqual([(message["senderId"], message["senderMessageId"])
                                  for message in answer["serializedMessages"]], expected)
                self.assertEqual(answer["haveMore"], more)

    def test_a_new_device_counts_nothing_before_its_horizon(self):
        self.world.connect(BOB)
        group = self.world.hub.state.group_chats.make(b"g", b"", b"", 0, ALICE, b"", [(BOB, b"")])
        for number in range(1, 5):
            self.world.post(ALICE, number, chat_id=group.id)
        self.world.post(ALICE, 5)
        # bob's new device gets its certificates: it reads what is posted from now on.
        users = self.world.hub.state.users
        users.issue(BOB, b"", b"", 77, self.world.hub.state.next_message_id())
        horizon = users.horizon_of(77)
        self.assertEqual(horizon, self.messages.next_id)
        self.assertEqual(users.horizon_of(78), 0)
        _, items = self.world.modified_chats(BOB, None, horizon)
        # Both chats, each with nothing to count and no newest message to show, from the horizon on.
        self.assertEqual(sorted((item[0], item[2], item[5], item[8], item[9]) for item in items),
                         sorted([(str(group.id), 0, str(horizon), "0", ""),
                                 (str(self.world.chat_id), 0, str(horizon), "0", "")]))
        newer = self.world.post(ALICE, 6, chat_id=group.id)
        _, items = self.world.modified_chats(BOB, None, horizon)
        counted = {item[0]: (item[2], item[8]) for item in items}
        self.assertEqual(counted[str(group.id)], (1, str(newer["messageId"])))
        self.assertEqual(counted[str(self.world.chat_id)], (0, "0"))
        # bob's first device reads the whole chat.
        _, items = self.world.modified_chats(BOB, None)
        self.assertEqual({item[0]: item[2] for item in items}[str(group.id)], 5)

    def test_a_device_that_renews_its_keys_keeps_its_horizon(self):
        users = self.world.hub.state.users
        users.issue(BOB, b"", device_certificate("laptop"), 81, self.world.hub.state.next_message_id())
        first = users.horizon_of(81)
        for number in range(1, 4):
            self.world.post(ALICE, number)
        # The laptop renews: its new certificate reads what its first one did.
        users.issue(BOB, b"", device_certificate("laptop"), 82, self.world.hub.state.next_message_id())
        self.assertEqual(users.horizon_of(82), first)
        # A phone new to the account reads from now on.
        users.issue(BOB, b"", device_certificate("phone"), 83, self.world.hub.state.next_message_id())
        self.assertEqual(users.horizon_of(83), self.messages.next_id)
        self.assertGreater(users.horizon_of(83), first)

    def test_a_single_chat_reads_as_a_chat_of_its_two(self):
        # What a new device asks of a chat the report names and it has not met.
        groups = self.world.hub.state.group_chats
        result, body = groups._0b1b(BOB, [str(self.world.chat_id)], {})
        self.assertEqual(result, 0)
        (chat_id, name, avatar, count), rest = qtstream.decode_fields(["i64", "bytes", "bytes", "i32"], body)
        self.assertEqual((int(chat_id), name, avatar, count), (self.world.chat_id, "", "", 2))
        members = []
        for _ in range(count):
            (member, flags, _), rest = qtstream.decode_fields(["bytes", "u8", "bytes"], bytes.fromhex(rest))
            members.append((bytes.fromhex(member), flags))
        self.assertEqual(sorted(members), sorted([(ALICE, groups_module.FLAG_ACCEPTED), (BOB, groups_module.FLAG_ACCEPTED)]))
        (_, properties), _ = qtstream.decode_fields(["datetime", "i64"], bytes.fromhex(rest))
        self.assertEqual(int(properties), groups_module.SINGLE_PROPERTIES)
        # Carol is not one of the two.
        self.assertEqual(groups._0b1b(CAROL, [str(self.world.chat_id)], {})[0], groups_module.NOT_FOUND)

    def test_a_scripted_answer_is_kept(self):
        self.world.connect(BOB)
        self.world.post(ALICE, 1)
        self.world.hub.accounts.configure({"modified_chats": {"result": 5, "count": 0, "items": ""}})
        self.assertEqual(self.world.modified_chats(BOB, None), (5, []))


class TestRuleReports(unittest.TestCase):
    """A rule tells when it answered each request and when it let one pass once its times ran out."""

    def test_taken_and_passed_requests_are_reported_by_rule_in_the_order_they_came(self):
        now = [10.0]
        rules = msgservice.Rules(clock=lambda: now[0])
        rules.set({"prefix": "/encrypted_header/", "method": "GET", "times": 2, "status": 404})
        rules.set({"path": "/other", "status": 500})
        asked = []
        for at, method, path in [(10.0, "GET", "/encrypted_header/1/aa"), (10.5, "POST", "/encrypted_header/1/aa"),
                                 (11.25, "GET", "/encrypted_header/1/bb"), (13.0, "GET", "/other"),
                                 (14.0, "GET", "/encrypted_header/1/aa")]:
            now[0] = at
            rule = rules.take(method, path)
            asked.append(rule and rule.get("status"))
        self.assertEqual(asked, [404, None, 404, 500, None])
        self.assertEqual(rules.report(), [
            {"path": None, "prefix": "/encrypted_header/", "method": "GET", "times_left": 0,
             "taken_ms": [10000.0, 11250.0], "passed_ms": [14000.0]},
            {"path": "/other", "prefix": None, "method": None, "times_left": None,
             "taken_ms": [13000.0], "passed_ms": []}])
        # A rule set again for the same requests starts its report afresh.
        rules.set({"prefix": "/encrypted_header/", "method": "GET", "times": 1, "status": 404})
        self.assertEqual(rules.report()[-1]["taken_ms"], [])


class TestGetFaults(unittest.TestCase):
    """With "get_drop", GETs of the message service and its file host are answered by a close."""

    def setUp(self):
        self.world = RouterWorld()
        self.files = self.world.service.extensions[0]
        self.files.files["f1"] = {"headers": [], "data": b"file bytes"}

    def tearDown(self):
        self.world.close()

    def get(self, serve, path):
        """One GET over loopback -> the answer's bytes (empty: closed unanswered)."""
        async def run():
            server = await asyncio.start_server(serve, "127.0.0.1", 0)
            reader, writer = await asyncio.open_connection("127.0.0.1", server.sockets[0].getsockname()[1])
            writer.write(("GET %s HTTP/1.1\r\nHost: h\r\n\r\n" % path).encode("latin-1"))
            head = await asyncio.wait_for(reader.read(65536), 5)
            writer.close()
            server.close()
            await server.wait_closed()
            return head
        return self.world.loop.run_until_complete(run())

    def gets(self):
        service = lambda reader, writer: self.world.service._serve(1, reader, writer)
        host = lambda reader, writer: self.files.handle("http", reader, writer)
        return [self.get(service, "/encrypted_header/0/%s" % ("68" * 32)),
                self.get(service, "/chat_messages_by_offset/%d/0/10/0/0" % self.world.chat_id),
                self.get(host, msgfiles.FILES_PREFIX + "f1")]

    def test_every_get_is_dropped_and_counted_and_posts_are_not(self):
        self.world.post(ALICE, 1)
        state = self.world.router.configure_faults({"get_drop": 1.0, "seed": 3})
        self.assertEqual((state["get_drop"], state["drops"]["get"]), (1.0, 0))
        self.assertEqual(self.gets(), [b"", b"", b""])
        self.assertIn("messageId", self.world.post(ALICE, 2))
        self.assertEqual(self.world.router.configure_faults({"on": False})["drops"], {"frontend": 0, "posts": 0, "get": 3})
        self.assertEqual([answer.split(b"\r\n", 1)[0] for answer in self.gets()], [b"HTTP/1.1 200 OK"] * 3)

    def test_the_drops_follow_the_seed_and_leave_the_other_faults_where_they_were(self):
        def pattern(get_drop):
            router = RouterWorld().router
            router.configure_faults({"drop": 0.5, "get_drop": get_drop, "seed": 11})
            gets = [router.request_fault("GET", "/p") is not None for _ in range(40)]
            return gets, [router.draw() for _ in range(40)]
        gets, others = pattern(0.5)
        self.assertEqual(pattern(0.5), (gets, others))
        self.assertTrue(0 < sum(gets) < 40, gets)
        self.assertEqual(pattern(0.0), ([False] * 40, others))


class TestStateDirectory(unittest.TestCase):
    def test_a_new_service_reads_back_users_tokens_chats_messages_and_held_notifications(self):
        with tempfile.TemporaryDirectory() as directory:
            first = RouterWorld(directory)
            first.hub.state.users.user(ALICE).credential = b"alice"
            token = first.router.token_of(ALICE)
            first.hub.accounts.passwords[ALICE] = b"\x00hash"
            answer = first.post(ALICE, 3)
            first.router.save()
            first.close()
            self.assertEqual(os.listdir(directory), [routing.STATE_FILE])

            second = RouterWorld(directory)
            self.assertEqual(second.router.user_of_token(token), ALICE)
            self.assertEqual(second.hub.state.users.users[ALICE].credential, b"alice")
            self.assertEqual(second.hub.accounts.passwords[ALICE], b"\x00hash")
            self.assertEqual(second.router.members_of(first.chat_id), sorted({ALICE, BOB}))
            self.assertEqual(second.post(ALICE, 3)["messageId"], answer["messageId"])
            # A page of the history still names the poster of a message kept before the restart.
            rule = msgpages.Extension(second.service).answer("GET", msgpages.PAGE_PATH + "%d/0/10/0/0" % first.chat_id,
                                                            None, None, b"")
            page = msgrecords.decode_record(msgpages.GET_CHAT_MESSAGES_BY_OFFSET_RESPONSE, rule["body_bytes"])[0]
            self.assertEqual([message["senderId"] for message in page["serializedMessages"]], [ALICE])
            bob = second.connect(BOB)
            second.hub.deliver_held(bob)
            self.assertEqual(len(messages_of(bob)), 1)
            second.close()

    def test_the_next_write_waits_longer_the_longer_the_last_one_took(self):
        # (seconds the last write took, seconds the next one waits for more changes)
        cases = [(0.001, routing.SAVE_DELAY_S), (0.2, 0.2 * routing.SAVE_SHARE)]
        for took, waits in cases:
            with self.subTest(took=took), tempfile.TemporaryDirectory() as directory:
                world = RouterWorld(directory)
                delays = []
                world.hub.loop.call_later = lambda delay, callback: delays.append(delay)
                ticks = iter([100.0, 100.0 + took])
                world.router.clock = lambda: next(ticks)
                world.router.save()
                world.post(ALICE, 1)
                self.assertEqual(len(delays), 1)
                self.assertAlmostEqual(delays[0], waits)
                world.close()


if __name__ == "__main__":
    unittest.main()


def post_plain(world, sender, sender_message_id, chat_id, data=b"\x00\x01inline"):
    """One post of a chat that is not secret, as the client makes it -> the answer's values."""
    world.service.request_headers = [["X-Smapi-Token", world.router.token_of(sender).decode("latin-1")]]
    values = {"chatId": chat_id, "senderMessageId": sender_message_id, "data": data, "mentionList": []}
    rule = world.service._extension_answer("POST", msgposts.PLAIN_MESSAGE_PATH, msgposts.POST_CHAT_MESSAGE, values, b"")
    if "body_bytes" not in rule:
        return rule
    return msgrecords.decode_record(msgposts.POST_CHAT_MESSAGE_RESPONSE, rule["body_bytes"])[0]


class TestPlainPosts(unittest.TestCase):
    """A channel's or an unencrypted group's post ("/chat_message_v2") goes where an encrypted one
    would, its inline body in clear."""

    def setUp(self):
        self.world = RouterWorld()
        self.group = self.world.hub.state.group_chats.make(b"news", b"", b"", 0, ALICE, b"", [(BOB, b""), (CAROL, b"")])

    def tearDown(self):
        self.world.close()

    def test_every_other_member_is_notified_once_in_clear(self):
        connections = {user: self.world.connect(user) for user in (ALICE, BOB, CAROL)}
        self.world.service.messages.configure({"clock_ms": 1700000000000})
        answer = post_plain(self.world, ALICE, 12, self.group.id)
        again = post_plain(self.world, ALICE, 12, self.group.id)
        self.assertEqual((again["messageId"], again["created"]), (answer["messageId"], 1700000000000))
        self.assertEqual(messages_of(connections[ALICE]), [])
        for member in (BOB, CAROL):
            (chat_id, message_id, sent, data, sender, sender_message_id, secret, service_id, files), = \
                messages_of(connections[member])
            self.assertEqual((int(chat_id), int(message_id), qtstream.datetime_ms(sent), bytes.fromhex(data)),
                             (self.group.id, answer["messageId"], 1700000000000, b"\x00\x01inline"))
            self.assertEqual((bytes.fromhex(sender), int(sender_message_id), secret, service_id, files),
                             (ALICE, 12, False, "", notify.NO_LIST))
        # Kept for the group's pages, as its poster's.
        self.assertEqual([(message["messageId"], message["senderId"])
                          for message in msgposts.of(self.world.service).chat_messages(self.group.id)],
                         [(answer["messageId"], ALICE)])

    def test_a_member_with_no_connection_gets_it_at_login_and_a_later_login_finds_the_chat_modified(self):
        answer = post_plain(self.world, ALICE, 3, self.group.id)
        held = [user for user, _, _ in self.world.hub.held_notifications]
        self.assertEqual(sorted(held), sorted([BOB, CAROL]))
        # While held, the message is left to its notification...
        self.assertEqual(self.world.modified_chats(BOB, None)[1], [])
        bob = self.world.connect(BOB)
        self.world.hub.deliver_held(bob)
        self.assertEqual([int(message[1]) for message in messages_of(bob)], [answer["messageId"]])
        # ...then the report names it, in clear, with its sender.
        (item,) = self.world.modified_chats(BOB, None)[1]
        self.assertEqual((int(item[0]), int(item[2]), int(item[8]), bytes.fromhex(item[9]), item[11],
                          bytes.fromhex(item[12]), int(item[13])),
                         (self.group.id, 1, answer["messageId"], b"\x00\x01inline", False, ALICE, 3))


class TestPostsIntoAGroupByOutsiders(unittest.TestCase):
    """Only a group's members write into it: a text or a service message of anyone else is refused,
    kept nowhere and notified to nobody, whichever way it is posted."""

    def setUp(self):
        self.world = RouterWorld()
        self.group = self.world.hub.state.group_chats.make(b"ponds", b"", b"", 0, ALICE, b"", [(BOB, b"")])
        self.carol_left = self.world.hub.state.group_chats.make(b"dunes", b"", b"", 0, ALICE, b"", [(CAROL, b"")])
        self.carol_left.drop(CAROL)

    def tearDown(self):
        self.world.close()

    def posted(self, kind, sender, chat_id, sender_message_id):
        if kind == "encrypted":
            return self.world.post(sender, sender_message_id, chat_id=chat_id)
        if kind == "service":
            return self.world.post_service(sender, inline_body({1: RENAME, 8: sender_message_id}), chat_id)
        return post_plain(self.world, sender, sender_message_id, chat_id)

    def test_a_post_of_one_who_is_not_a_member_is_refused(self):
        connections = {user: self.world.connect(user) for user in (ALICE, BOB, CAROL)}
        cases = [
            # (what, sender, group, refused)
            ("a stranger who looked at the group by its link", CAROL, self.group, True),
            ("a member removed from the group", CAROL, self.carol_left, True),
            ("a member who has not accepted yet", BOB, self.group, False),
            ("the group's creator", ALICE, self.group, False),
        ]
        self.group.members[BOB].accepted = False
        number = 0
        for kind in ("encrypted", "plain", "service"):
            for what, sender, group, refused in cases:
                with self.subTest(kind=kind, what=what):
                    number += 1
                    kept = len(self.world.service.messages.messages) + len(msgposts.of(self.world.service).posts)
                    answer = self.posted(kind, sender, group.id, number)
                    others = [user for user in group.members if user != sender]
                    reached = [user for user in others if messages_of(connections[user])]
                    now_kept = len(self.world.service.messages.messages) + len(msgposts.of(self.world.service).posts)
                    if refused:
                        self.assertEqual(answer, {"status": 404, "content_type": None})
                        self.assertEqual((reached, now_kept), ([], kept))
                    else:
                        self.assertIn("messageId", answer)
                        self.assertEqual((reached, now_kept), (others, kept + 1))
                    for connection in connections.values():
                        connection.frames.clear()


GROUP_NOTICE_TYPES = ["u16", "bytes", "bytes", "bytes", "i64", "i64"]


def notices_of(connection):
    """The group notices a connection got -> [(type, sender, content bytes)]."""
    notices = []
    for message in messages_of(connection):
        (_, mime_type, _, content, _, _), _ = qtstream.decode_fields(GROUP_NOTICE_TYPES, bytes.fromhex(message[3]))
        notices.append((bytes.fromhex(mime_type), bytes.fromhex(message[4]), bytes.fromhex(content)))
    return notices


DAVE = login.login_hash_of("dave")


class TestGroupChangeNotices(unittest.TestCase):
    """Each change to a group reaches its members as the service message that tells it, from the
    member who made it."""

    def setUp(self):
        self.world = RouterWorld()
        self.groups = self.world.hub.state.group_chats
        self.group = self.groups.make(b"g", b"", b"", 0, ALICE, b"", [(BOB, b"b"), (CAROL, b"")])
        self.connections = {user: self.world.connect(user) for user in (ALICE, BOB, CAROL, DAVE)}

    def tearDown(self):
        self.world.close()

    def request(self, user, code, fields):
        connection = FakeConnection(user)
        connection.device_hash = 0xFFFFFFFFFFFFFFFE
        if code in groups_module.CHUNKED:
            # A chunked request's body comes joined, without its opaque.
            return self.groups.handle(connection, code, qtstream.encode_fields([["i64", self.group.id]] + fields),
                                      opaque=1)
        return self.groups.handle(connection, code, qtstream.encode_fields([["u64", 1], ["i64", self.group.id]] + fields))

    def told(self):
        self.world.settle()
        return {user: notices_of(connection) for user, connection in self.connections.items()
                if notices_of(connection)}

    def test_added_members_are_invited_until_they_accept_and_the_others_are_told_once(self):
        self.assertEqual([member.accepted for member in self.group.members.values()], [True, False, False])
        before = self.group.hashes()["members"]
        for _ in range(2):
            self.assertEqual(self.request(BOB, groups_module.ACCEPT_INVITE, []).report["result"], "0")
        self.assertTrue(self.group.members[BOB].accepted)
        self.assertNotEqual(self.group.hashes()["members"], before)
        accepted = [(b"com.zorbel.service.groupchat.accepted", BOB, b"")]
        self.assertEqual(self.told(), {ALICE: accepted, CAROL: accepted})

    def test_members_of_a_group_anybody_may_join_are_not_held_as_invited(self):
        # Their clients send no acceptance for such a chat.
        free = self.groups.make(b"open", b"", b"", groups_module.FREE_TO_JOIN, ALICE, b"", [(BOB, b"")])
        self.assertTrue(free.members[BOB].accepted)

    def test_each_change_reaches_the_members_as_its_notice(self):
        def fields(*pairs):
            return qtstream.encode_fields([list(pair) for pair in pairs])
        prefix = b"com.zorbel.service.groupchat."
        everyone = (ALICE, BOB, CAROL)
        cases = [
            # name, who asks, request code, its fields -> {receiver: [(type, sender, content)]}
            ("rename", ALICE, 0x0B10, [["bytes", "Tr\u00e8s".encode("utf-8").hex()]],
             {user: [(prefix + b"namechanged.v2", ALICE, fields(("bytes", ALICE.hex()), ("i64", self.group.id),
                                                                ("bytes", "Tr\u00e8s".encode("utf-8").hex())))]
              for user in (BOB, CAROL)}),
            ("remove", ALICE, 0x0B03, [["bytes", CAROL.hex()]],
             {BOB: [(prefix + b"userexcluded.v2", ALICE, fields(("bytes", ALICE.hex()), ("i64", self.group.id),
                                                                ("bytes", CAROL.hex())))],
              CAROL: [(prefix + b"youareexcluded.v2", ALICE, fields(("bytes", ALICE.hex()), ("i64", self.group.id)))]}),
            ("leave", BOB, 0x0B07, [],
             {user: [(prefix + b"userexit.v2", BOB, fields(("bytes", BOB.hex()), ("i64", self.group.id),
                                                           ("i64", -2)))] for user in everyone}),
            ("admin", ALICE, 0x0B18, [["bytes", BOB.hex()], ["bool", True]],
             {user: [(prefix + b"admin.assigned", ALICE,
                      fields(("bytes", BOB.hex()), ("i64", self.group.id),
                             ("list<pair<bytes,u8>>", [[CAROL.hex(), 3]])))] for user in (BOB, CAROL)}),
            ("avatar", ALICE, groups_module.SET_AVATARS, [["bytes", b"big".hex()], ["bytes", b"small".hex()]],
             {user: [(prefix + b"avatarchanged.v2", ALICE, fields(("bytes", ALICE.hex()), ("i64", self.group.id),
                                                                  ("bytes", b"small".hex())))]
              for user in (BOB, CAROL)}),
            ("close", ALICE, 0x0B04, [],
             {user: [(prefix + b"closed.v2", ALICE, fields(("bytes", ALICE.hex()), ("i64", self.group.id)))]
              for user in (BOB, CAROL)}),
            ("not an administrator's rename", BOB, 0x0B10, [["bytes", "6e"]], {}),
            ("not an administrator's avatar", BOB, groups_module.SET_AVATARS, [["bytes", "62"], ["bytes", "73"]], {}),
            ("not an administrator's closing", BOB, 0x0B04, [], {}),
            ("the same rights again", ALICE, 0x0B18, [["bytes", ALICE.hex()], ["bool", True]], {}),
        ]
        for name, user, code, request, expected in cases:
            with self.subTest(name):
                # A group of its own for each case, under the same id.
                self.tearDown()
                self.setUp()
                self.request(user, code, request)
                self.assertEqual(self.told(), expected)

    def test_a_group_closed_twice_is_told_once(self):
        for _ in range(2):
            self.assertEqual(self.request(ALICE, 0x0B04, []).report["result"], "0")
        told = self.told()
        self.assertEqual({user: [notice[0] for notice in notices] for user, notices in told.items()},
                         {user: [b"com.zorbel.service.groupchat.closed.v2"] for user in (BOB, CAROL)})

    def test_a_member_who_joins_by_the_link_is_told_to_the_others_as_added_by_itself(self):
        self.group.key = 77
        joined = (b"com.zorbel.service.groupchat.useradded.v2", DAVE,
                  qtstream.encode_fields([["bytes", DAVE.hex()], ["i64", self.group.id], ["bytes", DAVE.hex()],
                                          ["bytes", ""]]))
        cases = [
            # name, key, temporary -> who is told of DAVE as a member
            ("a wrong key", 78, False, ()),
            ("a look", 77, True, ()),
            ("a join", 77, False, (ALICE, BOB, CAROL)),
            ("a second join", 77, False, ()),
        ]
        for name, key, temporary, receivers in cases:
            with self.subTest(name):
                for connection in self.connections.values():
                    connection.frames.clear()
                self.request(DAVE, 0x0B2A, [["i64", key], ["bytes", ""], ["bool", temporary]])
                told = self.told()
                self.assertEqual({user: told[user] for user in told if user != DAVE},
                                 {user: [joined] for user in receivers})
                # The joiner hears of the group itself, never of its own join as an addition.
                self.assertNotIn(joined, told.get(DAVE, []))
        self.assertTrue(self.group.members[DAVE].accepted)

    def test_an_added_member_learns_the_group_and_the_others_who_came(self):
        self.request(BOB, groups_module.ACCEPT_INVITE, [])
        for connection in self.connections.values():
            connection.frames.clear()
        first_id = self.world.service.messages.next_id
        self.request(ALICE, 0x0B1C, [["bytes", DAVE.hex()], ["bytes", b"d".hex()]])
        added = (b"com.zorbel.service.groupchat.useradded.v2", ALICE,
                 qtstream.encode_fields([["bytes", ALICE.hex()], ["i64", self.group.id], ["bytes", DAVE.hex()],
                                         ["bytes", b"d".hex()]]))
        told = self.told()
        self.assertEqual({user: told[user] for user in (BOB, CAROL)}, {user: [added] for user in (BOB, CAROL)})
        self.assertNotIn(ALICE, told)
        ((mime_type, sender, content),) = told[DAVE]
        self.assertEqual((mime_type, sender), (b"com.zorbel.service.groupchat.youareadded.v3", ALICE))
        block = self.group.created_payload(DAVE)
        self.assertEqual(content[:len(block)], block)
        self.assertEqual(qtstream.decode_fields(["i64", "i64", "bytes", "bool"], content[len(block):]),
                         (["0", str(first_id), "", False], ""))
        self.assertEqual(read_created_block(block)[4][-1], (DAVE, 0, b"d"))
        # Told once: adding a member again only changes the description.
        for connection in self.connections.values():
            connection.frames.clear()
        self.request(ALICE, 0x0B1C, [["bytes", DAVE.hex()], ["bytes", ""]])
        self.assertEqual(self.told(), {})
