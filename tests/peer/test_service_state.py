"""What service.py keeps from one run to the next: the ports (every listener back where it was when
its port is free, moved and reported when another program holds it), the client settings' hash that
follows their content, and the state file (an older run's is read, one that does not read is refused
by name, a write cut short leaves the last whole one); and the sign-up codes it writes for a person
to read."""

import contextlib
import io
import json
import os
import pickle
import socket
import subprocess
import sys
import tempfile
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.x509.oid import NameOID

import account_devices
import certs
import frames
import notify
import peer
import ports
import qtstream
import routing
import service
import users
from test_routing import ALICE, FakeConnection, RouterWorld

HOST = "127.0.0.1"
SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "service.py")


def contour_of(router):
    """The contour info a login gets -> (settings, hash)."""
    written = [frame for data in router.endpoint_frames() for frame in frames.FrameReader().feed(data)]
    assert [frame.code for frame in written] == [notify.CONTOUR_INFO]
    (_, settings, settings_hash), rest = qtstream.decode_fields(["i8", "map<string,string>", "u64"],
                                                                written[0].payload)
    assert rest == ""
    return settings, int(settings_hash)


class TestSettingsHash(unittest.TestCase):
    def test_the_hash_follows_the_settings_content(self):
        world = RouterWorld()
        world.router.endpoint = "https://127.0.0.1:4431"
        settings, first = contour_of(world.router)
        self.assertEqual(settings, [[routing.ENDPOINT_SETTING, "https://127.0.0.1:4431"]])
        self.assertNotIn(first, (0, 1))
        # A service back on the same port hands out the same hash: a client keeps what it has.
        self.assertEqual(contour_of(world.router)[1], first)
        # One on another port another: a client that stored the old address takes the new one.
        world.router.endpoint = "https://127.0.0.1:4432"
        self.assertNotEqual(contour_of(world.router)[1], first)
        world.close()


def run_service(state_dir, *options):
    """service.py over a root of the test's own, its input ended at once -> what it ran."""
    with tempfile.TemporaryDirectory() as ca:
        root = certs.TestCa.make_root(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Service Test Root")]))
        files = [os.path.join(ca, name) for name in ("root.pem", "root.key")]
        with open(files[0], "wb") as output:
            output.write(root.certificate_pem())
        with open(files[1], "wb") as output:
            output.write(root.key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                serialization.NoEncryption()))
        return subprocess.run([sys.executable, "-B", SERVICE, "--ca-cert", files[0], "--ca-key", files[1], "--host",
                               HOST, "--state-dir", state_dir, *options], input="", capture_output=True, text=True,
                              timeout=60)


class TestCodeLog(unittest.TestCase):
    def test_each_code_drawn_is_written_for_its_credential(self):
        world = RouterWorld()
        world.hub.on_code = service.log_code
        world.hub.new_state()
        world.hub.state.configure({"on": True})
        connection = FakeConnection(None, signed_in=None)
        connection.session_id = None
        log = io.StringIO()
        # A sign-up by phone (login type 1), then the code asked for again.
        new_user = qtstream.encode_fields([["i32", 1], ["i8", 0], ["i8", 3], ["bytes", b"+358401234567".hex()],
                                           ["u64", 5], ["i32", 1], ["bytes", "00" * 32]])
        with contextlib.redirect_stderr(log):
            world.hub.state.signup.handle(connection, 0x08C2, new_user)
            first = world.hub.state.users.codes()[0]["code"]
            world.hub.state.signup.handle(connection, 0x08B7, qtstream.encode_fields([["u64", 6]]))
        again = world.hub.state.users.codes()[0]["code"]
        self.assertEqual(log.getvalue(), "code for +358401234567: %s\ncode for +358401234567: %s\n" % (first, again))
        self.assertRegex(first, r"^\d{6}$")
        world.close()


    def test_the_codes_of_one_credential_and_none_for_an_unknown_one(self):
        world = RouterWorld()
        script = peer.Script(world.hub, None, None)
        for credential, code in ((b"+358401234567", "111111"), (b"mia@example.org", "222222")):
            world.hub.state.users.open_session(credential, 1, b"\x01hash", code)
        asked = script.op_codes({"credential": "mia@example.org"})["codes"]
        self.assertEqual([(entry["credential"], entry["code"]) for entry in asked], [("mia@example.org", "222222")])
        with self.assertRaisesRegex(ValueError, r"no sign-up waits for a code for \+358409999999"):
            script.op_codes({"credential": "+358409999999"})
        world.close()

    def test_the_codes_still_waiting_are_written_again_at_start(self):
        with tempfile.TemporaryDirectory() as directory:
            world = RouterWorld(directory)
            world.hub.state.users.open_session(b"mia@example.org", 2, b"\x01hash", "246810")
            world.router.save()
            world.close()
            ran = run_service(directory, "--log-codes")
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertIn("code for mia@example.org: 246810\n", ran.stderr)


class TestKeptPorts(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def run_service(self):
        """service.py with --keep-ports -> its events up to "listening"."""
        ran = run_service(self.directory.name, "--keep-ports")
        self.assertEqual(ran.returncode, 0, ran.stderr)
        events = [json.loads(line) for line in ran.stdout.splitlines()]
        names = [event["event"] for event in events]
        return events[:names.index("listening") + 1]

    def assertBackOnItsPortsButTheMoved(self, first, later):
        """Every listener of the later run is on its first run's port but those that said they moved.

        Between two runs another process on the machine may take a port just freed (the suite runs
        test services side by side): such a listener moves and says so."""
        def ports_of(listening):
            # The file service's listeners come in a map of their own.
            flat = {key: value for key, value in listening.items() if not isinstance(value, dict)}
            for key, value in listening.items():
                if isinstance(value, dict):
                    flat.update({(key, name): port for name, port in value.items()})
            return flat

        before, after = ports_of(first), ports_of(later[-1])
        moved = {(event["was"], event["port"]) for event in later if event["event"] == "port_moved"}
        changed = {(before[key], value) for key, value in after.items() if before.get(key) != value}
        self.assertEqual(changed, moved)
        self.assertEqual(after.keys(), before.keys())

    def test_every_listener_comes_back_on_its_port_and_one_taken_moves(self):
        first = self.run_service()[-1]
        second = self.run_service()
        self.assertBackOnItsPortsButTheMoved(first, second)

        with socket.socket() as holder:
            holder.bind((HOST, first["port"]))
            holder.listen()
            third = self.run_service()
        moved = [event for event in third if event["event"] == "port_moved" and event["name"] == "frontend"]
        self.assertEqual([event["was"] for event in moved], [first["port"]])
        self.assertEqual(third[-1]["port"], moved[0]["port"])
        self.assertNotEqual(third[-1]["port"], first["port"])
        self.assertBackOnItsPortsButTheMoved(first, third)
        # The next run wants the port this one took.
        with open(os.path.join(self.directory.name, ports.PORTS_FILE), encoding="utf-8") as kept:
            self.assertEqual(json.load(kept)["frontend"], third[-1]["port"])

    def test_kept_ports_lie_below_the_range_the_kernel_hands_out(self):
        # Nothing else on the machine is given one of them by a bind to port 0 or a connection while
        # the service is away; a service that keeps nothing takes any free port.
        first, _ = ports.ephemeral_range()
        listening = self.run_service()[-1]
        kept = {key: value for key, value in listening.items() if key.endswith("port")}
        self.assertGreater(len(kept), 1)
        self.assertEqual({key: value for key, value in kept.items() if value >= first}, {})

    def test_a_ports_file_that_does_not_read_leaves_every_port_free_to_choose(self):
        for text in ("not json", '["frontend", 4000]', '{"frontend": "4000", "smapi": 70000}'):
            with self.subTest(text):
                with open(os.path.join(self.directory.name, ports.PORTS_FILE), "w", encoding="utf-8") as output:
                    output.write(text)
                self.assertEqual(ports.Plan.kept_in(self.directory.name).wanted, {})


def older_user(user_hash):
    """A user as a run before the accounts' devices kept it."""
    user = users.User(user_hash, b"alice")
    for name in ("devices", "removed_devices", "revoked_cert_ids"):
        del user.__dict__[name]
    return user


class TestStateFile(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.path = os.path.join(self.directory.name, routing.STATE_FILE)

    def kept_state(self):
        """The state file a run writes, as the dict it pickles."""
        world = RouterWorld(self.directory.name)
        world.hub.state.users.user(ALICE).credential = b"alice"
        world.router.save()
        world.close()
        with open(self.path, "rb") as source:
            return pickle.load(source)

    def write(self, data):
        with open(self.path, "wb") as output:
            output.write(data)

    def test_a_state_of_an_older_run_is_read_and_its_users_gain_devices(self):
        kept = self.kept_state()
        del kept["version"]
        kept["users"].users[ALICE] = older_user(ALICE)
        self.write(pickle.dumps(kept))
        world = RouterWorld(self.directory.name)
        alice = world.hub.state.users.users[ALICE]
        self.assertEqual((alice.credential, alice.devices, alice.revoked_cert_ids), (b"alice", {}, set()))
        world.close()

    def test_the_devices_of_an_account_survive_the_restart(self):
        world = RouterWorld(self.directory.name)
        device = account_devices.AccountDevice(1, 0xF00D, b"Laptop", 1700000000000, b"127.0.0.1", 3)
        world.hub.state.users.user(ALICE).devices[0xF00D] = device
        world.router.save()
        world.close()
        again = RouterWorld(self.directory.name)
        self.assertEqual(again.hub.state.users.users[ALICE].devices[0xF00D].to_json(), device.to_json())
        again.close()

    def test_the_call_ids_go_on_after_a_restart(self):
        world = RouterWorld(self.directory.name)
        calls = world.hub.state.calls
        calls.next_call_id, calls.next_group_call_id = 0x1005, 0x2007
        world.router.save()
        world.close()
        again = RouterWorld(self.directory.name)
        self.assertEqual((again.hub.state.calls.next_call_id, again.hub.state.calls.next_group_call_id),
                         (0x1005, 0x2007))
        again.close()

    def test_a_state_that_cannot_be_read_is_refused_by_its_name(self):
        kept = self.kept_state()
        cases = [("not a pickle", b"garbage\n"), ("cut short", pickle.dumps(kept)[:40]),
                 ("of a later version", pickle.dumps(dict(kept, version=routing.STATE_VERSION + 1))),
                 ("not a map", pickle.dumps([1, 2])), ("missing its users", pickle.dumps({"version": 2}))]
        for name, data in cases:
            with self.subTest(name):
                self.write(data)
                world = RouterWorld()
                world.router.state_dir = self.directory.name
                with self.assertRaises(routing.StateRefused) as refused:
                    world.router.load()
                world.close()
                self.assertIn(self.path, str(refused.exception))
                # Refused, not replaced.
                with open(self.path, "rb") as source:
                    self.assertEqual(source.read(), data)

    def test_a_write_cut_short_leaves_the_last_whole_state(self):
        self.kept_state()
        with open(self.path + ".partial", "wb") as output:
            output.write(b"\x80\x04half a pick")
        world = RouterWorld(self.directory.name)
        self.assertEqual(world.hub.state.users.users[ALICE].credential, b"alice")
        world.router.save()
        world.close()
        self.assertEqual(sorted(os.listdir(self.directory.name)), [routing.STATE_FILE])

    def test_the_service_stops_before_it_listens_on_a_refused_state(self):
        self.write(b"garbage\n")
        ran = run_service(self.directory.name)
        self.assertEqual(ran.returncode, 1)
        self.assertIn(self.path, ran.stderr)
        self.assertNotIn('"listening"', ran.stdout)


if __name__ == "__main__":
    unittest.main()
