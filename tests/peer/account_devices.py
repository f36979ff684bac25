"""The stateful frontend's devices of each account, answering the device commands (devices.py gives
their layouts) of a connection signed in by certificate from its user's list.

A device joins its user's list at its first login answered 0 (by password or certificate), named by
the login's device hash, with its name, the address it came from, the time and the platform code its
login's OS version names (PLATFORMS; 0, no platform, for one it does not name); later logins of it
refresh the name and the address. Its record's server data is its number in
the account (1, 2, ...). 0x0825 lists the user's devices, 0x0824 renames the connection's own,
0x0826 removes another device of the account: its certificates are revoked and its open
connections closed, and its next certificate login is refused with DEVICE_REMOVED, which the client
confirms with 0x0A27. A device does not remove itself (REJECTED), and a hash the account does not
have is answered MISSING. A password login from a removed device is a new sign-in: the device joins
the list again and its new certificates hold.
"""

import time

from cryptography import x509
from cryptography.x509.oid import NameOID

import devices
import login
import qtstream

DEVICE_REMOVED = login.DEVICE_REMOVED
MISSING = devices.DEFAULT_MISSING_RESULT
REJECTED = 0x4000000200000014
NAME_LIMIT = 128
# The record's platform byte by a word of the OS version text, the first that matches: Linux 1,
# Windows 2, macOS 3, Android 5, iOS 6 (Android's kernel is a Linux one, so it goes first).
PLATFORMS = [("android", 5), ("linux", 1), ("windows", 2), ("darwin", 3), ("macos", 3), ("mac os", 3),
             ("ios", 6)]
U64 = 0xFFFFFFFFFFFFFFFF


def now_ms():
    return int(time.time() * 1000)


class AccountDevice:
    """One device of an account, kept with the user (and with it in the state directory)."""

    def __init__(self, number, device_hash, name, registered_ms, ip, platform):
        self.number = number
        self.hash = device_hash
        self.name = name
        self.registered_ms = registered_ms
        self.ip = ip
        self.platform = platform
        # The login certificates the device signed in with.
        self.cert_ids = set()

    def encode(self):
        return qtstream.encode_fields([
            ["i64", self.number], ["u64", self.hash], ["bytes", self.name.hex()],
            ["datetime", {"utc_ms": self.registered_ms}], ["bytes", self.ip.hex()], ["i8", self.platform]])

    def to_json(self):
        return {"server_data": str(self.number), "hash": str(self.hash), "name": self.name.decode("utf-8", "replace"),
                "registered_ms": self.registered_ms, "ip": self.ip.decode("ascii", "replace"), "os": self.platform,
                "cert_ids": sorted(str(cert_id) for cert_id in self.cert_ids)}


def encode_list(listed):
    return qtstream.encode_fields([["u32", len(listed)]]) + b"".join(device.encode() for device in listed)


def platform_of(os_version):
    text = os_version.lower()
    return next((code for word, code in PLATFORMS if word in text), 0)


def _serial_device(certificate_pem):
    """The device hash a login certificate names in its subject's serialNumber, or None."""
    subject = x509.load_pem_x509_certificate(certificate_pem).subject
    serials = subject.get_attributes_for_oid(NameOID.SERIAL_NUMBER)
    try:
        return int(serials[0].value, 16) & U64 if serials else None
    except ValueError:
        return None


class AccountDevices:
    """The device lists of the stateful frontend's users; state gives the users."""

    def __init__(self, state):
        self.state = state
        # None, or on_joined(user hash, device): told of each device that joins an account that
        # already has another, after it joined.
        self.on_joined = None

    def signed_in(self, connection, report):
        """A login answered 0: the device joins (or stays in) its user's list."""
        user = self.state.users.user(connection.user_hash)
        device_hash = connection.device_hash or 0
        device = user.devices.get(device_hash)
        joins_others = device is None and bool(user.devices)
        name = bytes.fromhex(report.get("device_name") or "")
        peer_name = connection.transport.get_extra_info("peername") if getattr(connection, "transport", None) else None
        ip = (peer_name[0] if peer_name else "").encode("ascii", "replace")
        if device is None:
            number = max([entry.number for entry in user.devices.values()], default=0) + 1
            platform = platform_of(bytes.fromhex(report.get("os_version") or "").decode("utf-8", "replace"))
            device = user.devices[device_hash] = AccountDevice(number, device_hash, name, now_ms(), ip, platform)
            user.removed_devices.pop(device_hash, None)
        else:
            device.name, device.ip = name, ip
        if connection.signed_in == "certificate" and connection.cert_id is not None:
            device.cert_ids.add(connection.cert_id)
        if joins_others and self.on_joined is not None:
            self.on_joined(connection.user_hash, device)

    def refusal_of(self, cert_id):
        """Why a certificate login with that id is refused -> (fault, result), or None."""
        user_hash = self.state.users.cert_users.get(cert_id)
        user = self.state.users.users.get(user_hash) if user_hash is not None else None
        if user is not None and cert_id in user.revoked_cert_ids:
            return "the device of certificate %d was removed from the account" % cert_id, DEVICE_REMOVED
        return None

    def handle(self, connection, code, payload, connections):
        """A device command -> (report, the answer's payload or None)."""
        try:
            values, rest = qtstream.decode_fields(devices.REQUEST_TYPES[code], payload)
        except (qtstream.CodecError, ValueError) as error:
            return {"fault": "request cut short: %s" % error}, None
        if rest:
            return {"fault": "%d bytes after the request's fields" % (len(rest) // 2)}, None
        if code == devices.DELETION_SEEN:
            return self._deletion_seen(connection), None
        opaque = int(values[0])
        report = {"opaque": "%016x" % opaque}
        user = (self.state.users.user(connection.user_hash, create=False)
                if connection.signed_in == "certificate" else None)
        listed = []
        if user is None:
            report["fault"] = "not signed in by certificate"
            result = REJECTED
        elif code == devices.LIST_DEVICES:
            listed = list(user.devices.values())
            report["count"] = len(listed)
            result = 0
        elif code == devices.RENAME_CURRENT:
            result = self._rename(user, connection, bytes.fromhex(values[1] or ""), report)
        else:
            result = self._remove(user, connection, int(values[1]), connections, report)
        report["result"] = str(result)
        answer = qtstream.encode_fields([["u64", opaque], ["u64", result]])
        if code == devices.LIST_DEVICES:
            answer += encode_list(listed)
        return report, answer

    def _rename(self, user, connection, name, report):
        report["name_hex"] = name.hex()
        device = user.devices.get(connection.device_hash or 0)
        if device is None:
            report["fault"] = "the connection's device is not in the account"
            return MISSING
        device.name = name[:NAME_LIMIT]
        report["renamed"] = str(device.hash)
        return 0

    def _remove(self, user, connection, device_hash, connections, report):
        report["hash"] = str(device_hash)
        if device_hash == connection.device_hash:
            report["fault"] = "a device does not remove itself"
            return REJECTED
        device = user.devices.pop(device_hash, None)
        if device is None:
            report["fault"] = "no such device in the account"
            return MISSING
        revoked = device.cert_ids | self._issued_to(user.hash, device_hash)
        user.revoked_cert_ids |= revoked
        user.removed_devices[device_hash] = {"removed_ms": now_ms(), "seen": False, "cert_ids": revoked}
        closed = []
        for other in list(connections):
            if other.is_open() and other.signed_in is not None and other.user_hash == user.hash \
                    and other.device_hash == device_hash:
                other.close(abort=False)
                closed.append(other.id)
        report["closed"] = closed
        return 0

    def _issued_to(self, user_hash, device_hash):
        """The login certificate ids issued here to that device of the user."""
        return {cert_id for owner, _, login_pem, cert_id in self.state.users.issued.values()
                if owner == user_hash and _serial_device(login_pem) == device_hash}

    def _deletion_seen(self, connection):
        """0x0A27 from a connection whose login was refused as a removed device's: the removal is
        seen."""
        cert_id = getattr(connection, "refused_cert_id", None)
        user_hash = self.state.users.cert_users.get(cert_id) if cert_id is not None else None
        user = self.state.users.users.get(user_hash) if user_hash is not None else None
        for device_hash, removal in (user.removed_devices.items() if user is not None else ()):
            if cert_id in removal["cert_ids"]:
                removal["seen"] = True
                return {"seen": True, "hash": str(device_hash)}
        return {"seen": False, "fault": "no removed device's login was refused on this connection"}
