"""The joints of service.py without sockets: who a post is routed to, a repeated post, what waits for
a member with no connection, and the state directory read back by a new service."""

import asyncio
import os
import tempfile
import unittest

import frames
import login
import msgrecords
import msgservice
import notify
import qtstream
import routing

ALICE, BOB, CAROL = (login.login_hash_of(name) for name in ("alice", "bob", "carol"))
MESSAGE_TYPES = ["i64", "i64", "datetime", "bytes", "bytes", "i64", "bool", "bytes", "bytes"]


class FakeConnection:
    def __init__(self, user_hash, signed_in="certificate"):
        self.id = id(self)
        self.user_hash = user_hash
        self.signed_in = signed_in
        self.frames = []

    def is_open(self):
        return True

    def write(self, data):
        self.frames.extend(frames.FrameReader().feed(data))
        return True


class RouterWorld:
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

    def connect(self, user_hash, signed_in="certificate"):
        connection = FakeConnection(user_hash, signed_in)
        self.hub.connections[len(self.hub.connections) + 1] = connection
        return connection

    def post(self, sender, sender_message_id, data=b"\x01cipher", files=None):
        token = self.router.token_of(sender).decode("latin-1")
        self.service.request_headers = [["X-Smapi-Token", token]]
        values = {"chatId": self.chat_id, "senderMessageId": sender_message_id, "encryptedData": data,
                  "certificateListHash": 0, "encryptHeader": {"hash": b"h" * 32, "data": b"header"}}
        if files is not None:
            values["fileList"] = files
        rule = self.service._stateful_answer("POST", msgservice.ENCRYPTED_MESSAGE_PATH,
                                             msgrecords.POST_ENCRYPTED_CHAT_MESSAGE, values)
        if "body_bytes" not in rule:
            return rule
        return msgrecords.decode_record(msgrecords.POST_ENCRYPTED_CHAT_MESSAGE_RESPONSE, rule["body_bytes"])[0]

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
            bob = second.connect(BOB)
            second.hub.deliver_held(bob)
            self.assertEqual(len(messages_of(bob)), 1)
            second.close()


if __name__ == "__main__":
    unittest.main()
