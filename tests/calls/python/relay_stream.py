#!/usr/bin/env python3
"""Relay connection bytes made independently of the client, for its record tests.

  relay_stream.py out KEY IV TYPE:BODY ...   records the client sends, padded and encrypted
  relay_stream.py in KEY IV                  two records the relay sends (StopRinging, login result)

KEY, IV and BODY are hexadecimal; the ciphertext of the whole stream is printed as hexadecimal.
"""
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def record(record_type, body):
    size = max(16, (4 + len(body) + 15) // 16 * 16)
    return struct.pack('>HH', record_type, size - 4) + body + bytes(size - 4 - len(body))


def encrypt(key, iv, clear):
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return encryptor.update(clear) + encryptor.finalize()


def main(argv):
    mode, key, iv = argv[1], bytes.fromhex(argv[2]), bytes.fromhex(argv[3])
    if mode == 'out':
        clear = b''
        for item in argv[4:]:
            record_type, body = item.split(':')
            clear += record(int(record_type, 16), bytes.fromhex(body))
    else:
        clear = record(0x0913, struct.pack('>QQ', 0x1122334455667788, 3))
        clear += record(0x8801, struct.pack('>qhQQ', 0, 30001, 0xA1A2A3A4A5A6A7A8, 0x0102030405060708))
    print(encrypt(key, iv, clear).hex())


if __name__ == '__main__':
    main(sys.argv)
