#!/usr/bin/env python3
# Writes the seeds of the message file reader's fuzz target (fuzz/seeds/files_joiner), with the
# target's fixed key and AAD, independently of the client's code.
#
#   make_fuzz_seeds.py OUTDIR
#
# Input layout: flags (1: content, 2: all downloaded), 16-bit block count, name length, name, then
# each block as a 16-bit length and its bytes (IV, ciphertext, tag). All big-endian.
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

KEY = bytes(range(0x10, 0x30))
AAD = bytes(range(0xa0, 0xb0))


def block(plain, iv_byte):
    iv = bytes([iv_byte]) * 16
    enc = Cipher(algorithms.AES(KEY), modes.GCM(iv)).encryptor()
    enc.authenticate_additional_data(AAD)
    return iv + enc.update(plain) + enc.finalize() + enc.tag


def seed(flags, count, name, blocks):
    out = struct.pack('>BHB', flags, count, len(name)) + name
    for b in blocks:
        out += struct.pack('>H', len(b)) + b
    return out


def flip_last(b):
    return b[:-1] + bytes([b[-1] ^ 1])


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    hello = block(b'hello world', 1)
    seeds = {
        'one_block': seed(3, 1, b'notes.txt', [hello]),
        'three_blocks_empty_middle': seed(3, 3, b'a.bin', [block(b'A' * 300, 2), block(b'', 3), block(b'C', 4)]),
        'blocks_still_to_come': seed(1, 1, b'notes.txt', [hello]),
        'no_block': seed(3, 0, b'empty', []),
        'no_content': seed(2, 1, b'notes.txt', [hello]),
        'bad_tag': seed(3, 1, b'notes.txt', [flip_last(hello)]),
        'iv_only': seed(3, 1, b'x', [hello[:16]]),
        'iv_cut': seed(3, 1, b'x', [hello[:10]]),
        'second_missing': seed(3, 2, b'x', [hello]),
        'count_254': seed(3, 254, b'x', [hello]),
        'count_65535': seed(3, 65535, b'x', [hello]),
        'parent_name': seed(3, 1, b'../../etc/passwd', [hello]),
        'dot_dot_name': seed(3, 1, b'..', [hello]),
        'nul_and_controls': seed(3, 1, b'a\x00/../b\x01\x7f', [hello]),
        'backslashes': seed(3, 1, b'..\\..\\win.ini', [hello]),
    }
    for name, data in seeds.items():
        with open(os.path.join(outdir, name + '.bin'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
