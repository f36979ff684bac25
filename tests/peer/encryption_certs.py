"""The stateful frontend's encryption certificates: those of a user's devices and of a group's
members, the own devices' list a certificate login asks for, and devices the script makes; built
from the wire layouts alone.

    0x0B50 user's certificates   u64 opaque, bytes receiver login hash, u64 known hash
                                 -> 0x8B50 opaque, result, i8 find result, list<bytes>
    0x0B51 group's certificates  u64 opaque, i64 group id, u64 known hash
                                 -> 0x8B51 in parts (opaque, part, chunk): i64 group id,
                                    i8 find result, list<bytes>
    0x0B4B own certificates      (embedded in the certificate login) u64 opaque, u64 known hash
                                 -> 0x8B4B opaque, result; result 0: i8 hash matches; 0: list<bytes>

A user's certificates are those the script gave it ({"op": "user", "certificates": ...} or
{"op": "device_certificate"}), then those the sign-up issued to it; a group's are those of its
members in member order (a group of the stateful mode, else "groups" of its settings). The known
hash is the certificate-set hash of cityhash.py: when it equals the hash of a non-empty current set,
the answer says so (find result 1, hash matches 1) and carries no list; otherwise find result 0
and the whole list. A result forced by the stateful mode's "results" goes out with find result 0
and an empty list (0x8B51 has no result field: the body is then the group id, 0 and the empty list).
"""

import datetime
import secrets

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID

import cityhash
import frames
import qtstream

USER_CERTS, GROUP_CERTS, OWN_CERTS = 0x0B50, 0x0B51, 0x0B4B
CODES = frozenset({USER_CERTS, GROUP_CERTS})
ANSWER_BIT = 0x8000
FIND_MATCHES = 1
# Device certificates the script makes outlive every test run.
DEVICE_DAYS = 365


def _fields(pairs):
    return qtstream.encode_fields([list(pair) for pair in pairs])


def _match(certificates, known_hash):
    """-> (find result, the list to send as hex)."""
    if certificates and known_hash == cityhash.certificates_hash(certificates):
        return FIND_MATCHES, []
    return 0, [certificate.hex() for certificate in certificates]


class EncryptionCerts:
    def __init__(self, state):
        self.state = state

    def user_certificates(self, user_hash):
        return self.state.users.certificates_of(user_hash)

    def group_members(self, group_id):
        group = self.state.group_chats.groups.get(group_id)
        if group is not None:
            return list(group.members)
        scripted = self.state.settings["groups"].get(group_id)
        return None if scripted is None else [bytes.fromhex(member) for member in scripted]

    def handle(self, code, payload):
        """-> (report, the answer's frames); no frames for a request cut short."""
        second = "bytes" if code == USER_CERTS else "i64"
        try:
            (opaque, target, known), _ = qtstream.decode_fields(["u64", second, "u64"], payload)
        except (qtstream.CodecError, ValueError) as error:
            return {"fault": "request cut short: %s" % error}, []
        opaque, known = int(opaque), int(known)
        forced = self.state.results.get(code, 0)
        report = {"opaque": "%016x" % opaque, "result": str(forced), "known_hash": str(known)}
        if code == USER_CERTS:
            user_hash = bytes.fromhex(target or "")
            report["user_hash"] = user_hash.hex()
            certificates = [] if forced else self.user_certificates(user_hash)
            find, listed = _match(certificates, known)
            report.update(count=len(certificates), find_result=find)
            answer = _fields([("u64", opaque), ("u64", forced), ("u8", find), ("list<bytes>", listed)])
            return report, [frames.encode_frame(code | ANSWER_BIT, answer)]
        group_id = int(target)
        report["group_id"] = str(group_id)
        members = None if forced else self.group_members(group_id)
        if members is None and not forced:
            report["fault"] = "no such group"
        certificates = [certificate for member in members or [] for certificate in self.user_certificates(member)]
        find, listed = _match(certificates, known)
        report.update(count=len(certificates), find_result=find)
        body = _fields([("i64", group_id), ("u8", find), ("list<bytes>", listed)])
        count = self.state.parts.get(GROUP_CERTS, 0)
        parts = frames.split_in(body, count) if count else frames.split_body(body)
        return report, frames.encode_chunks(code | ANSWER_BIT, opaque, parts)

    def own_certs_answer(self, user_hash, opaque, embedded_payload):
        """The 0x8B4B answer to an embedded 0x0B4B (its payload after the opaque) of a login that
        signed in as the user -> (report, frame)."""
        try:
            (known,), _ = qtstream.decode_fields(["u64"], embedded_payload)
        except (qtstream.CodecError, ValueError):
            known = 0
        certificates = self.user_certificates(user_hash)
        find, listed = _match(certificates, int(known))
        fields = [("u64", opaque), ("u64", 0), ("u8", find)] + ([] if find else [("list<bytes>", listed)])
        report = {"known_hash": str(known), "count": len(certificates), "hash_matches": bool(find)}
        return report, frames.encode_frame(OWN_CERTS | ANSWER_BIT, _fields(fields))

    def make_device(self, ca, command):
        """{"op": "device_certificate"}: a P-256 key (an RSA-2048 one with "rsa": true) and a
        certificate issued by the root for a device of the user, kept among its certificates -> the
        op's results."""
        user_hash = self.state.users.script_hash(command)
        device_id = (qtstream.to_int(command["device_id"]) & 0xFFFFFFFFFFFFFFFF if "device_id" in command
                     else secrets.randbits(63) + 1)
        key = (rsa.generate_private_key(public_exponent=65537, key_size=2048) if command.get("rsa")
               else ec.generate_private_key(ec.SECP256R1()))
        subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, user_hash.hex()),
                             x509.NameAttribute(NameOID.SERIAL_NUMBER, "%016x" % device_id)])
        now = datetime.datetime.now(datetime.timezone.utc)
        certificate = (x509.CertificateBuilder()
                       .subject_name(subject)
                       .issuer_name(ca.certificate.subject)
                       .public_key(key.public_key())
                       .serial_number(x509.random_serial_number())
                       .not_valid_before(now - datetime.timedelta(days=1))
                       .not_valid_after(now + datetime.timedelta(days=DEVICE_DAYS))
                       .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                       .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                                    key_encipherment=True, data_encipherment=False,
                                                    key_agreement=True, key_cert_sign=False, crl_sign=False,
                                                    encipher_only=False, decipher_only=False), critical=True)
                       .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca.certificate.public_key()),
                                      critical=False)
                       .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
                       .sign(ca.key, hashes.SHA256()))
        pem = certificate.public_bytes(serialization.Encoding.PEM)
        user = self.state.users.user(user_hash)
        if command.get("replace"):
            user.certificates = []
        user.certificates.append(pem)
        key_pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption())
        ski = certificate.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest
        return {"user_hash": user_hash.hex(), "device_id": "%016x" % device_id, "certificate_pem": pem.decode("ascii"),
                "key_pem": key_pem.decode("ascii"), "subject_key_id": ski.hex(),
                "certificates": len(self.user_certificates(user_hash))}
