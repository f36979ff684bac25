#!/usr/bin/env python3
"""A group call's wrapped session key unwrapped independently of the client.

  session_key.py KEY_PEM WRAPPED_HEX

KEY_PEM is the member's RSA private key (PEM file); WRAPPED_HEX the ciphertext in hex. The key is
decrypted with RSA-OAEP, SHA-1 and MGF1 with SHA-1, and printed in hex.
"""
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

with open(sys.argv[1], 'rb') as f:
    key = serialization.load_pem_private_key(f.read(), password=None)
plain = key.decrypt(bytes.fromhex(sys.argv[2]),
                    padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None))
print(plain.hex())
