"""Qt's QDataStream forms at stream version 16, big-endian, written from the wire layouts alone.

Values travel to and from JSON, so every type has a JSON form:

    i8 u8 i16 u16 i32 u32 i64 u64   number, or a string in decimal or 0x-hex; 64-bit values are
                                    decoded as decimal strings (JSON readers keep 53 bits only).
                                    A signed type also takes its unsigned bit pattern and back.
    bool                            true / false (any non-zero byte decodes as true)
    bytes                           hex string; null is the null QByteArray
    string                          text; null is the null QString
    datetime                        null (invalid), or {"date": "YYYY-MM-DD", "time": "HH:MM:SS.mmm",
                                    "spec": "local" | "utc" | "offset", "offset": seconds east of UTC};
                                    {"utc_ms": ms since the epoch} is accepted when encoding
    host                            "a.b.c.d", "v6 text" or "v6%scope"; null (no address); "any"
    raw                             hex written verbatim; decoding takes the rest of the bytes
    list<T>                         JSON array
    pair<A,B>                       [a, b]
    map<K,V>                        [[key, value], ...]; written in ascending key order as QMap is
"""

import datetime
import functools
import ipaddress
import struct
import time

NULL_LENGTH = 0xFFFFFFFF
# Julian day of 0001-01-01 minus its proleptic Gregorian ordinal (1).
JULIAN_DAY_OFFSET = 1721425
NULL_JULIAN_DAY = -(1 << 63)
NULL_TIME = 0xFFFFFFFF
TIME_SPECS = {"local": 0, "utc": 1, "offset": 2}
TIME_SPEC_NAMES = {v: k for k, v in TIME_SPECS.items()}
# QAbstractSocket::NetworkLayerProtocol as one signed byte.
HOST_IPV4, HOST_IPV6, HOST_ANY, HOST_NONE = 0, 1, 2, -1

INTEGERS = {
    "i8": (1, True), "u8": (1, False), "i16": (2, True), "u16": (2, False),
    "i32": (4, True), "u32": (4, False), "i64": (8, True), "u64": (8, False),
}
STRUCT_CODES = {1: "B", 2: "H", 4: "I", 8: "Q"}


class CodecError(ValueError):
    pass


class Type:
    """A parsed type expression: a name and its argument types."""

    def __init__(self, name, args=()):
        self.name = name
        self.args = tuple(args)

    def __repr__(self):
        if not self.args:
            return self.name
        return "%s<%s>" % (self.name, ",".join(map(repr, self.args)))


ARITY = {"list": 1, "pair": 2, "map": 2}


def parse_type(text):
    tokens = text.replace("<", " < ").replace(">", " > ").replace(",", " , ").split()
    parsed, rest = _parse_type(tokens)
    if rest:
        raise CodecError("trailing text in type %r" % text)
    return parsed


def _parse_type(tokens):
    if not tokens:
        raise CodecError("missing type")
    name, tokens = tokens[0], tokens[1:]
    if name in SCALAR_CODECS:
        return Type(name), tokens
    if name not in ARITY:
        raise CodecError("unknown type %r" % name)
    if not tokens or tokens[0] != "<":
        raise CodecError("%s needs arguments" % name)
    args = []
    tokens = tokens[1:]
    while True:
        arg, tokens = _parse_type(tokens)
        args.append(arg)
        if not tokens:
            raise CodecError("unclosed <")
        separator, tokens = tokens[0], tokens[1:]
        if separator == ">":
            break
        if separator != ",":
            raise CodecError("expected , or > in type")
    if len(args) != ARITY[name]:
        raise CodecError("%s takes %d arguments" % (name, ARITY[name]))
    return Type(name, args), tokens


def to_int(value):
    if isinstance(value, bool):
        raise CodecError("a bool is not an integer")
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        return int(value, 0)
    raise CodecError("not an integer: %r" % (value,))


def encode_int(name, value):
    size, _ = INTEGERS[name]
    number = to_int(value)
    bits = size * 8
    if not -(1 << (bits - 1)) <= number < (1 << bits):
        raise CodecError("%s out of range: %d" % (name, number))
    return struct.pack(">" + STRUCT_CODES[size], number & ((1 << bits) - 1))


def _length_prefixed(data):
    if data is None:
        return struct.pack(">I", NULL_LENGTH)
    return struct.pack(">I", len(data)) + data


def _string_units(text):
    return text.encode("utf-16-be")


def encode_datetime(value):
    if value is None:
        return struct.pack(">qIb", NULL_JULIAN_DAY, NULL_TIME, TIME_SPECS["local"])
    if "utc_ms" in value:
        moment = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=to_int(value["utc_ms"]))
        day, ms_of_day, spec = moment.date(), _ms_of_day(moment.time()), TIME_SPECS["utc"]
    else:
        spec_name = value.get("spec", "local")
        if spec_name not in TIME_SPECS:
            raise CodecError("unsupported time spec %r" % spec_name)
        day = datetime.date.fromisoformat(value["date"])
        ms_of_day = _ms_of_day(datetime.time.fromisoformat(value["time"]))
        spec = TIME_SPECS[spec_name]
    data = struct.pack(">qIb", day.toordinal() + JULIAN_DAY_OFFSET, ms_of_day, spec)
    if spec == TIME_SPECS["offset"]:
        data += struct.pack(">i", to_int(value.get("offset", 0)))
    return data


def _ms_of_day(moment):
    return ((moment.hour * 60 + moment.minute) * 60 + moment.second) * 1000 + moment.microsecond // 1000


def encode_host(value):
    if value is None:
        return struct.pack(">b", HOST_NONE)
    if value == "any":
        return struct.pack(">b", HOST_ANY)
    text, _, scope = value.partition("%")
    address = ipaddress.ip_address(text)
    if address.version == 4:
        return struct.pack(">bI", HOST_IPV4, int(address))
    return struct.pack(">b", HOST_IPV6) + address.packed + _length_prefixed(
        _string_units(scope) if scope else None)


def _key_order(key_type):
    if key_type.name in INTEGERS:
        return to_int
    if key_type.name == "string":
        # QString compares UTF-16 code units; their big-endian bytes sort the same way.
        return lambda key: _string_units(key or "")
    if key_type.name == "bytes":
        return lambda key: bytes.fromhex(key or "")
    raise CodecError("unsupported map key %r" % key_type)


def encode_bool(value):
    if not isinstance(value, bool):
        raise CodecError("not a bool: %r" % (value,))
    return b"\x01" if value else b"\x00"


def encode(type_, value):
    name = type_.name
    if name in SCALAR_CODECS:
        return SCALAR_CODECS[name][0](value)
    if name == "list":
        return struct.pack(">I", len(value)) + b"".join(encode(type_.args[0], item) for item in value)
    if name == "pair":
        return encode(type_.args[0], value[0]) + encode(type_.args[1], value[1])
    if name == "map":
        key_type, value_type = type_.args
        entries = sorted(value, key=lambda entry: _key_order(key_type)(entry[0]))
        return struct.pack(">I", len(entries)) + b"".join(
            encode(key_type, key) + encode(value_type, item) for key, item in entries)
    raise CodecError("cannot encode %r" % type_)


def encode_fields(fields):
    """fields: [[type expression, value], ...] -> bytes."""
    return b"".join(encode(parse_type(type_text), value) for type_text, value in fields)


class Reader:
    def __init__(self, data, position=0):
        self.data = data
        self.position = position

    def take(self, count):
        if self.position + count > len(self.data):
            raise CodecError("short read: %d bytes wanted at %d of %d" % (count, self.position, len(self.data)))
        chunk = self.data[self.position:self.position + count]
        self.position += count
        return chunk

    def unpack(self, code):
        return struct.unpack(">" + code, self.take(struct.calcsize(">" + code)))[0]

    def length_prefixed(self):
        length = self.unpack("I")
        return None if length == NULL_LENGTH else self.take(length)

    def rest(self):
        return self.take(len(self.data) - self.position)


def decode_int(name, reader):
    size, signed = INTEGERS[name]
    code = STRUCT_CODES[size]
    number = reader.unpack(code.lower() if signed else code)
    return str(number) if size == 8 else number


def _decode_string(reader):
    units = reader.length_prefixed()
    if units is None:
        return None
    if len(units) % 2:
        raise CodecError("odd byte count in a string")
    return units.decode("utf-16-be")


def decode_datetime(reader):
    julian_day, ms_of_day, spec = reader.unpack("q"), reader.unpack("I"), reader.unpack("b")
    if julian_day == NULL_JULIAN_DAY and ms_of_day == NULL_TIME:
        return None
    if spec not in TIME_SPEC_NAMES:
        raise CodecError("unsupported time spec %d" % spec)
    day = datetime.date.fromordinal(julian_day - JULIAN_DAY_OFFSET)
    moment = (datetime.datetime.combine(day, datetime.time()) + datetime.timedelta(milliseconds=ms_of_day))
    value = {"date": day.isoformat(), "time": moment.time().isoformat(timespec="milliseconds"),
             "spec": TIME_SPEC_NAMES[spec]}
    if spec == TIME_SPECS["offset"]:
        value["offset"] = reader.unpack("i")
    return value


def datetime_ms(value):
    """A datetime's JSON form -> milliseconds since the epoch; None for the null one. A local time
    is read in this machine's zone."""
    if value is None:
        return None
    day = datetime.date.fromisoformat(value["date"])
    moment = datetime.datetime.combine(day, datetime.time.fromisoformat(value["time"]))
    if value.get("spec") == "local":
        return int(time.mktime(moment.timetuple())) * 1000 + moment.microsecond // 1000
    offset_s = to_int(value.get("offset", 0)) if value.get("spec") == "offset" else 0
    since = moment - datetime.datetime(1970, 1, 1) - datetime.timedelta(seconds=offset_s)
    return since.days * 86400000 + since.seconds * 1000 + since.microseconds // 1000


def decode_host(reader):
    protocol = reader.unpack("b")
    if protocol == HOST_NONE:
        return None
    if protocol == HOST_ANY:
        return "any"
    if protocol == HOST_IPV4:
        return str(ipaddress.IPv4Address(reader.unpack("I")))
    if protocol == HOST_IPV6:
        text = str(ipaddress.IPv6Address(reader.take(16)))
        scope = _decode_string(reader)
        return text + "%" + scope if scope else text
    raise CodecError("unknown address protocol %d" % protocol)


def decode(type_, reader):
    name = type_.name
    if name in SCALAR_CODECS:
        return SCALAR_CODECS[name][1](reader)
    if name == "list":
        return [decode(type_.args[0], reader) for _ in range(_count(reader))]
    if name == "pair":
        return [decode(type_.args[0], reader), decode(type_.args[1], reader)]
    if name == "map":
        return [[decode(type_.args[0], reader), decode(type_.args[1], reader)] for _ in range(_count(reader))]
    raise CodecError("cannot decode %r" % type_)


def _count(reader):
    count = reader.unpack("I")
    # Every element takes at least one byte, so a count above the bytes left is damage.
    if count > len(reader.data) - reader.position:
        raise CodecError("count %d exceeds the %d bytes left" % (count, len(reader.data) - reader.position))
    return count


def _hex_or_null(data):
    return None if data is None else data.hex()


# name -> (encode(value) -> bytes, decode(reader) -> value)
SCALAR_CODECS = {
    "bool": (encode_bool, lambda reader: reader.unpack("B") != 0),
    "bytes": (lambda value: _length_prefixed(None if value is None else bytes.fromhex(value)),
              lambda reader: _hex_or_null(reader.length_prefixed())),
    "string": (lambda value: _length_prefixed(None if value is None else _string_units(value)), _decode_string),
    "datetime": (encode_datetime, decode_datetime),
    "host": (encode_host, decode_host),
    "raw": (bytes.fromhex, lambda reader: reader.rest().hex()),
}
for _name in INTEGERS:
    SCALAR_CODECS[_name] = (functools.partial(encode_int, _name), functools.partial(decode_int, _name))


def decode_fields(type_texts, data):
    """-> (values, hex of the bytes left over)."""
    reader = Reader(data)
    values = [decode(parse_type(text), reader) for text in type_texts]
    return values, reader.rest().hex()
