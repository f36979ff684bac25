"""An edit posted to service.py: kept in place of the message's content and announced to the other
members in clear, as message_edits.py lays it out; edits of what is not the sender's refused."""

import struct
import unittest

import qtstream
from test_routing import ALICE, BOB, RouterWorld, messages_of


def length_prefixed(data):
    return struct.pack(">I", len(data)) + data


class TestMessageEdits(unittest.TestCase):
    def setUp(self):
        self.world = RouterWorld()
        self.world.service.messages.clock_ms = 1000

    def tearDown(self):
        self.world.close()

    def test_an_edit_replaces_the_content_and_reaches_the_other_member_in_clear(self):
        bob = self.world.connect(BOB)
        first = self.world.post(ALICE, 7, b"\x01old")
        self.world.service.messages.clock_ms = 2500
        edit = self.world.post(ALICE, 7, b"\x01new", edit_id=first["messageId"])
        # The answer names the edited message, as the first post's did.
        self.assertEqual((edit["result"]["code"], edit["messageId"], edit["created"]),
                         (0, first["messageId"], first["created"]))
        kept = self.world.service.messages.messages
        self.assertEqual([(message_id, values["encryptedData"]) for message_id, _, values in kept],
                         [(first["messageId"], b"\x01new")])

        notices = messages_of(bob)
        self.assertEqual(len(notices), 2)
        chat, notice_id, sent, data, sender, sender_message_id, secret, service_id, files = notices[1]
        self.assertEqual((int(chat), int(sender_message_id), secret, bytes.fromhex(sender)), (0, 0, False, ALICE))
        self.assertNotEqual(int(notice_id), first["messageId"])
        self.assertEqual(qtstream.datetime_ms(sent), 2500)
        # The edited message as a SerializedChatMessageData_v2: version 2, id, sender message id,
        # sender, created, data, encrypted, no file list, changed.
        record = (b"{" + struct.pack(">Iqq", 2, first["messageId"], 7) + length_prefixed(ALICE)
                  + struct.pack(">q", 1000) + length_prefixed(b"\x01new") + b"\x01" + b"\x1e"
                  + struct.pack(">q", 2500) + b"}")
        body = (struct.pack(">H", 0x0116) + length_prefixed(b"com.zorbel.service.editmessage.v2")
                + length_prefixed(ALICE) + length_prefixed(record) + struct.pack(">q", 0))
        self.assertEqual(bytes.fromhex(data), body)
        # The header of the new content is there for the receiver, under the single chat's 0.
        self.assertEqual(self.world.service.extensions[0].headers[(0, b"h" * 32)], b"header")

    def test_an_edit_keeps_its_files_in_the_record(self):
        files = [{"fileId": b"f", "url": b"u", "size": 3, "metaData": []}]
        first = self.world.post(ALICE, 8, files=files)
        bob = self.world.connect(BOB)
        self.world.post(ALICE, 8, b"\x01new", files=files, edit_id=first["messageId"])
        data = bytes.fromhex(messages_of(bob)[0][3])
        # The record's optional file list is present: 0x1C, then the list group of one record.
        self.assertIn(b"\x01" + b"\x1c{" + struct.pack(">H", 1), data)

    def test_refused_edits_change_nothing(self):
        first = self.world.post(ALICE, 7, b"\x01old")
        bob = self.world.connect(BOB)
        alice = self.world.connect(ALICE)
        cases = [("another's message", BOB, first["messageId"], None),
                 ("an unknown message", ALICE, first["messageId"] + 100, None),
                 ("the message under another chat", ALICE, first["messageId"], self.world.chat_id + 1)]
        for name, sender, edit_id, chat_id in cases:
            with self.subTest(name):
                answer = self.world.post(sender, 7, b"\x01forged", chat_id=chat_id, edit_id=edit_id)
                # An HTTP refusal the client counts as a failed attempt: a 200 would be its success
                # whatever the body said.
                self.assertEqual(answer, {"status": 404, "content_type": None})
                self.assertEqual([values["encryptedData"] for _, _, values in self.world.service.messages.messages],
                                 [b"\x01old"])
                self.assertEqual((messages_of(bob), messages_of(alice)), ([], []))

    def test_an_edit_id_of_zero_is_a_plain_post(self):
        bob = self.world.connect(BOB)
        self.world.post(ALICE, 9, edit_id=0)
        self.assertEqual((len(self.world.service.messages.messages), messages_of(bob)[0][6]), (1, True))


if __name__ == "__main__":
    unittest.main()
