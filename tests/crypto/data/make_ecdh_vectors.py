#!/usr/bin/env python3
# Writes ecdh_vectors.txt from ecdh_recipient_key.pem with plain P-256 arithmetic, independently of
# the client's code. Needs only the standard library and the openssl command line. Run once:
#   python3 make_ecdh_vectors.py > ecdh_vectors.txt
import hashlib
import re
import subprocess
import sys

P = 0xFFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF
A = P - 3
N = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
G = (0x6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296,
     0x4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5)
H = 1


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


def der(tag, body):
    n = len(body)
    if n < 128:
        head = bytes([n])
    else:
        b = n.to_bytes((n.bit_length() + 7) // 8, 'big')
        head = bytes([0x80 | len(b)]) + b
    return bytes([tag]) + head + body


def octets(b):
    return der(0x04, b)


def seq(*parts):
    return der(0x30, b''.join(parts))


ID_EC_PUBLIC_KEY = bytes.fromhex('06072a8648ce3d0201')
ID_SHA512 = bytes.fromhex('0609608648016503040203')

text = subprocess.run(['openssl', 'pkey', '-in', 'ecdh_recipient_key.pem', '-text', '-noout'],
                      capture_output=True, text=True, check=True).stdout
priv_hex = re.search(r'priv:\s*((?:[0-9a-f]{2}:?\s*)+)pub:', text).group(1)
recipient = int(re.sub(r'[^0-9a-f]', '', priv_hex), 16)
recipient_point = mul(recipient, G)

ephemeral = 0x3C1E5A2F9B7D4E6A8C0F1B3D5E7A9C2E4F6B8D0A1C3E5F7B9D2A4C6E8F0B1D3F % N
ukm = bytes.fromhex('0123456789abcdef')
secret = bytes(range(0x40, 0x40 + 48))

e_point = mul(ephemeral, G)
compressed = bytes([2 + (e_point[1] & 1)]) + e_point[0].to_bytes(32, 'big')
k = ephemeral * (int.from_bytes(ukm, 'big') * H % N) % N
shared = mul(k, recipient_point)
# The recipient's view of the same point, as a check on the arithmetic above.
assert shared == mul(recipient * (int.from_bytes(ukm, 'big') * H % N) % N, e_point)
pad = hashlib.sha512(shared[1].to_bytes(32, 'big') + shared[0].to_bytes(32, 'big')).digest()
wrong_pad = hashlib.sha512(shared[0].to_bytes(32, 'big') + shared[1].to_bytes(32, 'big')).digest()
encrypted = bytes(a ^ b for a, b in zip(secret, pad))
encrypted_x_first = bytes(a ^ b for a, b in zip(secret, wrong_pad))

key_info = seq(octets(encrypted), octets(ukm))
key_info_x_first = seq(octets(encrypted_x_first), octets(ukm))
record = seq(seq(ID_EC_PUBLIC_KEY, octets(compressed)), seq(ID_SHA512, octets(ukm)), octets(encrypted))

out = sys.stdout
out.write('secret %s\n' % secret.hex())
out.write('ephemeral_point %s\n' % compressed.hex())
out.write('key_info %s\n' % key_info.hex())
out.write('key_info_x_first %s\n' % key_info_x_first.hex())
out.write('ecdh_encrypted %s\n' % record.hex())
