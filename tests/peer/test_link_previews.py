"""The link previews the service answers by URL, signed so that a client's check holds."""

import unittest

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec

import frames
import link_previews
import login
import qtstream

URL = "https://travel.peer.test/norway"


def request(opaque, url):
    return opaque.to_bytes(8, "big") + qtstream.encode_fields([["bytes", url.encode().hex()], ["i32", 10]])


def answer_body(written):
    """-> (opaque, result, the preview's bytes) of the single 0x8B52 frame."""
    (frame,) = written
    code = int.from_bytes(frame[:2], "big")
    body = frame[frames.HEADER_SIZE:]
    values, rest = qtstream.decode_fields(["u64", "u64"], body)
    return code, int(values[0]), int(values[1]), bytes.fromhex(rest)


def split_preview(data):
    """-> (the record's texts, numbers and scaled image, the record's bytes, the signature), read as
    the client reads them."""
    values, rest = qtstream.decode_fields(["bytes"] * 5 + ["i32"] * 3 + ["bytes"], data)
    record = data[:len(data) - len(bytes.fromhex(rest))]
    (signature,), tail = qtstream.decode_fields(["bytes"], bytes.fromhex(rest))
    return values, record, bytes.fromhex(signature or ""), tail


def verifies(certificate_pem, record, signature):
    key = x509.load_pem_x509_certificate(certificate_pem).public_key()
    try:
        key.verify(signature, record, ec.ECDSA(hashes.SHA256()))
        return True
    except InvalidSignature:
        return False


class LinkPreviewsTest(unittest.TestCase):
    def setUp(self):
        self.previews = link_previews.LinkPreviews()

    def test_off_until_set(self):
        self.assertFalse(self.previews.handles(link_previews.PREVIEW))
        self.previews.configure({"url": URL})
        self.assertTrue(self.previews.handles(link_previews.PREVIEW))
        self.assertFalse(self.previews.handles(0x0B53))

    def test_preview_read_as_the_client_reads_it_and_signed(self):
        self.previews.configure({"url": URL, "title": "Fjords", "description": "Ferries <b>and</b> lights",
                                 "image_url": "http://127.0.0.1:9/files/f1", "image_width": 382,
                                 "image_height": 200, "scaled_image": "89504e47"})
        report, written = self.previews.handle(request(0x1122, URL))
        self.assertEqual(report["url"], URL)
        code, opaque, result, data = answer_body(written)
        self.assertEqual((code, opaque, result), (0x8B52, 0x1122, 0))
        values, record, signature, tail = split_preview(data)
        texts = [bytes.fromhex(value).decode() for value in values[:5]]
        self.assertEqual(texts, [URL, URL, "Fjords", "Ferries <b>and</b> lights", "http://127.0.0.1:9/files/f1"])
        self.assertEqual([int(value) for value in values[5:8]], [382, 200, 0])
        self.assertEqual(values[8], "89504e47")
        self.assertEqual(tail, "")
        self.assertTrue(verifies(self.previews.certificate_pem(), record, signature))

    def test_signatures_a_client_must_refuse(self):
        for kind in ("foreign", "none"):
            with self.subTest(kind=kind):
                self.previews.configure({"url": URL, "title": "Fjords", "signature": kind})
                _, _, result, data = answer_body(self.previews.handle(request(7, URL))[1])
                self.assertEqual(result, 0)
                _, record, signature, _ = split_preview(data)
                self.assertFalse(verifies(self.previews.certificate_pem(), record, signature))

    def test_unknown_url_and_scripted_failure_carry_no_preview(self):
        self.previews.configure({"url": URL, "result": 0x4000000200000014})
        for url, expected in ((URL, 0x4000000200000014), ("https://other.test/", link_previews.NOT_FOUND)):
            with self.subTest(url=url):
                report, written = self.previews.handle(request(9, url))
                _, opaque, result, data = answer_body(written)
                self.assertEqual((opaque, result, data), (9, expected, b""))
                self.assertEqual(report["result"], str(expected))

    def test_malformed_request_reported(self):
        report, written = self.previews.handle(b"\x00\x01")
        self.assertEqual(written, [])
        self.assertIn("fault", report)
        self.assertRaises(ValueError, self.previews.configure, {"url": URL, "signature": "maybe"})

    def test_late_answers_wait_for_their_release(self):
        self.previews.configure({"url": URL, "title": "Fjords", "late": 2})
        answered = self.previews.handle(request(1, URL), tag=4)
        reports = [self.previews.handle(request(opaque, URL), tag=5)[0] for opaque in (2, 3)]
        # Only the first two are late; a URL of no preview is never held.
        self.assertEqual((answered[0].get("late"), answered[1]), (True, []))
        self.assertEqual([report.get("late") for report in reports], [True, None])
        self.assertEqual(len(self.previews.handle(request(4, "https://other.test/"))[1]), 1)
        released = self.previews.release()
        self.assertEqual([(tag, answer_body(written)[1]) for tag, written in released], [(4, 1), (5, 2)])
        _, _, result, data = answer_body(released[0][1])
        self.assertEqual((result, bytes.fromhex(split_preview(data)[0][2]).decode()), (0, "Fjords"))
        self.assertEqual(self.previews.release(), [])
        self.assertRaises(ValueError, self.previews.configure, {"url": URL, "late": -1})

    def test_release_writes_late_answers_to_the_asking_connection(self):
        import peer  # noqa: PLC0415 - the script's hub, as service.py drives it
        hub = peer.Hub.__new__(peer.Hub)
        hub.state = None
        hub.link_previews = self.previews
        hub.connections = {3: "alice's connection"}
        sent = []
        hub.send = lambda connection, spec, context: sent.append((connection, spec))
        script = peer.Script(hub, None, None)
        self.previews.configure({"url": URL, "late": 1})
        _, written = self.previews.handle(request(8, URL), tag=3)
        self.assertEqual(written, [])
        # Another code's release leaves the preview held.
        self.assertEqual(script.op_release({"code": "0x0B0D"}), {"parts": 0})
        self.assertEqual(script.op_release({"code": "0x0B52"}), {"parts": 1})
        self.assertEqual(len(sent), 1)
        connection, spec = sent[0]
        self.assertEqual(connection, "alice's connection")
        (frame,) = spec["frames"]
        self.assertEqual(answer_body([bytes.fromhex(frame["raw"])])[1], 8)

    def test_logins_bring_the_content_certificate_once_a_preview_is_set(self):
        import peer  # noqa: PLC0415 - the script's hub, as service.py drives it
        hub = peer.Hub.__new__(peer.Hub)
        hub.accounts = login.Accounts()
        hub.link_previews = self.previews
        script = peer.Script(hub, None, None)
        answer = script.op_link_preview({"url": URL})
        pem = self.previews.certificate_pem()
        self.assertEqual(answer["content_cert"], pem.decode())
        self.assertEqual(bytes.fromhex(hub.accounts.content_cert["cert"]), pem)
        # A certificate the script chose stays.
        hub.accounts.content_cert["cert"] = "00"
        script.op_link_preview({"url": URL + "/2"})
        self.assertEqual(hub.accounts.content_cert["cert"], "00")


if __name__ == "__main__":
    unittest.main()
