"""The devices of the stateful frontend's accounts, through the frames a client sends: each device
that signs in is listed with its record, renames itself, and removes another, which is dropped,
refused at its next certificate login until it signs in anew by password, and confirms that."""

import contextlib
import datetime
import io
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

import account_devices
import certs
import devices
import frames
import login
import peer
import qtstream

ALICE = login.login_hash_of("alice")
PASSWORD = b"\x01alice's password hash"
# Above 2^63: the login carries it as a signed 64-bit value, the list as an unsigned one.
LAPTOP, PHONE = 0x1A2B3C4D5E6F7081, 0xF00DFACE12345678
CLIENT_OS = 3
OS_VERSION = "Debian GNU/Linux 12 (bookworm) linux 6.1.0"
# What the device list names that system.
LINUX = 1
LOGIN_OPAQUE = 0xA5A5A5A5A5A5A5A5


class FakeTransport:
    def get_extra_info(self, name):
        return ("127.0.0.1", 50001) if name == "peername" else None


class DeviceConnection:
    """A connection of the hub whose frames the test reads, from a client on 127.0.0.1."""

    def __init__(self, hub):
        self.hub = hub
        self.id = hub.add(self)
        self.transport = FakeTransport()
        self.nonce = b"\x5a" * 32
        self.cert_id = self.signed_in = self.user_hash = self.device_hash = self.certificate_pem = None
        self.frames = []
        self.open = True

    def is_open(self):
        return self.open

    def write(self, data):
        self.frames.extend(frames.FrameReader().feed(data))
        return True

    def close(self, abort=False):
        self.open = False

    def answers(self, code):
        return [frame for frame in self.frames if frame.code == code]


class Device:
    """A device of alice: its key and the login certificate the service issued to it."""

    def __init__(self, world, device_hash, name):
        self.world = world
        self.hash = device_hash
        self.name = name
        self.key = ec.generate_private_key(ec.SECP256R1())
        self.cert_id = self.certify()

    def certify(self):
        """A new login certificate, issued and bound as CertMake does -> its id."""
        subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, ALICE.hex()),
                             x509.NameAttribute(NameOID.SERIAL_NUMBER, "%x" % self.hash)])
        now = datetime.datetime.now(datetime.timezone.utc)
        root = self.world.root
        certificate = (x509.CertificateBuilder().subject_name(subject).issuer_name(root.certificate.subject)
                       .public_key(self.key.public_key()).serial_number(x509.random_serial_number())
                       .not_valid_before(now - datetime.timedelta(hours=1))
                       .not_valid_after(now + datetime.timedelta(days=1)).sign(root.key, hashes.SHA256()))
        cert_id = login.serial_id(certificate)
        pem = certificate.public_bytes(serialization.Encoding.PEM)
        users = self.world.hub.state.users
        users.issue(ALICE, pem, pem, cert_id)
        users.bind_certificate(cert_id, ALICE)
        self.world.hub.accounts.certificates[cert_id] = certificate
        return cert_id

    def _head(self):
        return [["i32", 1], ["i8", 0], ["i16", 18], ["i8", CLIENT_OS], ["bytes", OS_VERSION.encode().hex()],
                ["i8", 0x58], ["i8", 0x58],
                ["bytes", ALICE.hex()], ["i64", self.hash]]

    def certificate_login(self):
        """A new connection signing in with the device's certificate -> the connection, the result."""
        connection = DeviceConnection(self.world.hub)
        signature = self.key.sign(connection.nonce, ec.ECDSA(hashes.SHA256()))
        payload = qtstream.encode_fields(self._head() + [
            ["bytes", self.name.encode().hex()], ["u64", LOGIN_OPAQUE], ["u64", self.cert_id],
            ["bytes", signature.hex()], ["i32", 0], ["host", "127.0.0.1"], ["i32", 8], ["u64", 0],
            ["bytes", "656e"], ["bytes", "656e"], ["i32", 0]])
        return connection, self.world.send(connection, login.CERT_LOGIN, payload)

    def password_login(self):
        connection = DeviceConnection(self.world.hub)
        payload = qtstream.encode_fields(self._head() + [
            ["bytes", "75"], ["bytes", self.name.encode().hex()], ["u64", LOGIN_OPAQUE], ["bytes", PASSWORD.hex()],
            ["i32", 9], ["u64", 0], ["bytes", "656e"], ["bytes", "656e"], ["bytes", ""]])
        return connection, self.world.send(connection, login.PASSWORD_LOGIN, payload)


class DeviceWorld:
    """The stateful frontend with signing in on and alice's account, its output kept from the test log."""

    def __init__(self):
        self.root = certs.TestCa.make_root(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Device Test Root")]))
        self.hub = peer.Hub(None, {}, {"certificate": "test"})
        self.hub.roots = {"test": self.root}
        self.hub.new_state()
        self.hub.behaviour = peer.StatefulBehaviour(self.hub)
        self.hub.state.configure({"on": True})
        self.hub.accounts.configure({"on": True})
        self.hub.accounts.passwords[ALICE] = PASSWORD
        self.output = io.StringIO()

    def send(self, connection, code, payload):
        """One frame from the connection -> the result of the login or request it answers, or None."""
        with contextlib.redirect_stdout(self.output):
            self.hub.behaviour.on_frame(connection, frames.Frame(code, payload))
        answer_code = login.LOGIN_RESULT if code in login.CODES else code | devices.ANSWER_BIT
        answered = connection.answers(answer_code)
        return int(qtstream.decode_fields(["u64", "u64"], answered[-1].payload)[0][1]) if answered else None

    def request(self, connection, code, *fields):
        return self.send(connection, code, qtstream.encode_fields([["u64", 77]] + [list(field) for field in fields]))

    def listed(self, connection):
        """The device list answered to the connection -> [(server data, hash, name, ip, os)]."""
        self.assertions.assertEqual(self.request(connection, devices.LIST_DEVICES), 0)
        _, rest = qtstream.decode_fields(["u64", "u64"], connection.answers(devices.LIST_DEVICES | 0x8000)[-1].payload)
        (count,), rest = qtstream.decode_fields(["u32"], bytes.fromhex(rest))
        records = []
        for _ in range(int(count)):
            values, rest = qtstream.decode_fields(devices.RECORD_TYPES, bytes.fromhex(rest))
            self.assertions.assertIsNotNone(qtstream.datetime_ms(values[3]))
            records.append((int(values[0]), int(values[1]), bytes.fromhex(values[2]).decode(),
                            bytes.fromhex(values[4]).decode(), int(values[5])))
        self.assertions.assertEqual(rest, "")
        return records

    def removals(self):
        return self.hub.state.users.user(ALICE).to_json(self.hub.hex_fields)["removed_devices"]

    assertions = unittest.TestCase()


class TestAccountDevices(unittest.TestCase):
    def setUp(self):
        self.world = DeviceWorld()
        self.laptop = Device(self.world, LAPTOP, "Laptop")
        self.phone = Device(self.world, PHONE, "Phone")

    def test_each_device_that_signs_in_is_listed_with_its_record_and_renames_itself(self):
        laptop, result = self.laptop.certificate_login()
        self.assertEqual(result, 0)
        self.assertEqual(self.phone.certificate_login()[1], 0)
        self.assertEqual(self.world.listed(laptop), [(1, LAPTOP, "Laptop", "127.0.0.1", LINUX),
                                                     (2, PHONE, "Phone", "127.0.0.1", LINUX)])
        # Signing in again keeps a device's number and registration.
        self.assertEqual(self.laptop.certificate_login()[1], 0)
        self.assertEqual(self.world.request(laptop, devices.RENAME_CURRENT, ("bytes", "Work laptop".encode().hex())), 0)
        self.assertEqual([record[:3] for record in self.world.listed(laptop)],
                         [(1, LAPTOP, "Work laptop"), (2, PHONE, "Phone")])

    def test_a_removed_device_is_dropped_refused_at_its_next_login_and_back_after_a_password_sign_in(self):
        laptop, _ = self.laptop.certificate_login()
        phone, _ = self.phone.certificate_login()
        self.assertEqual(self.world.request(laptop, devices.REMOVE_DEVICE, ("u64", PHONE)), 0)
        self.assertFalse(phone.open)
        self.assertTrue(laptop.open)
        self.assertEqual([record[1] for record in self.world.listed(laptop)], [LAPTOP])
        # Nobody encrypts for it any more.
        self.assertEqual(len(self.world.hub.state.users.certificates_of(ALICE)), 1)

        refused, result = self.phone.certificate_login()
        self.assertEqual(result, account_devices.DEVICE_REMOVED)
        self.assertIsNone(refused.signed_in)
        self.assertEqual([removal["seen"] for removal in self.world.removals()], [False])
        self.assertIsNone(self.world.send(refused, devices.DELETION_SEEN, b""))
        self.assertEqual([(removal["hash"], removal["seen"]) for removal in self.world.removals()],
                         [(str(PHONE), True)])

        # A password sign-in is the device's new start, with new certificates.
        self.assertEqual(self.phone.password_login()[1], 0)
        self.phone.cert_id = self.phone.certify()
        self.assertEqual(self.phone.certificate_login()[1], 0)
        self.assertEqual([record[1] for record in self.world.listed(laptop)], [LAPTOP, PHONE])
        self.assertEqual(self.world.removals(), [])

    def test_the_account_is_told_of_each_device_that_joins_it_once(self):
        joined = []
        self.world.hub.state.account_devices.on_joined = lambda user, device: joined.append((user, device.hash))
        laptop, _ = self.laptop.certificate_login()
        self.assertEqual(joined, [], "the account's first device joins no other")
        self.assertEqual(self.phone.password_login()[1], 0)
        self.assertEqual(self.phone.certificate_login()[1], 0)
        self.assertEqual(self.laptop.certificate_login()[1], 0)
        self.assertEqual(joined, [(ALICE, PHONE)])
        # Removed and signed in anew, it joins again.
        self.assertEqual(self.world.request(laptop, devices.REMOVE_DEVICE, ("u64", PHONE)), 0)
        self.assertEqual(self.phone.password_login()[1], 0)
        self.assertEqual(joined, [(ALICE, PHONE), (ALICE, PHONE)])

    def test_the_platform_is_the_one_the_os_version_names(self):
        cases = [("Debian GNU/Linux 12 (bookworm) linux 6.1.0", 1), ("Android 14 linux 5.15", 5),
                 ("Windows 11 winnt 10.0.22631", 2), ("macOS 14.2 darwin 23.2.0", 3), ("Haiku R1", 0)]
        for os_version, platform in cases:
            with self.subTest(os_version):
                self.assertEqual(account_devices.platform_of(os_version), platform)

    def test_requests_the_list_does_not_take(self):
        laptop, _ = self.laptop.certificate_login()
        restricted, _ = self.phone.password_login()
        # (connection, code, fields, the result)
        cases = [("itself", laptop, devices.REMOVE_DEVICE, [("u64", LAPTOP)], account_devices.REJECTED),
                 ("unknown", laptop, devices.REMOVE_DEVICE, [("u64", 5)], account_devices.MISSING),
                 ("password session", restricted, devices.LIST_DEVICES, [], account_devices.REJECTED),
                 ("cut short", laptop, devices.REMOVE_DEVICE, [("u8", 1)], None)]
        for name, connection, code, fields, expected in cases:
            with self.subTest(name):
                connection.frames.clear()
                self.assertEqual(self.world.request(connection, code, *fields), expected)
        self.assertEqual(len(self.world.hub.state.users.user(ALICE).devices), 2)
        self.assertEqual(self.world.removals(), [])


if __name__ == "__main__":
    unittest.main()
