"""Time-based one-time codes (RFC 6238 over RFC 4226: HMAC-SHA-1, 30-second steps, 6 digits), the
frontend's own, so a two-factor login is checked against the stored secret without the client's code.

The secret is the base32 text (RFC 4648) the client set; case and padding do not matter.
"""

import base64
import hashlib
import hmac
import struct
import time

STEP_SECONDS = 30
DIGITS = 6
# Steps either side of the current one a code may come from: a clock that is a little off, a code
# typed at the end of its step.
WINDOW = 1


def secret_bytes(secret_text):
    """The key of a base32 secret text, or None when it is not base32."""
    text = secret_text.strip().replace(" ", "").upper()
    text += "=" * (-len(text) % 8)
    try:
        return base64.b32decode(text)
    except (ValueError, base64.binascii.Error):
        return None


def code_at(key, counter):
    digest = hmac.new(key, struct.pack(">Q", counter), hashlib.sha1).digest()
    offset = digest[-1] & 0x0F
    value = struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7FFFFFFF
    return "%0*d" % (DIGITS, value % 10 ** DIGITS)


def code(secret_text, at=None, offset=0):
    """The code of the step holding `at` (seconds since the epoch, default now) moved by offset
    steps; None for a secret that is not base32."""
    key = secret_bytes(secret_text)
    if key is None:
        return None
    moment = time.time() if at is None else at
    return code_at(key, int(moment // STEP_SECONDS) + offset)


def matches(secret_text, typed, at=None):
    """Whether the typed code is the code of a step within WINDOW of now."""
    return any(code(secret_text, at, offset) == typed for offset in range(-WINDOW, WINDOW + 1))
