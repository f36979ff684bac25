"""The frontend's side of signing in: the nonce after the handshake, both ClientLogin layouts, the
signature over the nonce checked with the certificate registered for its id, the login result, and
the answers to the four requests a certificate login carries; built from the wire layouts alone.

    0x0814 nonce (server)        bytes nonce
    0x084A certificate login     i32 build, i8 test mark, i16 API, i8 OS, bytes OS version, i8, i8,
                                 bytes login hash, i64 device hash, bytes device name, u64 opaque,
                                 u64 certificate id, bytes signature, i32 0, host, i32 flags,
                                 u64 settings hash, bytes language, bytes language, i32 count,
                                 count x (i16 code, bytes payload)
    0x0865 password login        i32, i8, i16, i8, bytes OS version, i8, i8, bytes login hash,
                                 i64 device hash, bytes device unique hash, bytes device name,
                                 u64 opaque, bytes password, i32 flags, u64 settings hash, bytes,
                                 bytes, bytes two-factor code
    0x8801 login result          u64 opaque, u64 result, bytes token; when the result is 0: i8
                                 certificate flag, [bytes root when the flag is set], i8 device
                                 count, i64 server time (ms), bytes text mark
    embedded, each led by its own u64 opaque:
    0x0B4B u64 own certs hash -> 0x8B4B opaque, result; result 0: i8 hash matches; 0: list<bytes>
    0x0868 datetime, i32 1    -> 0x8868 chunked body: u64 result, i32 count, the items
    0x0B5A                    -> 0x8B5A opaque, result, bytes content certificate
    0x086A                    -> 0x886A opaque, result, list<i64> chat ids
"""

import hashlib
import os
import time

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

import frames
import qtstream
import totp

NONCE, CERT_LOGIN, PASSWORD_LOGIN, LOGIN_RESULT = 0x0814, 0x084A, 0x0865, 0x8801
OWN_CERTS, MODIFIED_CHATS, CONTENT_CERT, UNREAD_SERVICE_CHATS = 0x0B4B, 0x0868, 0x0B5A, 0x086A
CODES = frozenset({CERT_LOGIN, PASSWORD_LOGIN})
ANSWER_BIT = 0x8000
DEFAULT_NONCE_SIZE = 32

CERT_LOGIN_TYPES = ["i32", "i8", "i16", "i8", "bytes", "i8", "i8", "bytes", "i64", "bytes", "u64", "u64", "bytes",
                    "i32", "host", "i32", "u64", "bytes", "bytes", "i32"]
PASSWORD_LOGIN_TYPES = ["i32", "i8", "i16", "i8", "bytes", "i8", "i8", "bytes", "i64", "bytes", "bytes", "u64",
                        "bytes", "i32", "u64", "bytes", "bytes", "bytes"]
# Field positions of both layouts.
CERT_FIELDS = {"build": 0, "test_mark": 1, "api": 2, "os": 3, "os_version": 4, "login_hash": 7, "device_hash": 8,
               "device_name": 9, "opaque": 10, "cert_id": 11, "signature": 12, "address": 14, "flags": 15,
               "settings_hash": 16, "language": 17, "language_again": 18}
PASSWORD_FIELDS = {"build": 0, "test_mark": 1, "api": 2, "os": 3, "os_version": 4, "login_hash": 7,
                   "device_hash": 8, "device_unique_hash": 9, "device_name": 10, "opaque": 11, "flags": 13,
                   "settings_hash": 14, "language": 15, "language_again": 16, "two_factor": 17}

# What the frontend answers when the login itself does not hold.
CERTIFICATE_NOT_FOUND = 0x4000000500000015
NO_SUCH_USER = 0x400000050000001B
BAD_PASSWORD = 0x4000000500000020
TWO_FACTOR_NEEDED = 0x400000050000003C
TWO_FACTOR_WRONG = 0x400000050000003D
# The device of the login was removed from the account; the client confirms it with 0x0A27.
DEVICE_REMOVED = 0x4000000500000042


def login_hash_of(login):
    """The SHA-256 of the login up to its first zero byte, lower-cased."""
    text = login.encode("utf-8").split(b"\0", 1)[0].decode("utf-8", "replace")
    return hashlib.sha256(text.lower().encode("utf-8")).digest()


def serial_id(certificate):
    """The serial number's low 64 bits, as the client names its login certificate."""
    return certificate.serial_number & 0xFFFFFFFFFFFFFFFF


def verify_signature(certificate, nonce, signature):
    """-> None when the signature over the nonce holds, else why not."""
    key = certificate.public_key()
    try:
        if isinstance(key, ec.EllipticCurvePublicKey):
            key.verify(signature, nonce, ec.ECDSA(hashes.SHA256()))
        elif isinstance(key, rsa.RSAPublicKey):
            key.verify(signature, nonce, padding.PKCS1v15(), hashes.SHA256())
        else:
            return "key of the certificate is neither EC nor RSA"
    except InvalidSignature:
        return "signature does not verify"
    return None


def _bytes(value):
    return b"" if value is None else bytes.fromhex(value)


def _fields(pairs):
    return qtstream.encode_fields([[type_text, value] for type_text, value in pairs])


class Accounts:
    """Certificates by id and password logins by login hash, and how the frontend answers logins."""

    def __init__(self):
        self.enabled = False
        self.certificates = {}
        self.passwords = {}
        self.nonce_size = DEFAULT_NONCE_SIZE
        self.nonce = None
        self.result = 0
        # Results for the next logins in turn, before "result" holds again.
        self.results = []
        self.token = b""
        self.root_certificate = None
        self.device_count = 1
        self.server_time_ms = None
        self.text_mark = b""
        self.answer_opaque = None
        self.bad_signature_result = CERTIFICATE_NOT_FOUND
        self.own_certs = {"result": 0, "hash_matches": False, "certs": []}
        self.modified_chats = {"result": 0, "count": 0, "items": ""}
        self.content_cert = {"result": 0, "cert": ""}
        self.unread_service_chats = {"result": 0, "chat_ids": []}
        # Login hash -> (the two-factor secret its password logins must prove, the time in seconds
        # since the epoch to check codes at, None for now), or None; the stateful mode sets it to
        # read its users.
        self.two_factor_of = lambda login_hash: None
        # Certificate id -> why a login with it is refused once its signature holds ((fault,
        # result), as a removed device's is), or None; the stateful mode sets it.
        self.certificate_refusal = lambda cert_id: None

    def register(self, command):
        """-> the registered account's keys."""
        if "certificate_pem" in command:
            certificate = x509.load_pem_x509_certificate(command["certificate_pem"].encode("ascii"))
            cert_id = (qtstream.to_int(command["cert_id"]) & 0xFFFFFFFFFFFFFFFF if "cert_id" in command
                       else serial_id(certificate))
            self.certificates[cert_id] = certificate
            return {"cert_id": str(cert_id)}
        login_hash = (login_hash_of(command["login"]) if "login" in command
                      else bytes.fromhex(command["login_hash"]))
        self.passwords[login_hash] = bytes.fromhex(command.get("password", ""))
        return {"login_hash": login_hash.hex()}

    def configure(self, command):
        for key in ("nonce_size", "result", "device_count", "server_time_ms", "answer_opaque",
                    "bad_signature_result"):
            if key in command:
                setattr(self, key, None if command[key] is None else qtstream.to_int(command[key]))
        if "results" in command:
            self.results = [qtstream.to_int(result) for result in command["results"]]
        if "nonce" in command:
            self.nonce = None if command["nonce"] is None else bytes.fromhex(command["nonce"])
        if "token" in command:
            self.token = _bytes(command["token"])
        if "root_certificate" in command:
            self.root_certificate = None if command["root_certificate"] is None else _bytes(command["root_certificate"])
        if "text_mark" in command:
            self.text_mark = command["text_mark"].encode("utf-8")
        for key in ("own_certs", "modified_chats", "content_cert", "unread_service_chats"):
            if key in command:
                getattr(self, key).update(command[key])
        self.enabled = bool(command.get("on", True))

    def make_nonce(self):
        return self.nonce if self.nonce is not None else os.urandom(self.nonce_size)

    def handle(self, code, payload, nonce):
        """-> (report, answers [(code, payload or chunked body)], the certificate id signed in or None)."""
        cert_login = code == CERT_LOGIN
        types = CERT_LOGIN_TYPES if cert_login else PASSWORD_LOGIN_TYPES
        try:
            values, rest = qtstream.decode_fields(types, payload)
            embedded = self._embedded(bytes.fromhex(rest), int(values[-1])) if cert_login else []
        except (qtstream.CodecError, ValueError) as error:
            return {"fault": "login cut short: %s" % error}, [], None
        names = CERT_FIELDS if cert_login else PASSWORD_FIELDS
        report = {name: values[index] for name, index in names.items()}
        report["variant"] = "certificate" if cert_login else "password"
        report["embedded"] = [{"code": command, "opaque": "%016x" % opaque, "payload": body.hex()}
                              for command, opaque, body in embedded]
        if cert_login:
            refusal = self._check_certificate(int(values[11]), nonce, _bytes(values[12]))
        else:
            refusal = self._check_password(_bytes(values[7]), _bytes(values[12]), _bytes(values[17]))
            report["password"] = values[12]
        if refusal is not None:
            report["fault"], result = refusal
        else:
            result = self.results.pop(0) if self.results else self.result
        report["result"] = str(result)
        opaque = int(values[10 if cert_login else 11]) if self.answer_opaque is None else self.answer_opaque
        answers = [(LOGIN_RESULT, self._login_result(opaque, result))]
        if result == 0 and cert_login:
            answers += [answer for answer in map(self._embedded_answer, embedded) if answer is not None]
        return report, answers, (int(values[11]) if result == 0 and cert_login else None)

    @staticmethod
    def _embedded(data, count):
        commands = []
        for _ in range(count):
            values, rest = qtstream.decode_fields(["i16", "bytes"], data)
            body = _bytes(values[1])
            if len(body) < frames.OPAQUE_SIZE:
                raise ValueError("embedded command 0x%04x without its opaque" % (values[0] & 0xFFFF))
            commands.append((values[0] & 0xFFFF, int.from_bytes(body[:8], "big"), body[8:]))
            data = bytes.fromhex(rest)
        if data:
            raise ValueError("%d bytes after the embedded commands" % len(data))
        return commands

    def _check_certificate(self, cert_id, nonce, signature):
        certificate = self.certificates.get(cert_id)
        if certificate is None:
            return "no certificate registered for id %d" % cert_id, CERTIFICATE_NOT_FOUND
        if nonce is None:
            return "no nonce was sent on this connection", self.bad_signature_result
        fault = verify_signature(certificate, nonce, signature)
        if fault is not None:
            return fault, self.bad_signature_result
        return self.certificate_refusal(cert_id)

    def _check_password(self, login_hash, password, two_factor_code):
        if login_hash not in self.passwords:
            return "no account for login hash %s" % login_hash.hex(), NO_SUCH_USER
        if self.passwords[login_hash] != password:
            return "password differs", BAD_PASSWORD
        two_factor = self.two_factor_of(login_hash)
        if two_factor is None:
            return None
        secret, at = two_factor
        if not two_factor_code:
            return "two-factor code needed", TWO_FACTOR_NEEDED
        if not totp.matches(secret.decode("utf-8", "replace"), two_factor_code.decode("utf-8", "replace"), at):
            return "two-factor code differs", TWO_FACTOR_WRONG
        return None

    def _login_result(self, opaque, result):
        answer = _fields([("u64", opaque), ("u64", result), ("bytes", self.token.hex())])
        if result != 0:
            return answer
        server_time = self.server_time_ms if self.server_time_ms is not None else int(time.time() * 1000)
        if self.root_certificate is None:
            answer += _fields([("i8", 0)])
        else:
            answer += _fields([("i8", 1), ("bytes", self.root_certificate.hex())])
        return answer + _fields([("u8", self.device_count & 0xFF), ("i64", server_time),
                                 ("bytes", self.text_mark.hex())])

    def modified_chats_for(self, question):
        """The answer to a login's modified-chats question (its bytes after the opaque: datetime,
        i32 1) -> {"result", "count", "items": HEX}; here the scripted one."""
        return self.modified_chats

    def _embedded_answer(self, command):
        code, opaque, question = command
        head = [("u64", opaque)]
        if code == OWN_CERTS:
            result = qtstream.to_int(self.own_certs["result"])
            fields = head + [("u64", result)]
            if result == 0:
                fields.append(("bool", bool(self.own_certs["hash_matches"])))
                if not self.own_certs["hash_matches"]:
                    fields.append(("list<bytes>", self.own_certs["certs"]))
            return code | ANSWER_BIT, _fields(fields)
        if code == MODIFIED_CHATS:
            answer = self.modified_chats_for(question)
            body = _fields([("u64", qtstream.to_int(answer["result"])),
                            ("i32", qtstream.to_int(answer["count"]))]) + _bytes(answer["items"])
            return code | ANSWER_BIT, {"opaque": opaque, "body": body}
        if code == CONTENT_CERT:
            return code | ANSWER_BIT, _fields(head + [("u64", qtstream.to_int(self.content_cert["result"])),
                                                      ("bytes", self.content_cert["cert"])])
        if code == UNREAD_SERVICE_CHATS:
            return code | ANSWER_BIT, _fields(head + [
                ("u64", qtstream.to_int(self.unread_service_chats["result"])),
                ("list<i64>", self.unread_service_chats["chat_ids"])])
        return None

    def state(self):
        return {"on": self.enabled, "cert_ids": sorted(str(cert_id) for cert_id in self.certificates),
                "login_hashes": sorted(login_hash.hex() for login_hash in self.passwords)}
