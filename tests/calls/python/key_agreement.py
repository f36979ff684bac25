#!/usr/bin/env python3
"""The key agreement of a call recomputed from its two key messages, independently of the client.

  key_agreement.py DIR CALL_ID

DIR holds ec_params.pem, client_cert.pem, server_cert.pem, client_ephemeral.pem (the client's
ephemeral private key) and the payloads msg208.bin and msg209.bin. Both signatures are checked
over SHA-256(EC parameters text || point || call id as 8 bytes little-endian), and the key block
SHA-256(secret || i), i = 0..5, and its control code (MD5, first byte low) are printed as
"<block hex> <code>".
"""
import hashlib
import os
import struct
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa


def read(directory, name):
    with open(os.path.join(directory, name), 'rb') as f:
        return f.read()


def key_message(payload, code):
    (found,) = struct.unpack('>h', payload[:2])
    assert found == code, found
    fields, offset = [], 2
    for _ in range(2):
        (size,) = struct.unpack('>I', payload[offset:offset + 4])
        offset += 4
        fields.append(payload[offset:offset + size])
        offset += size
    return fields


def verify(certificate, data, signature):
    public = certificate.public_key()
    if isinstance(public, rsa.RSAPublicKey):
        public.verify(signature, data, padding.PKCS1v15(), hashes.SHA256())
    else:
        public.verify(signature, data, ec.ECDSA(hashes.SHA256()))


def main(directory, call_id):
    params = read(directory, 'ec_params.pem')
    suffix = struct.pack('<Q', call_id)
    client_key, client_signature = key_message(read(directory, 'msg208.bin'), 208)
    server_key, server_signature = key_message(read(directory, 'msg209.bin'), 209)
    assert len(client_key) == 33 and len(server_key) == 33 and client_key[0] in (2, 3)
    verify(x509.load_pem_x509_certificate(read(directory, 'client_cert.pem')), params + client_key + suffix,
           client_signature)
    verify(x509.load_pem_x509_certificate(read(directory, 'server_cert.pem')), params + server_key + suffix,
           server_signature)
    private = serialization.load_pem_private_key(read(directory, 'client_ephemeral.pem'), password=None)
    own = private.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.CompressedPoint)
    assert own == client_key
    peer = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), server_key)
    secret = private.exchange(ec.ECDH(), peer)
    block = b''.join(hashlib.sha256(secret + bytes([i])).digest() for i in range(6))
    digest = hashlib.md5(block).digest()
    print(block.hex(), digest[0] | (digest[1] << 8))


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]))
