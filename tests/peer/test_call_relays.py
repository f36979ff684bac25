"""The calls of service.py bound to its relays: an accepted call known to the one-to-one relay with
the keys its definitions carry (a login over loopback proves them), a group call known to the group
relay, the ringing time, the refusals the script sets, the scripted key request and its counted
answer, and no secret in what the service shows."""

import asyncio
import contextlib
import io
import json
import struct
import unittest

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

import call_relays
import calls
import qtstream
import routing
from test_routing import ALICE, BOB, CAROL, FakeConnection

A = calls.CROSS_CALL
DAVE = bytes.fromhex("d0" * 32)
HOST = "127.0.0.1"
DEFINITION_TYPES = ["u64", "u64", "u64", "u64", "bytes", "bytes", "bytes", "string", "i16"]


def request(*fields):
    return qtstream.encode_fields([list(field) for field in fields])


def definition(frame):
    values, rest = qtstream.decode_fields(DEFINITION_TYPES, frame.payload)
    assert rest == ""
    opaque, result, call_id, login_key = (int(value) for value in values[:4])
    key, send_iv, receive_iv = (bytes.fromhex(value or "") for value in values[4:7])
    return {"opaque": opaque, "result": result, "call_id": call_id, "login_key": login_key, "key": key,
            "send_iv": send_iv, "receive_iv": receive_iv, "host": values[7], "port": int(values[8]) & 0xFFFF}


class FakeTimers:
    """The ringing time's timers, run when the test says."""

    class Handle:
        def __init__(self, callback):
            self.callback = callback
            self.cancelled = False

        def cancel(self):
            self.cancelled = True

    def __init__(self):
        self.handles = []

    def schedule(self, delay_s, callback):
        self.handles.append((delay_s, self.Handle(callback)))
        return self.handles[-1][1]

    def run_all(self):
        for _, handle in self.handles:
            if not handle.cancelled:
                handle.callback()


class CallWorld:
    """The stateful frontend's calls bound to both relays, listening on loopback."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.hub = routing.RoutedHub(self.loop, {}, {"certificate": "test"})
        self.hub.roots = {"test": None}
        self.hub.new_state()
        self.relays = call_relays.CallRelays(self.loop, HOST, self.hub)
        self.ports = self.loop.run_until_complete(self.relays.start())
        self.timers = FakeTimers()
        self.relays.schedule = self.timers.schedule
        self.hub.call_relays = self.relays
        self.relays.bind(self.hub.state.calls)
        self.script = call_relays.CallRelaysScript(self.relays, self.hub)
        self.group_id = self.hub.state.group_chats.script(
            {"members": [{"hash": user.hex()} for user in (ALICE, BOB, CAROL)]})

    @property
    def calls(self):
        return self.hub.state.calls

    def connect(self, user_hash, device_hash=7, certificate=None):
        connection = FakeConnection(user_hash)
        connection.device_hash = device_hash
        connection.certificate_pem = certificate
        self.hub.connections[len(self.hub.connections) + 1] = connection
        return connection

    def send(self, connection, code, *fields):
        outcome = self.calls.handle(connection, code, request(*fields), list(self.hub.connections.values()))
        for target, data in outcome.writes:
            target.write(data)
        return outcome

    def command(self, command):
        """A script line as service.py runs it -> the answer's fields."""
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            self.script.run_line(json.dumps(dict(command, id=1)))
        answer = json.loads(output.getvalue().splitlines()[-1])
        if answer["event"] != "done":
            raise ValueError(answer["message"])
        return answer

    def place_call(self, caller, callee, opaque=0x11):
        self.send(caller, calls.START_CALL, ("u64", opaque), ("bytes", callee.user_hash.hex()))
        return int(qtstream.decode_fields(["u64"], callee.frames[-1].payload)[0][0])

    def run(self, coroutine):
        return self.loop.run_until_complete(asyncio.wait_for(coroutine, 5))

    def close(self):
        self.relays.close()
        self.loop.run_until_complete(asyncio.sleep(0))
        self.loop.close()


async def read_records(reader, decryptor, count, block=16):
    """The first count records of a relay's CBC stream -> [(type, body)]."""
    plain, records = b"", []
    while len(records) < count:
        data = await reader.read(block)
        if not data:
            break
        plain += decryptor.update(data)
        while len(plain) >= 4 and len(plain) >= 4 + struct.unpack(">HH", plain[:4])[1]:
            record_type, length = struct.unpack(">HH", plain[:4])
            records.append((record_type, plain[4:4 + length]))
            plain = plain[4 + length:]
    return records


async def relay_login(side_definition):
    """A side's login at the one-to-one relay, its answer read -> the connection's writer."""
    reader, writer = await asyncio.open_connection(HOST, side_definition["port"])
    writer.write(struct.pack(">HHQ", 0x0801, 8, side_definition["login_key"]))
    decryptor = Cipher(algorithms.AES(side_definition["key"]), modes.CBC(side_definition["receive_iv"])).decryptor()
    return reader, writer, decryptor, await read_records(reader, decryptor, 1)


def context_died_record(side_definition):
    """The side's first record on its relay connection: its context died."""
    encryptor = Cipher(algorithms.AES(side_definition["key"]), modes.CBC(side_definition["send_iv"])).encryptor()
    return encryptor.update(struct.pack(">HH", 0x4011, 12) + bytes(12))


async def settle(condition):
    while not condition():
        await asyncio.sleep(0.005)


class TestCallRelays(unittest.TestCase):
    def setUp(self):
        # The relays' events are printed; the tests read the state instead.
        self.quiet = contextlib.redirect_stdout(io.StringIO())
        self.quiet.__enter__()
        self.world = CallWorld()

    def tearDown(self):
        self.quiet.__exit__(None, None, None)
        self.world.close()

    def accepted_call(self):
        alice = self.world.connect(ALICE, certificate=b"alice's login certificate")
        bob = self.world.connect(BOB, certificate=b"bob's login certificate")
        call_id = self.world.place_call(alice, bob)
        self.accept = self.world.send(bob, calls.ACCEPT_CALL, ("u64", 0x22), ("u64", call_id))
        return alice, bob, definition(alice.frames[-1]), definition(bob.frames[-1])

    def test_an_accepted_call_is_known_to_the_relay_with_the_keys_of_both_definitions(self):
        alice, bob, caller, callee = self.accepted_call()
        self.assertEqual((caller["result"], caller["host"], caller["port"]), (0, HOST, self.world.ports["relay_port"]))
        registered = self.world.relays.relay.calls[caller["call_id"]]
        self.assertEqual(registered.key, caller["key"])
        for name, side_definition in (("caller", caller), ("callee", callee)):
            side = registered.sides[name]
            self.assertEqual((side.login_keys, side.send_iv, side.receive_iv),
                             ({side_definition["login_key"]}, side_definition["send_iv"],
                              side_definition["receive_iv"]))

        async def log_in(side_definition):
            reader, writer = await asyncio.open_connection(HOST, side_definition["port"])
            writer.write(struct.pack(">HHQ", 0x0801, 8, side_definition["login_key"]))
            decryptor = Cipher(algorithms.AES(side_definition["key"]), modes.CBC(side_definition["receive_iv"])).decryptor()
            return reader, writer, decryptor

        async def both_sides():
            sides = [await log_in(caller)]
            await read_records(sides[0][0], sides[0][2], 1)
            sides.append(await log_in(callee))
            callee_records = await read_records(sides[1][0], sides[1][2], 2)
            caller_records = await read_records(sides[0][0], sides[0][2], 1)
            for _, writer, _ in sides:
                writer.close()
            return caller_records, callee_records

        caller_records, callee_records = self.world.run(both_sides())
        # Each side's login is answered 0 under its own IV, and once both are in each is sent the
        # other's login certificate.
        self.assertEqual((callee_records[0][0], struct.unpack(">q", callee_records[0][1][:8])[0]), (0x8801, 0))
        ready = {"caller": caller_records[0], "callee": callee_records[1]}
        certificates = {name: qtstream.decode_fields(["bytes"], body)[0][0] for name, (record_type, body) in ready.items()
                        if record_type == 0x4006}
        self.assertEqual(certificates, {"caller": b"bob's login certificate".hex(),
                                        "callee": b"alice's login certificate".hex()})

    def test_a_started_group_call_is_known_to_the_group_relay_its_server_keys_name(self):
        alice, bob = self.world.connect(ALICE), self.world.connect(BOB)
        self.world.send(alice, calls.START_GROUP_CALL, ("u64", 1), ("i64", self.world.group_id))
        group_call_id = next(iter(self.world.calls.group_calls))
        self.world.send(bob, calls.SERVER_KEYS, ("u64", group_call_id))
        values, _ = qtstream.decode_fields(["u64", "u64", "u64", "bytes", "string", "i16"], bob.frames[-1].payload)
        login_key, keys = int(values[2]), bytes.fromhex(values[3])
        self.assertEqual((values[4], int(values[5]) & 0xFFFF), (HOST, self.world.ports["group_relay_port"]))

        async def log_in():
            reader, writer = await asyncio.open_connection(HOST, self.world.ports["group_relay_port"])
            # The tunnel's login carries the key signed, as the client writes it.
            writer.write(struct.pack(">HHQ", 0x0801, 8, login_key))
            records = await read_records(reader, Cipher(algorithms.AES(keys[0:32]), modes.CBC(keys[32:48])).decryptor(), 1)
            writer.close()
            return records

        (record_type, body), = self.world.run(log_in())
        self.assertEqual((record_type, struct.unpack(">q", body[:8])[0]), (0x8801, 0))

    def test_a_member_the_group_relay_sees_go_leaves_the_call_and_the_last_one_ends_it(self):
        alice, bob, carol = (self.world.connect(user) for user in (ALICE, BOB, CAROL))
        self.world.send(alice, calls.START_GROUP_CALL, ("u64", 1), ("i64", self.world.group_id))
        group_call_id = next(iter(self.world.calls.group_calls))
        joined = {}
        for connection in (alice, bob):
            self.world.send(connection, calls.SERVER_KEYS, ("u64", group_call_id))
            values, _ = qtstream.decode_fields(["u64", "u64", "u64", "bytes"], connection.frames[-1].payload)
            joined[connection] = (int(values[2]), bytes.fromhex(values[3]))
        # Each member logs in with a key of its own.
        self.assertNotEqual(joined[alice][0], joined[bob][0])

        async def log_in(login_key, keys):
            reader, writer = await asyncio.open_connection(HOST, self.world.ports["group_relay_port"])
            writer.write(struct.pack(">HHQ", 0x0801, 8, login_key))
            await read_records(reader, Cipher(algorithms.AES(keys[0:32]), modes.CBC(keys[32:48])).decryptor(), 1)
            return writer

        async def settle(condition):
            while not condition():
                await asyncio.sleep(0.005)

        async def leave_one_by_one():
            alice_writer = await log_in(*joined[alice])
            bob_writer = await log_in(*joined[bob])
            bob_writer.close()
            await settle(lambda: any(f.code == calls.MEMBER_DISCONNECTED for f in alice.frames))
            keys = joined[alice][1]
            # The context's death in alice's own chain: key and member IV of the relay keys.
            died = Cipher(algorithms.AES(keys[0:32]), modes.CBC(keys[48:64])).encryptor().update(
                struct.pack(">HH", 0x4011, 12) + bytes(12))
            alice_writer.write(died)
            await settle(lambda: group_call_id not in self.world.calls.group_calls)
            alice_writer.close()

        self.world.run(leave_one_by_one())
        left = qtstream.encode_fields([["u64", group_call_id], ["i64", self.world.group_id], ["bytes", BOB.hex()]])
        self.assertIn((calls.MEMBER_DISCONNECTED, left), [(f.code, f.payload) for f in alice.frames])
        ended = (calls.GROUP_CALL_END, qtstream.encode_fields([["u64", group_call_id], ["i64", self.world.group_id]]))
        for connection in (bob, carol):
            self.assertEqual((connection.frames[-1].code, connection.frames[-1].payload), ended)

    def test_a_call_nobody_takes_within_the_ringing_time_ends_for_both_sides(self):
        self.assertEqual(self.world.command({"op": "calls_config", "ringing_ms": "1500"})["ringing_ms"], 1500)
        for answered in (False, True):
            with self.subTest(answered=answered):
                self.world.timers.handles.clear()
                alice, bob1, bob2 = self.world.connect(ALICE), self.world.connect(BOB), self.world.connect(BOB)
                call_id = self.world.place_call(alice, bob1)
                if answered:
                    self.world.send(bob1, calls.ACCEPT_CALL, ("u64", 0x22), ("u64", call_id))
                before = (len(alice.frames), len(bob1.frames), len(bob2.frames))
                self.assertEqual([delay for delay, _ in self.world.timers.handles], [1.5])
                self.world.timers.run_all()
                if answered:
                    self.assertEqual((len(alice.frames), len(bob1.frames), len(bob2.frames)), before)
                    continue
                # The caller rang at the relay since its definition; the frontend ends the ringing.
                for connection in (alice, bob1, bob2):
                    self.assertEqual((connection.frames[-1].code, connection.frames[-1].payload),
                                     (calls.STOP_RINGING, struct.pack(">QQ", call_id, A + 6)))
                self.assertNotIn(call_id, self.world.calls.calls)

    def test_a_refusing_callee_ends_the_callers_ringing_with_the_result_the_script_set(self):
        self.world.command({"op": "calls_config", "refusals": {"busy": str(A + 7), "reject": A + 8}})
        for code, result in ((calls.BUSY, A + 7), (calls.REJECT, A + 8)):
            with self.subTest(code=code):
                alice, bob = self.world.connect(ALICE), self.world.connect(BOB)
                call_id = self.world.place_call(alice, bob)
                started = definition(alice.frames[-1])
                self.assertEqual((alice.frames[-1].code, started["opaque"], started["result"], started["call_id"]),
                                 (calls.START_CALL | calls.ANSWER_BIT, 0x11, 0, call_id))
                self.world.send(bob, code, ("u64", call_id))
                self.assertEqual((alice.frames[-1].code, alice.frames[-1].payload),
                                 (calls.STOP_RINGING, struct.pack(">QQ", call_id, result)))

    def test_unless_set_a_refusal_ends_the_ringing_as_declined_or_busy_and_a_call_rings_30_s(self):
        for code, result in ((calls.BUSY, A + 7), (calls.REJECT, A + 8)):
            with self.subTest(code=code):
                self.world.timers.handles.clear()
                alice, bob1, bob2 = self.world.connect(ALICE), self.world.connect(BOB), self.world.connect(BOB)
                call_id = self.world.place_call(alice, bob1)
                self.assertEqual([delay for delay, _ in self.world.timers.handles], [30.0])
                self.world.send(bob1, code, ("u64", call_id))
                # The caller hears the refusal; the callee's other device stops ringing with it.
                for connection in (alice, bob2):
                    self.assertEqual((connection.frames[-1].code, connection.frames[-1].payload),
                                     (calls.STOP_RINGING, struct.pack(">QQ", call_id, result)))
                self.assertTrue(self.world.timers.handles[0][1].cancelled)

    def test_a_caller_that_gives_up_while_it_rings_ends_the_callees_ringing(self):
        # A caller that hung up before its definition came tells the frontend with a client error.
        for how in ("context died", "connection closed", "client error"):
            with self.subTest(how=how):
                alice, bob1, bob2 = self.world.connect(ALICE), self.world.connect(BOB), self.world.connect(BOB)
                call_id = self.world.place_call(alice, bob1)
                caller = definition(alice.frames[-1])
                if how == "client error":
                    self.world.send(alice, calls.CLIENT_ERROR, ("u64", call_id))

                async def give_up():
                    if how == "client error":
                        return
                    _, writer, _, _ = await relay_login(caller)
                    if how == "context died":
                        writer.write(context_died_record(caller))
                    else:
                        writer.close()
                    await settle(lambda: call_id not in self.world.calls.calls)
                    writer.close()

                self.world.run(give_up())
                for connection in (bob1, bob2):
                    self.assertEqual((connection.frames[-1].code, connection.frames[-1].payload),
                                     (calls.STOP_RINGING, struct.pack(">QQ", call_id, calls.CALLER_GONE)))
                # The ringing time has nothing left to end; an accept that comes late finds no call.
                self.world.timers.run_all()
                self.assertEqual(bob1.frames[-1].code, calls.STOP_RINGING)
                self.world.send(bob1, calls.ACCEPT_CALL, ("u64", 0x22), ("u64", call_id))
                self.assertEqual(definition(bob1.frames[-1])["result"], calls.NOT_FOUND)

    def test_a_callee_that_logs_in_after_the_callers_context_died_hears_the_call_is_over(self):
        alice, bob, caller, callee = self.accepted_call()
        registered = self.world.relays.relay.calls[caller["call_id"]]

        async def caller_dies_then_callee_logs_in():
            _, writer, _, _ = await relay_login(caller)
            writer.write(context_died_record(caller))
            await settle(lambda: registered.sides["caller"].died)
            reader, callee_writer, decryptor, records = await relay_login(callee)
            records += await read_records(reader, decryptor, 1)
            writer.close()
            callee_writer.close()
            return records

        records = self.world.run(caller_dies_then_callee_logs_in())
        self.assertEqual([record_type for record_type, _ in records], [0x8801, calls.STOP_RINGING])
        self.assertEqual(records[1][1][:16], struct.pack(">QQ", caller["call_id"], 0))
        # The frontend had handed the call over already: nobody else hears of it there.
        self.assertEqual(bob.frames[-1].code, calls.ACCEPT_CALL | calls.ANSWER_BIT)

    def test_a_scripted_key_request_reaches_the_holder_and_its_answer_is_counted(self):
        alice1, alice2, bob, carol = (self.world.connect(user) for user in (ALICE, ALICE, BOB, CAROL))
        self.world.send(alice1, calls.START_GROUP_CALL, ("u64", 1), ("i64", self.world.group_id))
        group_call_id = next(iter(self.world.calls.group_calls))
        self.world.send(carol, calls.SERVER_KEYS, ("u64", group_call_id))
        answer = self.world.command({"op": "key_wanted", "login": "alice", "group_call_id": str(group_call_id),
                                     "login_hash": DAVE.hex(), "device_hash": "9", "certificate": "PEM"})
        self.assertEqual(sorted(answer["conns"]), sorted([alice1.id, alice2.id]))
        wanted = qtstream.encode_fields([["u64", group_call_id], ["bytes", DAVE.hex()], ["u64", 9],
                                         ["bytes", b"PEM".hex()]])
        for connection in (alice1, alice2):
            self.assertEqual((connection.frames[-1].code, connection.frames[-1].payload), (calls.KEY_WANTED, wanted))
        self.assertEqual(bob.frames, [f for f in bob.frames if f.code != calls.KEY_WANTED])

        def key_answers():
            return self.world.calls.state_json()["key_answers"]

        self.assertEqual(key_answers(), {str(group_call_id): 0})
        # carol's own request and its answer are the call's business, not a scripted request's.
        self.world.send(carol, calls.REQUEST_KEY, ("u64", group_call_id))
        self.world.send(alice1, calls.KEY_ANSWER, ("u64", group_call_id), ("bytes", CAROL.hex()), ("u64", 7),
                        ("bytes", "aa"))
        self.assertEqual(key_answers(), {str(group_call_id): 0})
        self.world.send(alice2, calls.KEY_ANSWER, ("u64", group_call_id), ("bytes", DAVE.hex()), ("u64", 9),
                        ("bytes", "bb"))
        self.assertEqual(key_answers(), {str(group_call_id): 1})

    def test_a_side_is_named_by_its_login_and_its_udp_tests_ignored_by_login(self):
        self.world.command({"op": "relay", "op_relay": "configure", "ignore_udp_tests_of": ["alice"]})
        alice, bob, caller, _ = self.accepted_call()
        sides = self.world.relays.relay.calls[caller["call_id"]].sides
        self.assertEqual((sides["caller"].ignore_udp_tests, sides["callee"].ignore_udp_tests), (True, False))
        self.world.command({"op": "relay", "op_relay": "configure", "ignore_udp_tests_of": "bob"})
        self.assertEqual((sides["caller"].ignore_udp_tests, sides["callee"].ignore_udp_tests), (False, True))
        self.world.command({"op": "relay", "op_relay": "drop_side", "login": "bob", "refuse": True})
        self.assertEqual((sides["caller"].refuse, sides["callee"].refuse), (False, True))
        with self.assertRaisesRegex(ValueError, "carol took part in no call"):
            self.world.command({"op": "relay", "op_relay": "drop_side", "login": "carol"})

    def test_what_the_service_shows_holds_no_key_or_iv(self):
        alice, bob, caller, callee = self.accepted_call()
        self.world.send(alice, calls.START_GROUP_CALL, ("u64", 1), ("i64", self.world.group_id))
        group_call_id = next(iter(self.world.calls.group_calls))
        server_keys = self.world.send(bob, calls.SERVER_KEYS, ("u64", group_call_id))
        secrets = self.world.command({"op": "relay_secrets"})
        hexes = {caller["key"].hex(), caller["send_iv"].hex(), callee["send_iv"].hex(),
                 self.world.calls.group_calls[group_call_id].relay_keys.hex()}
        self.assertEqual({secrets["calls"][0]["key"], *secrets["calls"][0]["ivs"], secrets["group_calls"][0]["keys"]},
                         hexes)
        # calls_state, the reports the service prints of the accept and the server keys, the relay's state.
        shown = json.dumps(self.world.calls.state_json()) + json.dumps(self.accept.report)
        shown += json.dumps(server_keys.report) + json.dumps(self.world.command({"op": "relay", "op_relay": "state"}))
        for secret in hexes:
            self.assertNotIn(secret, shown)


if __name__ == "__main__":
    unittest.main()
