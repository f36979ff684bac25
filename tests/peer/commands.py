"""Small answers to the message, read-pointer, modified-chats and certificate requests, built from
the wire layouts alone. Every request begins with its u64 opaque; every answer but 0x8B51 with the
opaque and a u64 result.

    0x0856 read pointer, 0x086B service read pointers, 0x0869 horizons, 0x0A15 non-secret
    message, 0x0C09 deletion     -> opaque, result
    0x0857 unread count          -> opaque, result, i64 count
    0x0B52 link preview          -> opaque, result, the preview's bytes (no length)
    0x0B53 which URL (instant view: bytes url, bytes normalized url)
                                 -> opaque, result, i32 link type, bytes url
    0x0B55 token renewal         -> opaque, result, bytes token
    0x0863 modified chats        -> chunked body: u64 result, bytes holding the optional chat list
    0x0B50 encryption certs      -> opaque, result, i8 find result, list<bytes> certificates
    0x0B51 group encryption certs (opaque, i64 group id, u64 hash)
                                 -> chunked body: i64 group id, i8 find result, list<bytes>
    0x0B5A content certificate   -> opaque, result, bytes certificate

The script sets them with {"op": "answers", ...}: "results" by request code, "unread_count",
"preview", "token", "modified_chats", "find_result", "certs", "group_chunks", "content_cert",
and for 0x0B53 "link_type" (default 0) and "iv_url" (hex, default empty). Silence and a dropped
connection for any of these codes are peer rules ({"op": "on", "code": C} without a reply, or
with "close"), which take the code before these answers do. The chat information behind a chat
link (0x0B57) is the stateful mode's (groups.py); its "results" script its result.
"""

import frames
import qtstream

ANSWER_BIT = 0x8000
PLAIN = frozenset({0x0856, 0x086B, 0x0869, 0x0A15, 0x0C09})
UNREAD_COUNT, PREVIEW, RENEW_TOKEN, MODIFIED_CHATS_V4 = 0x0857, 0x0B52, 0x0B55, 0x0863
WHICH_URL = 0x0B53
ENCRYPTION_CERTS, GROUP_CERTS, CONTENT_CERT = 0x0B50, 0x0B51, 0x0B5A
CODES = PLAIN | {UNREAD_COUNT, PREVIEW, WHICH_URL, RENEW_TOKEN, MODIFIED_CHATS_V4, ENCRYPTION_CERTS, GROUP_CERTS,
                 CONTENT_CERT}
# The optional list's marker for "no list".
NO_LIST = "1e"


def _fields(pairs):
    return qtstream.encode_fields([list(pair) for pair in pairs])


class Answers:
    """What the requests are answered with; off until the script switches it on."""

    def __init__(self):
        self.enabled = False
        self.results = {}
        self.unread_count = 0
        self.preview = ""
        self.token = ""
        self.modified_chats = NO_LIST
        self.find_result = 0
        self.certs = []
        self.group_chunks = 1
        self.content_cert = ""
        self.link_type = 0
        self.iv_url = ""

    def configure(self, command):
        if "results" in command:
            self.results = {qtstream.to_int(code): qtstream.to_int(result)
                            for code, result in command["results"].items()}
        for key in ("unread_count", "find_result", "group_chunks", "link_type"):
            if key in command:
                setattr(self, key, qtstream.to_int(command[key]))
        for key in ("preview", "token", "modified_chats", "certs", "content_cert", "iv_url"):
            if key in command:
                setattr(self, key, command[key])
        self.enabled = bool(command.get("on", True))

    def handle(self, code, payload):
        """-> (report, the answer's frames); no frames for a request without its opaque."""
        if len(payload) < frames.OPAQUE_SIZE:
            return {"fault": "request without its opaque"}, []
        opaque = int.from_bytes(payload[:frames.OPAQUE_SIZE], "big")
        result = self.results.get(code, 0)
        report = {"opaque": "%016x" % opaque, "result": str(result)}
        answer = code | ANSWER_BIT
        if code == GROUP_CERTS:
            group_id = qtstream.decode_fields(["i64"], payload[frames.OPAQUE_SIZE:])[0][0] if len(payload) >= 16 else 0
            body = _fields([("i64", group_id), ("u8", self.find_result & 0xFF), ("list<bytes>", self.certs)])
            return report, frames.encode_chunks(answer, opaque, frames.split_in(body, self.group_chunks))
        if code == MODIFIED_CHATS_V4:
            body = _fields([("u64", result), ("bytes", self.modified_chats)])
            return report, frames.encode_chunks(answer, opaque, frames.split_body(body))
        head = _fields([("u64", opaque), ("u64", result)])
        tail = {UNREAD_COUNT: lambda: _fields([("i64", self.unread_count)]),
                PREVIEW: lambda: bytes.fromhex(self.preview),
                WHICH_URL: lambda: _fields([("i32", self.link_type), ("bytes", self.iv_url)]),
                RENEW_TOKEN: lambda: _fields([("bytes", self.token)]),
                ENCRYPTION_CERTS: lambda: _fields([("u8", self.find_result & 0xFF), ("list<bytes>", self.certs)]),
                CONTENT_CERT: lambda: _fields([("bytes", self.content_cert)])}.get(code, lambda: b"")()
        return report, [frames.encode_frame(answer, head + tail)]


class InstantViews:
    """Instant views (0x0B53) by the requested URL, answered once the script has set any, whether or
    not the other small answers are on: {"op": "instant_view", "url": TEXT, "result": R (default 0),
    "link_type": N (default 0), "view": TEXT (default: the requested URL)}. A URL not set is
    answered with result 0, link type 0 and itself. Every answer's report names the URL."""

    def __init__(self):
        self.views = {}

    def configure(self, command):
        url = command["url"].encode("utf-8")
        view = command["view"].encode("utf-8") if "view" in command else url
        self.views[url] = (qtstream.to_int(command.get("result", 0)), qtstream.to_int(command.get("link_type", 0)),
                           view)

    def handles(self, code):
        return code == WHICH_URL and bool(self.views)

    def handle(self, payload):
        """-> (report, the answer's frames)."""
        if len(payload) < frames.OPAQUE_SIZE:
            return {"fault": "request without its opaque"}, []
        opaque = int.from_bytes(payload[:frames.OPAQUE_SIZE], "big")
        try:
            values, _ = qtstream.decode_fields(["bytes", "bytes"], payload[frames.OPAQUE_SIZE:])
        except Exception:  # noqa: BLE001 - a malformed request is reported, not answered
            return {"fault": "malformed request", "opaque": "%016x" % opaque}, []
        url = b"" if values[0] is None else bytes.fromhex(values[0])
        result, link_type, view = self.views.get(url, (0, 0, url))
        report = {"opaque": "%016x" % opaque, "result": str(result), "url": url.decode("utf-8", "replace")}
        body = _fields([("u64", opaque), ("u64", result), ("i32", link_type), ("bytes", view.hex())])
        return report, [frames.encode_frame(WHICH_URL | ANSWER_BIT, body)]
