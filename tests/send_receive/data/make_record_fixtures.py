#!/usr/bin/env python3
"""Writes the queue-row, inline-body and link-preview fixtures of the message record tests.

The bytes are put together item by item from the documented layouts (big-endian QDataStream
items), independently of the C++ writers they check. Run from anywhere; the files land beside
this script. The tests build the same records field by field, so a value changed here must be
changed there too.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def i8(v): return struct.pack('>b', v)
def i16(v): return struct.pack('>h', v)
def u16(v): return struct.pack('>H', v)
def i32(v): return struct.pack('>i', v)
def u32(v): return struct.pack('>I', v)
def i64(v): return struct.pack('>q', v)
def boolean(v): return b'\x01' if v else b'\x00'


def byte_array(v):
    """None is the null array."""
    return u32(0xFFFFFFFF) if v is None else u32(len(v)) + v


def string(v):
    """A 32-bit byte length, then UTF-16 code units; None is the null string."""
    if v is None:
        return u32(0xFFFFFFFF)
    data = v.encode('utf-16-be')
    return u32(len(data)) + data


def byte_list(items, count=None):
    return u32(len(items) if count is None else count) + b''.join(byte_array(i) for i in items)


def ipv4(text):
    return i8(0) + bytes(int(p) for p in text.split('.'))


# The outgoing message every upload row carries.
ATTRIBUTES = (i8(1) + byte_array(b'photo.jpg') + byte_array(b'image/jpeg') + byte_array(b'Ann')
              + byte_array(b'\x89PNG') + byte_array(b'hello') + i64(0x10) + i64(0) + i64(987654321012)
              + i64(42) + byte_array(b'17') + byte_array(b'\x00\x01pv') + boolean(True)
              + byte_array(b'https://example.org/a') + boolean(False))
# The pair list and the devices are always empty in this form.
DESTINATION = (i8(2) + byte_array(b'me-hash') + byte_list([b'peer-hash']) + i32(0) + i64(7)
               + byte_array(b'dd') + u32(0) * 3 + boolean(True))
HEADER_HASH = bytes([0x11]) * 32
FILE_HASH = bytes([0x22]) * 32


def upload_row(version, blocks_path, mention_count=None):
    row = i8(version) + ATTRIBUTES + DESTINATION + string('/c/photo.jpg') + string(blocks_path)
    if version >= 3:
        row += byte_array(HEADER_HASH)
    row += i64(1040) + i64(1024) + i16(3) + i64(512) + byte_array(FILE_HASH) + i64(55)
    if version >= 4:
        row += boolean(True)
    if version >= 5:
        row += i64(4096) + i64(1024)
    if version >= 6:
        row += byte_list([b'm1', b'm2'], mention_count)
    if version >= 7:
        # The id of the upload's first row.
        row += i64(21)
    return row


def device_file():
    return (i64(9001) + i64(-5) + i64(77) + i64(123456) + byte_array(b'op1') + i32(-2) + byte_array(b'sender-hash')
            + i64(31) + i64(987654321012) + ipv4('10.1.2.3') + i64(64) + i32(3) + i32(-4)
            + byte_array(bytes([0x33]) * 32) + i16(2) + i16(-7) + byte_array(None))


def download_row(version, files_count=None):
    row = i8(version) + device_file() + i32(0x5a) + i16(4) + i32(2) + string('/dl/77') + u32(3)
    if version >= 2:
        files = [(b'https://files.example.org/1', 100), (b'https://files.example.org/2', 200)]
        row += boolean(True) + i8(2) + string('https://files.example.org/1')
        row += u32(len(files) if files_count is None else files_count)
        row += b''.join(byte_array(url) + i64(size) for url, size in files)
        # 2026-12-17T09:30:00.250Z
        row += string('chat/sub') + string('name.jpg') + boolean(True) + i64(1797499800250)
    return row


def inline_text_single_chat():
    # fileName, thumbnail, attributes, chat id and preview absent: bits 1, 2, 4, 5 and 8.
    return (i16(0x0136) + byte_array(b'com.zorbel.textmessage') + byte_array(b'me-hash') + byte_array(b'hi there')
            + byte_list([b'peer-hash']) + i64(987654321012))


def preview():
    title = 'Caf\u00e9'.encode('utf-8') + b'\x00pad'
    return (byte_array(b'https://example.org/a') + byte_array(b'example.org/a') + byte_array(title)
            + byte_array(None) + byte_array(b'') + i32(640) + i32(480) + i32(-1) + byte_array(b'JPEGDATA')
            + byte_array(b'SIGNATURE'))


FIXTURES = {
    'upload_row_v2_hex_dir.bin': upload_row(2, '/up/a1b2c3d4e5'),
    'upload_row_v2_message_dir.bin': upload_row(2, '/up/987654321012/0'),
    'upload_row_v3.bin': upload_row(3, '/up/987654321012/0'),
    'upload_row_v6.bin': upload_row(6, '/up/987654321012/0'),
    'upload_row_v6_mentions_forged.bin': upload_row(6, '/up/987654321012/0', mention_count=0x7FFFFFFF),
    'upload_row_v7.bin': upload_row(7, '/up/987654321012/0'),
    'download_row_v1.bin': download_row(1),
    'download_row_v2.bin': download_row(2),
    'download_row_v2_files_forged.bin': download_row(2, files_count=0xFFFFFFFF),
    'inline_text_single_chat.bin': inline_text_single_chat(),
    'inline_non_secret_only.bin': i16(0x0800),
    'preview.bin': preview(),
}

if __name__ == '__main__':
    for name, data in FIXTURES.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)
