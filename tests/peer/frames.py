"""Frames of the frontend protocol: a 4-byte header (16-bit code, 16-bit payload length, both
big-endian) and the payload; and the chunked form of long bodies (opaque, signed part byte, one
byte array per chunk)."""

import struct

HEADER_SIZE = 4
MAX_PAYLOAD = 0xFFFF
OPAQUE_SIZE = 8
PART_WHOLE = -1
PART_LAST = 127
# The low seven bits all set end a body: 127 and -1 (0xFF).
PART_END_MASK = 0x7F
CHUNK_PIECE = 65000
# Requests whose bodies the client sends in the chunked form.
CLIENT_CHUNKED_CODES = frozenset({0x0A14, 0x0B0B, 0x0B1A, 0x0B32, 0x0B48, 0x0C04})
# A joined body larger than this is dropped: the peer is a test tool, not a sink.
MAX_JOINED_BODY = 16 * 1024 * 1024


class FrameError(ValueError):
    pass


class Frame:
    def __init__(self, code, payload, length=None):
        self.code = code
        self.payload = payload
        self.length = len(payload) if length is None else length

    def opaque(self):
        """The request id: the first eight payload bytes as an unsigned number (or where
        OPAQUE_FINDERS says for the code), or None."""
        finder = OPAQUE_FINDERS.get(self.code)
        if finder is not None:
            return finder(self.payload)
        if len(self.payload) < OPAQUE_SIZE:
            return None
        return struct.unpack(">Q", self.payload[:OPAQUE_SIZE])[0]


# Request code -> function(payload) -> opaque or None, for requests whose opaque does not lead.
OPAQUE_FINDERS = {}


def encode_frame(code, payload, length=None):
    """length overrides the header's length field (for damaged frames)."""
    declared = len(payload) if length is None else length
    if declared > MAX_PAYLOAD or (length is None and len(payload) > MAX_PAYLOAD):
        raise FrameError("payload of %d bytes does not fit a frame" % len(payload))
    return struct.pack(">HH", code, declared) + payload


class FrameReader:
    """Cuts frames out of a byte stream that arrives in arbitrary pieces."""

    def __init__(self):
        self.buffer = bytearray()

    def feed(self, data):
        self.buffer += data
        frames = []
        while len(self.buffer) >= HEADER_SIZE:
            code, length = struct.unpack(">HH", self.buffer[:HEADER_SIZE])
            if len(self.buffer) < HEADER_SIZE + length:
                break
            frames.append(Frame(code, bytes(self.buffer[HEADER_SIZE:HEADER_SIZE + length])))
            del self.buffer[:HEADER_SIZE + length]
        return frames


def encode_chunk(opaque, part, chunk):
    return struct.pack(">Qb", opaque, part) + struct.pack(">I", len(chunk)) + chunk


def split_body(body, piece=CHUNK_PIECE):
    """-> [(part, chunk)]: a body shorter than one piece goes whole (-1); otherwise pieces
    numbered 0, 1, ... with the last renumbered 127."""
    if piece <= 0:
        raise FrameError("piece size must be positive")
    if len(body) < piece:
        return [(PART_WHOLE, body)]
    chunks = [body[offset:offset + piece] for offset in range(0, len(body), piece)]
    if len(chunks) > PART_LAST:
        raise FrameError("a body of %d bytes needs more than %d pieces" % (len(body), PART_LAST))
    return [(PART_LAST if index == len(chunks) - 1 else index, chunk) for index, chunk in enumerate(chunks)]


def split_in(body, count):
    """-> [(part, chunk)]: the body in count near-equal chunks numbered 0, 1, ... and 127, or whole
    (-1) when count is 1."""
    if not 1 <= count <= PART_LAST:
        raise FrameError("chunks must be 1 to %d" % PART_LAST)
    if count == 1:
        return [(PART_WHOLE, body)]
    size = -(-len(body) // count)
    parts = list(range(count - 1)) + [PART_LAST]
    return [(part, body[index * size:(index + 1) * size]) for index, part in enumerate(parts)]


def encode_chunks(code, opaque, parts):
    return [encode_frame(code, encode_chunk(opaque, part, chunk)) for part, chunk in parts]


def parse_chunk(payload):
    """-> (opaque, part, chunk), or None when the payload is not a whole chunk."""
    if len(payload) < OPAQUE_SIZE + 1 + 4:
        return None
    opaque, part, length = struct.unpack(">QbI", payload[:OPAQUE_SIZE + 5])
    chunk = payload[OPAQUE_SIZE + 5:]
    if length == 0xFFFFFFFF:
        chunk, length = b"", 0
    if length != len(chunk):
        return None
    return opaque, part, chunk


def is_last_part(part):
    return (part & PART_END_MASK) == PART_END_MASK


# The client's layout: a body below one piece goes whole; longer ones in full pieces but the last,
# at most this many bytes in all.
MAX_CLIENT_BODY = 8254999
MAX_PIECES = 127


def client_layout_faults(parts):
    """[(part, chunk size)] of one joined body -> how they differ from the way the client cuts a body
    (empty when they do not)."""
    faults = []
    total = sum(size for _, size in parts)
    if len(parts) == 1 and parts[0][0] == PART_WHOLE:
        if total >= CHUNK_PIECE:
            faults.append("whole body of %d bytes, the client pieces %d or more" % (total, CHUNK_PIECE))
        return faults
    numbers = [part for part, _ in parts]
    expected = list(range(len(parts) - 1)) + [PART_LAST]
    if numbers != expected:
        faults.append("parts %s, the client numbers %s" % (numbers, expected))
    if len(parts) > MAX_PIECES:
        faults.append("%d pieces, more than %d" % (len(parts), MAX_PIECES))
    short = [index for index, (_, size) in enumerate(parts[:-1]) if size != CHUNK_PIECE]
    if short:
        faults.append("pieces %s are not %d bytes" % (short, CHUNK_PIECE))
    if not 0 < parts[-1][1] <= CHUNK_PIECE:
        faults.append("last piece of %d bytes" % parts[-1][1])
    if total < CHUNK_PIECE:
        faults.append("body of %d bytes in pieces, the client sends it whole" % total)
    if total > MAX_CLIENT_BODY:
        faults.append("body of %d bytes, the client sends none above %d" % (total, MAX_CLIENT_BODY))
    return faults


class JoinedBody:
    def __init__(self, body, parts):
        self.body = body
        # [(part, chunk size)] in arrival order.
        self.parts = parts
        self.faults = client_layout_faults(parts)


class ChunkJoiner:
    """Joins the chunks of each opaque in arrival order."""

    def __init__(self):
        self.open = {}

    def add(self, opaque, part, chunk):
        """-> JoinedBody when this chunk ends the body, else None."""
        pieces = self.open.setdefault(opaque, [])
        pieces.append((part, chunk))
        if sum(len(piece) for _, piece in pieces) > MAX_JOINED_BODY:
            del self.open[opaque]
            return None
        if not is_last_part(part):
            return None
        del self.open[opaque]
        return JoinedBody(b"".join(piece for _, piece in pieces), [(number, len(piece)) for number, piece in pieces])
