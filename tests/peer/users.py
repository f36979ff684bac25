"""The stateful frontend's accounts: users made by the sign-up commands or by the script, their
registration sessions and verification codes, the certificates issued to them, and what each keeps on
the server (contact list, block list, published vCard and avatar, the vCards it saves for contacts).

A user is named by its user hash: the login hash (SHA-256 of the lower-cased credential) of the
login, phone number or e-mail address it signed up with.
"""

import os
import secrets
import time

from cryptography import x509
from cryptography.x509.oid import NameOID

import login
import qtstream
import totp

# Contact flags the server sets: bit 0 marks an entry the user removed.
CONTACT_REMOVED = 0x0001


def now_ms():
    return int(time.time() * 1000)


class Contact:
    def __init__(self, contact_hash, server_data, flags=0):
        self.hash = contact_hash
        # When the entry last changed, in ms since the epoch: what a read "since" compares.
        self.server_data = server_data
        self.flags = flags

    def to_json(self):
        return {"hash": self.hash.hex(), "server_data": str(self.server_data), "flags": self.flags}


class User:
    def __init__(self, user_hash, credential=b""):
        self.hash = user_hash
        self.credential = credential
        self.password = None
        self.contacts = {}
        self.blocked = []
        self.vcard = b""
        self.avatar = b""
        # The login hashes the last publish named: whose contacts see the published vCard.
        self.vcard_receivers = []
        # Login hash -> (vCard, avatar) the user keeps for that contact.
        self.contact_vcards = {}
        # Publishes that changed the vCard or avatar: the number of the last one told to the others.
        self.profile_notices = 0
        self.two_factor_key = None
        self.cert_ids = []
        # Encryption certificates the script gave the user, besides those issued here.
        self.certificates = []
        # Device hash -> the account's device (account_devices.py), in the order they joined.
        self.devices = {}
        # Device hash -> {"removed_ms", "seen", "cert_ids"}: devices removed and not signed in anew.
        self.removed_devices = {}
        # Login certificates of removed devices: their logins are refused.
        self.revoked_cert_ids = set()

    def __setstate__(self, kept):
        # A user kept by an older run lacks what came later: it starts with the defaults.
        self.__init__(kept["hash"])
        self.__dict__.update(kept)

    def set_contact(self, contact_hash, flags_set=0, flags_cleared=0, clock=None):
        """clock: the time to stamp the change with (ms), None for now."""
        contact = self.contacts.get(contact_hash)
        # Each change gets a later stamp than the last one, even within one millisecond.
        stamp = max([now_ms() if clock is None else clock] + [entry.server_data + 1 for entry in self.contacts.values()])
        if contact is None:
            contact = self.contacts[contact_hash] = Contact(contact_hash, stamp)
        contact.flags = (contact.flags | flags_set) & ~flags_cleared & 0xFFFF
        contact.server_data = stamp

    def contacts_since(self, since):
        """Entries changed after since (ms); 0 reads the whole list, removed entries left out."""
        if since == 0:
            return [contact for contact in self.contacts.values() if not contact.flags & CONTACT_REMOVED]
        return [contact for contact in self.contacts.values() if contact.server_data > since]

    def to_json(self, hex_fields):
        state = {"user_hash": self.hash.hex(), "credential": self.credential.decode("utf-8", "replace"),
                 "has_password": self.password is not None,
                 "contacts": [contact.to_json() for contact in self.contacts.values()],
                 "blocked": [blocked.hex() for blocked in self.blocked],
                 "vcard_receivers": [receiver.hex() for receiver in self.vcard_receivers],
                 "contact_vcards": {contact_hash.hex(): dict(hex_fields("vcard", vcard), **hex_fields("avatar", avatar))
                                    for contact_hash, (vcard, avatar) in self.contact_vcards.items()},
                 "two_factor": self.two_factor_key is not None,
                 "cert_ids": [str(cert_id) for cert_id in self.cert_ids],
                 "devices": [device.to_json() for device in self.devices.values()],
                 "removed_devices": [{"hash": str(device_hash), "removed_ms": removal["removed_ms"],
                                      "seen": removal["seen"]}
                                     for device_hash, removal in self.removed_devices.items()]}
        state.update(hex_fields("vcard", self.vcard))
        state.update(hex_fields("avatar", self.avatar))
        return state


class Session:
    """A sign-up by phone number or e-mail address waiting for its code."""

    def __init__(self, credential, login_type, password, code):
        self.id = os.urandom(16)
        self.credential = credential
        self.login_type = login_type
        self.password = password
        self.code = code

    def to_json(self):
        return {"session_id": self.id.hex(), "credential": self.credential.decode("utf-8", "replace"),
                "login_hash": login.login_hash_of(self.credential.decode("utf-8", "replace")).hex(),
                "login_type": self.login_type, "code": self.code}


class Users:
    """Every user of the stateful frontend, the open registration sessions and the certificate
    requests waiting for CertMake."""

    def __init__(self):
        self.users = {}
        self.sessions = {}
        # Certificate id -> user hash, for the certificates the CA issued.
        self.cert_users = {}
        # reqId -> (user hash, encryption certificate PEM, login certificate PEM, login cert id).
        self.issued = {}
        # Login cert id -> the first message id its device may read: messages posted before the
        # certificate existed were sealed for the user's other devices only.
        self.horizons = {}
        self.next_request_id = 1
        # A fixed time for contact changes (ms), None for the real clock.
        self.clock = None

    @staticmethod
    def hash_of(credential):
        return login.login_hash_of(credential.decode("utf-8", "replace"))

    def user(self, user_hash, create=True):
        found = self.users.get(user_hash)
        if found is None and create:
            found = self.users[user_hash] = User(user_hash)
        return found

    def new_code(self, fixed):
        return fixed if fixed is not None else "%06d" % secrets.randbelow(1000000)

    def open_session(self, credential, login_type, password, fixed_code):
        session = Session(credential, login_type, password, self.new_code(fixed_code))
        self.sessions[session.id] = session
        return session

    def complete(self, credential, password):
        """Makes the user of a credential (or finds it) and sets its password -> (user, existed)."""
        user_hash = self.hash_of(credential)
        existed = user_hash in self.users
        user = self.user(user_hash)
        user.credential = credential
        user.password = password
        return user, existed

    def script_hash(self, command):
        """The user a script command names by "login" or "login_hash"."""
        return (self.hash_of(command["login"].encode("utf-8")) if "login" in command
                else bytes.fromhex(command["login_hash"]))

    def script(self, command):
        """{"op": "user", ...}: makes or changes a user from the script -> its hash."""
        secret = str(command.get("two_factor_secret", ""))
        # Checked first, so that a refused command changes nothing.
        if secret and totp.secret_bytes(secret) is None:
            raise ValueError("the two-factor secret is not base32")
        user_hash = self.script_hash(command)
        user = self.user(user_hash)
        if "login" in command:
            user.credential = command["login"].lower().encode("utf-8")
        if "vcard" in command:
            user.vcard = bytes.fromhex(command["vcard"])
        if "avatar" in command:
            user.avatar = bytes.fromhex(command["avatar"])
        for contact in command.get("contacts", []):
            user.set_contact(bytes.fromhex(contact), clock=self.clock)
        if "blocked" in command:
            user.blocked = [bytes.fromhex(blocked) for blocked in command["blocked"]]
        if "certificates" in command:
            user.certificates = [bytes.fromhex(certificate) for certificate in command["certificates"]]
        if "two_factor_secret" in command:
            user.two_factor_key = secret.encode("utf-8") if secret else None
        return user_hash

    def certificates_of(self, user_hash):
        """The user's encryption certificates: the scripted ones, then those issued here (PEM). Of an
        issued pair that is the device's P-256 login certificate: message keys are wrapped by ECDH
        for each device, and a client passes RSA certificates by. A device that renewed its keys
        is answered with its newest certificate only; a removed device with none."""
        user = self.users.get(user_hash)
        scripted = user.certificates if user is not None else []
        revoked = user.revoked_cert_ids if user is not None else set()
        newest = {}
        for request_id in sorted(self.issued):
            issued = self.issued[request_id]
            if issued[0] == user_hash and issued[3] not in revoked:
                # Bytes that are no certificate name no device: each stands for itself.
                device = _device_or_none(issued[2])
                newest[issued[2] if device is None else device] = issued[2]
        return scripted + list(newest.values())

    def issue(self, user_hash, enc_pem, login_pem, login_cert_id, horizon=0):
        request_id = self.next_request_id
        self.next_request_id += 1
        # A device that renews its keys read its chats before: it keeps its first certificate's
        # horizon, and only a device new to the account starts from the messages posted now.
        device = _device_or_none(login_pem)
        for earlier in self.issued.values():
            if device is not None and earlier[0] == user_hash and _device_or_none(earlier[2]) == device:
                horizon = min(horizon, self.horizon_of(earlier[3]))
        self.issued[request_id] = (user_hash, enc_pem, login_pem, login_cert_id)
        self.horizons_kept()[login_cert_id] = horizon
        return request_id

    def horizons_kept(self):
        # A state kept by an older run has none.
        if not hasattr(self, "horizons"):
            self.horizons = {}
        return self.horizons

    def horizon_of(self, cert_id):
        """The first message id a device signed in with that login certificate may read; 0 (all)
        for a certificate not issued here."""
        return self.horizons_kept().get(cert_id, 0)

    def bind_certificate(self, cert_id, user_hash):
        self.cert_users[cert_id] = user_hash
        user = self.user(user_hash)
        if cert_id not in user.cert_ids:
            user.cert_ids.append(cert_id)

    def user_of_certificate(self, cert_id, certificate):
        """The user a certificate login signs in: the one it was issued to or bound to; else the
        common name read as a user hash in hex; else the common name taken as a login."""
        if cert_id in self.cert_users:
            return self.cert_users[cert_id]
        names = certificate.subject.get_attributes_for_oid(NameOID.COMMON_NAME) if certificate else []
        common_name = names[0].value if names else ""
        try:
            decoded = bytes.fromhex(common_name)
            if len(decoded) == 32:
                return decoded
        except ValueError:
            pass
        return login.login_hash_of(common_name)

    def codes(self):
        return [session.to_json() for session in self.sessions.values()]

    def state(self, hex_fields):
        return {"users": [user.to_json(hex_fields) for user in self.users.values()], "codes": self.codes(),
                "certificate_users": {str(cert_id): user_hash.hex() for cert_id, user_hash in self.cert_users.items()}}


def device_of(certificate_pem):
    """The device a certificate names: its subject's serialNumber (the whole subject without one)."""
    subject = x509.load_pem_x509_certificate(certificate_pem).subject
    serials = subject.get_attributes_for_oid(NameOID.SERIAL_NUMBER)
    return serials[0].value if serials else subject.rfc4514_string()


def _device_or_none(certificate_pem):
    """The device a certificate names, or None for bytes that are no certificate."""
    try:
        return device_of(certificate_pem)
    except ValueError:
        return None


def to_u64(value):
    return qtstream.to_int(value) & 0xFFFFFFFFFFFFFFFF
