#!/usr/bin/env python3
"""Writes the file list of a modified chat's last message, as the login's answer carries it.

The bytes are put together item by item from the documented layouts, independently of the C++
reader they check: the outer list is a big-endian QDataStream list of byte arrays (a 32-bit count,
then each array as a 32-bit length and its bytes); each array holds one file record in the message
service's binary record form: "{", the record's data version as 32 bits, its fields in order
(file id, URL, size, and the metadata list as "{", a 16-bit count, each item as "{" key, MIME type,
value "}", then "}"), and "}". Run from anywhere; the file lands beside this script. The test
expects exactly the values below.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

BEGIN = b'\x7b'
END = b'\x7d'


def u16(v): return struct.pack('>H', v)
def u32(v): return struct.pack('>I', v)
def i64(v): return struct.pack('>q', v)


def byte_array(v):
    return u32(len(v)) + v


def metadata_item(key, mime_type, value):
    return BEGIN + byte_array(key) + byte_array(mime_type) + byte_array(value) + END


def file_record(file_id, url, size, metadata):
    listed = BEGIN + u16(len(metadata)) + b''.join(metadata_item(*m) for m in metadata) + END
    return BEGIN + u32(1) + byte_array(file_id) + byte_array(url) + i64(size) + listed + END


FILES = [
    # The URL carries a zero byte and junk after it: the download address ends at the zero.
    (b'file-1', b'https://files.example.org/f/1\x00junk', 1048576,
     [(b'name', b'text/plain', b'report.pdf'), (b'width', b'', b'640')]),
    (b'file-2', b'https://files.example.org/f/2', 77, []),
]


def main():
    body = u32(len(FILES)) + b''.join(byte_array(file_record(*f)) for f in FILES)
    with open(os.path.join(HERE, 'modified_chats_files.bin'), 'wb') as out:
        out.write(body)


if __name__ == '__main__':
    main()
