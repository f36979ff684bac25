#!/usr/bin/env python3
"""Makes golden_blob.hex, the key export blob the tests import and expect an export to equal.

It shares no code with the client: the key derivation is the argon2 command line (Debian package
argon2), the MAC the standard library's hmac, the cipher python3-cryptography. Run it from any
directory; it rewrites golden_blob.hex and golden_plaintext.json beside itself.
"""
import hashlib
import hmac
import json
import pathlib
import subprocess

from cryptography import x509
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = pathlib.Path(__file__).resolve().parent

PASSWORD = "correct horse battery staple"
SALT = b"zorbel-salt-0001"  # the command line takes the salt as text
IV = bytes(range(0xA0, 0xB0))
LOGIN = "alice@example.org"
HORIZONS = [(5001, 12, "svc-12"), (5002, 40, "")]


def derive(password: str, salt: bytes) -> bytes:
    out = subprocess.run(["argon2", salt.decode(), "-i", "-v", "13", "-t", "3", "-k", "4096", "-p", "1", "-l", "64",
                          "-r"], input=password.encode(), capture_output=True, check=True)
    return bytes.fromhex(out.stdout.decode().strip())


def main() -> None:
    key_pem = (HERE / "login_key.pem").read_text()
    cert_pem = (HERE / "login_cert.pem").read_text()
    certificate = x509.load_pem_x509_certificate(cert_pem.encode())
    subject_key_id = certificate.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest

    document = {
        "version": 1,
        "login": LOGIN,
        "key_pairs": [{"subjectKeyId": subject_key_id.hex(), "privateKey": key_pem, "certificate": cert_pem}],
        "horizons": [{"id": str(chat), "first_message_id": str(first), "first_service_message_id": service}
                     for chat, first, service in HORIZONS],
    }
    # The client writes its objects with their keys in ascending order, without blanks.
    text = json.dumps(document, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode()

    keys = derive(PASSWORD, SALT)
    mac = hmac.new(keys[:32], text, hashlib.sha256).digest()
    padder = padding.PKCS7(128).padder()
    padded = padder.update(text) + padder.finalize()
    encryptor = Cipher(algorithms.AES(keys[32:]), modes.CBC(IV)).encryptor()
    ciphertext = encryptor.update(padded) + encryptor.finalize()

    (HERE / "golden_plaintext.json").write_bytes(text)
    (HERE / "golden_blob.hex").write_text((SALT + IV + mac + ciphertext).hex() + "\n")


if __name__ == "__main__":
    main()
