"""The instant views the service answers by the requested URL."""

import unittest

import commands
import frames
import qtstream


def request(opaque, url, normalized=b""):
    return opaque.to_bytes(8, "big") + qtstream.encode_fields([["bytes", url.hex()], ["bytes", normalized.hex()]])


class InstantViewsTest(unittest.TestCase):
    def test_off_until_set(self):
        views = commands.InstantViews()
        self.assertFalse(views.handles(commands.WHICH_URL))
        views.configure({"op": "instant_view", "url": "https://a.test/", "link_type": 2, "view": "zorbel://opench"})
        self.assertTrue(views.handles(commands.WHICH_URL))
        self.assertFalse(views.handles(0x0B52))

    def test_answers_by_url(self):
        views = commands.InstantViews()
        views.configure({"op": "instant_view", "url": "https://a.test/", "link_type": 2, "view": "zorbel://opench"})
        views.configure({"op": "instant_view", "url": "https://b.test/", "result": 7})
        for opaque, url, expected in ((5, b"https://a.test/", (0, 2, b"zorbel://opench")),
                                      (6, b"https://b.test/", (7, 0, b"https://b.test/")),
                                      (7, b"https://c.test/", (0, 0, b"https://c.test/"))):
            report, written = views.handle(request(opaque, url))
            self.assertEqual(report["url"], url.decode())
            self.assertEqual(len(written), 1)
            body = qtstream.encode_fields([["u64", opaque], ["u64", expected[0]], ["i32", expected[1]],
                                           ["bytes", expected[2].hex()]])
            self.assertTrue(written[0].endswith(body))

    def test_malformed_request_reported(self):
        report, written = commands.InstantViews().handle(b"\x00\x01")
        self.assertEqual(written, [])
        self.assertIn("fault", report)


if __name__ == "__main__":
    unittest.main()
