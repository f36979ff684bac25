#!/usr/bin/env python3
# Writes and checks encrypted message file sets ("0" public header, "1" encrypted header, "2"
# content) independently of the client's code: plain P-256 arithmetic for the key wrap, the
# cryptography package for AES-GCM and certificate parsing.
#
#   message_set.py generate OUTDIR
#       writes OUTDIR/0, 1, 2 from fixed key, AAD, IVs, ephemeral scalar and ukms for the devices
#       a, b and c of certs/, and OUTDIR.json with the attributes and content it encrypted.
#   message_set.py check SETDIR [--content FILE] [--mac-xor HEX] [--content-hash HEX]
#       checks a set written by the client: the layout of each file, that every entry unwraps to
#       the same key and AAD with its device's key from certs/, that "1" and "2" verify, and the
#       given content, tag XOR and content hash. Prints one JSON line; exit status 0 when nothing
#       was found wrong.
import base64
import hashlib
import json
import os
import struct
import sys

from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = os.path.dirname(os.path.abspath(__file__))
CERTS = os.path.join(HERE, 'certs')
DEVICES = ('device_a', 'device_b', 'device_c')

P = 0xFFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF
A = P - 3
B = 0x5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B
N = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
G = (0x6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296,
     0x4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5)
H = 1
MAC_XOR_START = b'0' * 16


def add(p, q):
    if p is None:
        return q
    if q is None:
        return p
    if p[0] == q[0] and (p[1] + q[1]) % P == 0:
        return None
    if p == q:
        s = (3 * p[0] * p[0] + A) * pow(2 * p[1], -1, P) % P
    else:
        s = (q[1] - p[1]) * pow(q[0] - p[0], -1, P) % P
    x = (s * s - p[0] - q[0]) % P
    return (x, (s * (p[0] - x) - p[1]) % P)


def mul(k, p):
    r = None
    while k:
        if k & 1:
            r = add(r, p)
        p = add(p, p)
        k >>= 1
    return r


def compress(point):
    return bytes([2 + (point[1] & 1)]) + point[0].to_bytes(32, 'big')


def decompress(data):
    if len(data) != 33 or data[0] not in (2, 3):
        raise ValueError('ephemeral key is not a compressed P-256 point')
    x = int.from_bytes(data[1:], 'big')
    y = pow((x * x * x + A * x + B) % P, (P + 1) // 4, P)
    if y * y % P != (x * x * x + A * x + B) % P:
        raise ValueError('ephemeral key is not on the curve')
    if (y & 1) != (data[0] & 1):
        y = P - y
    return (x, y)


def pad_for(scalar, ukm, point):
    shared = mul(scalar * (int.from_bytes(ukm, 'big') * H % N) % N, point)
    return hashlib.sha512(shared[1].to_bytes(32, 'big') + shared[0].to_bytes(32, 'big')).digest()


def der(tag, body):
    n = len(body)
    if n < 128:
        head = bytes([n])
    else:
        b = n.to_bytes((n.bit_length() + 7) // 8, 'big')
        head = bytes([0x80 | len(b)]) + b
    return bytes([tag]) + head + body


def der_read(data, pos, tag):
    if pos + 2 > len(data) or data[pos] != tag:
        raise ValueError('DER: tag %02x expected at %d' % (tag, pos))
    n = data[pos + 1]
    pos += 2
    if n & 0x80:
        width = n & 0x7F
        n = int.from_bytes(data[pos:pos + width], 'big')
        pos += width
    if pos + n > len(data):
        raise ValueError('DER: length past the end')
    return data[pos:pos + n], pos + n


def key_info(encrypted, ukm):
    return der(0x30, der(0x04, encrypted) + der(0x04, ukm))


def parse_key_info(entry):
    body, end = der_read(entry, 0, 0x30)
    if end != len(entry):
        raise ValueError('entry has bytes after its record')
    encrypted, pos = der_read(body, 0, 0x04)
    ukm, pos = der_read(body, pos, 0x04)
    if pos != len(body):
        raise ValueError('entry record has extra members')
    return encrypted, ukm


def load_device(name):
    with open(os.path.join(CERTS, name + '_cert.pem'), 'rb') as f:
        cert = x509.load_pem_x509_certificate(f.read())
    with open(os.path.join(CERTS, name + '_key.pem'), 'rb') as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    numbers = cert.public_key().public_numbers()
    ski = cert.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest
    return {'name': name, 'ski': ski, 'point': (numbers.x, numbers.y),
            'scalar': key.private_numbers().private_value}


def qbytes(b):
    return struct.pack('>I', len(b)) + b


def header_plaintext(attrs, padding):
    body = struct.pack('>h', 1)
    for field in ('fileName', 'mimeType', 'senderName'):
        body += qbytes(attrs[field].encode())
    body += struct.pack('>i', len(attrs['receivers']))
    for login in attrs['receivers']:
        body += qbytes(bytes.fromhex(login))
    body += qbytes(bytes.fromhex(attrs['thumbnail']))
    body += qbytes(attrs['text'].encode())
    body += struct.pack('>q', attrs['attributes'])
    body += qbytes(attrs['previewUrl'].encode())
    body += qbytes(bytes.fromhex(attrs['preview']))
    whole = 4 + len(body)
    if whole % 16:
        body += padding[:16 - whole % 16]
    return struct.pack('>i', 4 + len(body) - 4) + body


def gcm_encrypt(key, iv, aad, plain):
    enc = Cipher(algorithms.AES(key), modes.GCM(iv)).encryptor()
    enc.authenticate_additional_data(aad)
    ct = enc.update(plain) + enc.finalize()
    return ct, enc.tag


def gcm_decrypt(key, iv, aad, ct, tag):
    dec = Cipher(algorithms.AES(key), modes.GCM(iv, tag)).decryptor()
    dec.authenticate_additional_data(aad)
    return dec.update(ct) + dec.finalize()


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def generate(outdir):
    key = bytes(range(0x10, 0x30))
    aad = bytes(range(0xA0, 0xB0))
    ephemeral = 0x5D2B7A0C3E9F18647B2C0D9E1F3A5B7C8D9E0F1A2B3C4D5E6F708192A3B4C5D6 % N
    ukms = [bytes.fromhex(u) for u in ('1111111111111111', '2222222222222222', '3333333333333333')]
    header_iv = bytes(range(0x40, 0x50))
    content_iv = bytes(range(0x50, 0x60))
    padding = bytes(range(0xE0, 0xF0))
    devices = [load_device(d) for d in DEVICES]
    e_point = mul(ephemeral, G)
    e_key = compress(e_point)
    for d, ukm in zip(devices, ukms):
        # The receiving device's view of the pad, as a check on the arithmetic.
        assert pad_for(ephemeral, ukm, d['point']) == pad_for(d['scalar'], ukm, e_point)
    entries = [key_info(xor(key + aad, pad_for(ephemeral, ukm, d['point'])[:48]), ukm)
               for d, ukm in zip(devices, ukms)]
    width = len(entries[0])
    public = struct.pack('>H', 0x8000 | len(devices)) + b''.join(d['ski'] for d in devices)
    public += bytes([len(e_key)]) + e_key + bytes([width]) + b''.join(entries)

    attrs = {
        'fileName': 'notes.txt',
        'mimeType': 'text/plain',
        'senderName': 'Alice',
        'receivers': [hashlib.sha256(b'bob').hexdigest()],
        'thumbnail': 'ffd8ffe000104a464946',
        'text': 'Golden message',
        'attributes': 0x010203040506,  # JSON readers take numbers as doubles
        'previewUrl': 'https://example.org/',
        'preview': '00010203',
    }
    content = b'The content of the golden message, which is not a multiple of sixteen bytes.\n'
    plain = header_plaintext(attrs, padding)
    ct, tag1 = gcm_encrypt(key, header_iv, aad, plain)
    block1 = hashlib.sha256(public).digest() + header_iv + ct + tag1
    ct2, tag2 = gcm_encrypt(key, content_iv, aad, content)
    block2 = content_iv + ct2 + tag2

    os.makedirs(outdir, exist_ok=True)
    for name, data in (('0', public), ('1', block1), ('2', block2)):
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(data)
    expected = dict(attrs)
    expected.update({
        'content': base64.b64encode(content).decode(),
        'key': key.hex(), 'aad': aad.hex(),
        'publicHeaderHash': hashlib.sha256(public).hexdigest(),
        'contentHash': hashlib.sha256(block2).hexdigest(),
        'macXor': xor(xor(MAC_XOR_START, tag1), tag2).hex(),
        'encryptedHeaderSize': len(block1) - 16,
    })
    with open(outdir.rstrip('/') + '.json', 'w') as f:
        json.dump(expected, f, indent=1, sort_keys=True)
        f.write('\n')


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError('cut short at %d (wanted %d more bytes)' % (self.pos, n))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def qbytes(self):
        n = self.unpack('>I')
        return b'' if n == 0xFFFFFFFF else self.take(n)


def parse_public(public, devices, findings):
    r = Reader(public)
    word = r.unpack('>H')
    n = word & 0x7FFF
    if not word & 0x8000:
        findings.append('count word without bit 15')
    if n == 0 or n > 2999:
        raise ValueError('entry count %d' % n)
    skis = [r.take(20) for _ in range(n)]
    e_key = r.take(r.unpack('>B'))
    width = r.unpack('>B')
    if len(public) - r.pos != width * n:
        findings.append('%d bytes of entries for %d entries of %d' % (len(public) - r.pos, n, width))
    e_point = decompress(e_key)
    by_ski = {d['ski']: d for d in devices}
    unwrapped = []
    for i, ski in enumerate(skis):
        entry = public[r.pos + i * width:r.pos + (i + 1) * width]
        device = by_ski.get(ski)
        if device is None:
            findings.append('entry %d names an unknown key id %s' % (i, ski.hex()))
            continue
        encrypted, ukm = parse_key_info(entry)
        if len(encrypted) != 48 or len(ukm) != 8:
            findings.append('entry %d: encrypted key of %d, ukm of %d bytes' % (i, len(encrypted), len(ukm)))
            continue
        unwrapped.append((device['name'], xor(encrypted, pad_for(device['scalar'], ukm, e_point)[:48])))
    if not unwrapped:
        raise ValueError('no entry for a known device')
    if len({secret for _, secret in unwrapped}) != 1:
        findings.append('entries unwrap to different keys')
    return unwrapped[0][1], [name for name, _ in unwrapped]


def parse_header_plaintext(plain, findings):
    r = Reader(plain)
    length = r.unpack('>i')
    if length != len(plain) - 4:
        findings.append('length field %d for %d bytes' % (length, len(plain)))
    if len(plain) % 16:
        findings.append('header plaintext of %d bytes is not padded to 16' % len(plain))
    r.unpack('>h')
    attrs = {'fileName': r.qbytes().decode(), 'mimeType': r.qbytes().decode(),
             'senderName': r.qbytes().decode()}
    count = r.unpack('>i')
    if count < 0 or count * 4 > len(plain) - r.pos:
        raise ValueError('receiver count %d' % count)
    attrs['receivers'] = [r.qbytes().hex() for _ in range(count)]
    attrs['thumbnail'] = r.qbytes().hex()
    attrs['text'] = r.qbytes().decode()
    attrs['attributes'] = r.unpack('>q')
    attrs['previewUrl'] = r.qbytes().decode()
    attrs['preview'] = r.qbytes().hex()
    if len(plain) - r.pos > 15:
        findings.append('%d bytes after the fields' % (len(plain) - r.pos))
    return attrs


def check(setdir, content_file, mac_xor, content_hash):
    findings = []
    result = {}
    devices = [load_device(d) for d in DEVICES]

    def read(name):
        path = os.path.join(setdir, name)
        if not os.path.exists(path):
            return None
        with open(path, 'rb') as f:
            return f.read()

    try:
        public, block1, block2 = read('0'), read('1'), read('2')
        if public is None or block1 is None:
            raise ValueError('file "0" or "1" missing')
        secret, names = parse_public(public, devices, findings)
        key, aad = secret[:32], secret[32:]
        result['unwrappedBy'] = names
        if block1[:32] != hashlib.sha256(public).digest():
            findings.append('"1" does not begin with the hash of "0"')
        if len(block1) < 64 + 16:
            raise ValueError('"1" of %d bytes' % len(block1))
        plain = gcm_decrypt(key, block1[32:48], aad, block1[48:-16], block1[-16:])
        result['attributes'] = parse_header_plaintext(plain, findings)
        tags = MAC_XOR_START
        tags = xor(tags, block1[-16:])
        if block2 is not None:
            if len(block2) < 32:
                raise ValueError('"2" of %d bytes' % len(block2))
            content = gcm_decrypt(key, block2[:16], aad, block2[16:-16], block2[-16:])
            tags = xor(tags, block2[-16:])
            result['contentSize'] = len(content)
            result['contentHash'] = hashlib.sha256(block2).hexdigest()
            if content_file is not None:
                with open(content_file, 'rb') as f:
                    if f.read() != content:
                        findings.append('content differs')
            if content_hash is not None and content_hash != result['contentHash']:
                findings.append('contentHash %s, "2" hashes to %s' % (content_hash, result['contentHash']))
        elif content_file is not None:
            findings.append('file "2" missing')
        result['macXor'] = tags.hex()
        if mac_xor is not None and mac_xor != result['macXor']:
            findings.append('macXor %s, tags give %s' % (mac_xor, result['macXor']))
        for extra in sorted(set(os.listdir(setdir)) - {'0', '1', '2'}):
            findings.append('unexpected file %s' % extra)
    except Exception as error:  # every fault of the set is a finding, never a trace
        findings.append('%s: %s' % (type(error).__name__, error))
    result['findings'] = findings
    print(json.dumps(result, sort_keys=True))
    return 0 if not findings else 1


def main(argv):
    if len(argv) == 3 and argv[1] == 'generate':
        generate(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == 'check':
        options = dict(zip(argv[3::2], argv[4::2]))
        return check(argv[2], options.get('--content'), options.get('--mac-xor'), options.get('--content-hash'))
    sys.stderr.write(__doc__ if __doc__ else 'usage: message_set.py generate OUTDIR | check SETDIR ...\n')
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
