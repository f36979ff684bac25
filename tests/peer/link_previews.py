"""The link previews the service answers by the requested URL, signed the way a client checks them.

A client asks for the preview of a text that is one link with 0x0B52 (u64 opaque, bytes URL, i32
flags) and gets 0x8B52: u64 opaque, u64 result and, for result 0, the preview's bytes with no length
of their own: the record (Qt's stream form, big-endian: bytes url, bytes normalized url, bytes
title, bytes description, bytes image url, i32 image width, i32 image height, i32 image parameter,
bytes scaled image) followed by bytes signature. The signature is ECDSA with SHA-256 (DER) over the
record by the content key; a client verifies it with the content certificate it gets at login
(0x0B5A), so the service hands that certificate out once any preview is set (unless a script set
its own with {"op": "login", "content_cert": ...}).

    {"op": "link_preview", "url": TEXT, "result": R (default 0), "normalized_url": TEXT (default the
        URL), "title": TEXT, "description": TEXT, "image_url": TEXT, "image_width": N,
        "image_height": N, "image_param": N, "scaled_image": HEX, "signature": "good"|"foreign"|
        "none" (default "good": by the content key; "foreign": by another key; "none": empty),
        "late": N (default 0)}
        answers the previews of that URL from then on -> "content_cert": the certificate's PEM. A
        URL not set is answered NOT_FOUND with no preview. Each answer is reported as
        {"event": "link_preview", "conn": K, "url": TEXT, "result": R, "opaque": HEX}. The next N
        answers of the URL are made but kept back (their report says "late": true) until
        {"op": "release", "code": "0x0B52"} writes them, so that a client gets its preview only after
        whatever the script waits for.

service.py hands the content certificate out from its start, as the real service does, so every
client of the whole service can check the previews it gets.
"""

from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

import certs
import frames
import qtstream

PREVIEW, ANSWER_BIT = 0x0B52, 0x8000
NOT_FOUND = 0x400000020000001C


def record_bytes(preview):
    """The preview's record as a client reads it, the bytes its signature covers."""
    def text(name):
        return ["bytes", preview.get(name, "").encode("utf-8").hex()]
    return qtstream.encode_fields([text("url"), text("normalized_url"), text("title"), text("description"),
                                   text("image_url"), ["i32", preview.get("image_width", 0)],
                                   ["i32", preview.get("image_height", 0)], ["i32", preview.get("image_param", 0)],
                                   ["bytes", preview.get("scaled_image", "")]])


class LinkPreviews:
    """Previews by URL, and the content key that signs them; off until the script sets one."""

    def __init__(self):
        # A key of its own under a certificate nobody issued: a client only checks the signature.
        self.content = certs.TestCa.make_root(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "content.peer.test")]))
        self.previews = {}
        # The answers kept back: [(the asking connection's tag, the answer's frames)], oldest first.
        self.held = []

    def certificate_pem(self):
        return self.content.certificate_pem()

    def configure(self, command):
        preview = {"url": command["url"], "normalized_url": command.get("normalized_url", command["url"])}
        for name in ("title", "description", "image_url", "scaled_image"):
            preview[name] = command.get(name, "")
        for name in ("image_width", "image_height", "image_param"):
            preview[name] = qtstream.to_int(command.get(name, 0))
        preview["result"] = qtstream.to_int(command.get("result", 0))
        preview["signature"] = command.get("signature", "good")
        if preview["signature"] not in ("good", "foreign", "none"):
            raise ValueError("signature is good, foreign or none")
        preview["late"] = qtstream.to_int(command.get("late", 0))
        if preview["late"] < 0:
            raise ValueError("late is a count of answers, 0 or more")
        self.previews[command["url"].encode("utf-8")] = preview

    def handles(self, code):
        return code == PREVIEW and bool(self.previews)

    def signature(self, preview, record):
        if preview["signature"] == "none":
            return b""
        key = self.content.key if preview["signature"] == "good" else ec.generate_private_key(ec.SECP256R1())
        return key.sign(record, ec.ECDSA(hashes.SHA256()))

    def handle(self, payload, tag=None):
        """-> (report, the answer's frames to write now); a late answer's frames are kept under
        tag for release()."""
        if len(payload) < frames.OPAQUE_SIZE:
            return {"fault": "request without its opaque"}, []
        opaque = int.from_bytes(payload[:frames.OPAQUE_SIZE], "big")
        try:
            values, _ = qtstream.decode_fields(["bytes", "i32"], payload[frames.OPAQUE_SIZE:])
        except Exception:  # noqa: BLE001 - a malformed request is reported, not answered
            return {"fault": "malformed request", "opaque": "%016x" % opaque}, []
        url = b"" if values[0] is None else bytes.fromhex(values[0])
        preview = self.previews.get(url)
        result = NOT_FOUND if preview is None else preview["result"]
        report = {"opaque": "%016x" % opaque, "result": str(result), "url": url.decode("utf-8", "replace")}
        body = qtstream.encode_fields([["u64", opaque], ["u64", result]])
        if result == 0:
            record = record_bytes(preview)
            body += record + qtstream.encode_fields([["bytes", self.signature(preview, record).hex()]])
        written = [frames.encode_frame(PREVIEW | ANSWER_BIT, body)]
        if preview is not None and preview["late"] > 0:
            preview["late"] -= 1
            self.held.append((tag, written))
            report["late"] = True
            return report, []
        return report, written

    def release(self):
        """-> the answers kept back, [(tag, frames)] oldest first; none is kept any longer."""
        released, self.held = self.held, []
        return released
