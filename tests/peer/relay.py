#!/usr/bin/env python3
"""The relay of one-to-one calls, for the call tests, written from the wire layouts alone.

    relay.py [--host 127.0.0.1] [--ca-cert PEM --ca-key KEY]   (the CA arguments are not used)

It listens on three free ports of the host and prints {"event": "listening", "port": RELAY_TCP,
"udp_port": RELAY_UDP, "fallback_port": FALLBACK_TCP}, then takes one JSON command a line on stdin
and answers each with {"event": "done", "id": ..., ...} or {"event": "error", "id": ..., "message"}.

The relay connection (TCP). The first 12 bytes are the login in clear: u16 0x0801, u16 8, u64 login
key. Everything after it, both ways, is records [u16 type][u16 length][body, zero-padded to at least
16 bytes and to whole 16-byte blocks] under AES-256-CBC, one stream per direction and connection:
the call's key, the side's send IV for what it sends, its receive IV for what it gets.
    login        -> 0x8801 i64 result; when 0: i16 UDP port, u64 UDP test key, u64 new login key
                    (the new key logs the side in next time as well as the first one). Once both
                    sides are in: 0x4006 (bytes: the other side's certificate) to each, the first
                    time; after that a side that logs in again makes 0x4013 go to both.
    0x0802       -> 0x8802 i64 result, i16 fallback port, u64 token
    0x4014 hosts (host local, host public, i16 port) -> 0x4015 to the other side: host local, host
                    public (the address the relay sees the sender at), u16 port
    0x0815 keep-alive: counted. 0x4011 context died: counted and reported, and the other side, when
                    connected, gets 0x0913 (u64 call id, u64 reason 0): the call is over for it too;
                    a side that logs in after the other side's context died gets the same 0x0913.
    A side's connection that closes makes 0x4012 go to the other side.
Whoever runs the relay may hear of a side whose context died (on_context_died) or whose connection
closed (on_closed), each called with the side.
UDP. An 8-byte datagram holding a side's UDP test key -> 0x0804 to that side (the side's UDP
address is learnt from it); a datagram of one zero byte keeps the path open; anything else from a
side's address is forwarded to the other side: over UDP once its test passed, else over its
fallback connection.
The fallback connection (TCP): 8 bytes, a token of 0x8802 -> 0x0805 to its side. Then every read
is one packet, forwarded like a datagram; packets towards it are written one at a time, a few
milliseconds apart, since the stream carries no framing.

Commands:
    {"op": "register_call", "call_id": N, "key": HEX32,
     "caller": {"login_key": N, "send_iv": HEX16, "receive_iv": HEX16, "certificate": HEX},
     "callee": {...}}
    {"op": "configure", "ignore_udp_tests": bool, "login_result": N, "force_tcp_result": N,
     "pass_hosts": bool, "split_writes": bool, "seed": N}
        split_writes: records towards the clients are gathered and cut at random places, the
        pieces written apart.
    {"op": "faults", "seed": N, "drop": P, "duplicate": P, "reorder": P, "delay_ms": N}
        on forwarded packets, drawn from the seed: lost, sent twice, held back until the next one
        has gone, or late.
    {"op": "drop_side", "call_id": N, "side": "caller"|"callee", "refuse": bool}
        closes the side's relay and fallback connections; with refuse its later logins are closed.
    {"op": "send_record", "call_id", "side", "type": N, "body": HEX}   one record to the side;
        "records": [[TYPE, HEX], ...] in place of type and body sends several in one write
    {"op": "stop_ringing", "call_id", "side", "reason": N}            0x0913 (u64 call id, u64 reason)
    {"op": "send_datagram", "call_id", "side", "data": HEX, "from": "127.0.0.2"}
        from the relay's UDP port, or from a socket of its own on another address
    {"op": "state"} -> "calls": [{"call_id", "sides": {NAME: {"connected", "logins", "udp_tests",
        "udp_passed", "fallback", "keepalives", "context_died", "forwarded_udp",
        "forwarded_fallback", "received", "voice_headers", "ignore_udp_tests"}}}], "faults":
        {"dropped", "duplicated", "reordered"}
A side's own ignore_udp_tests (service.py sets it by login, call_relays.py) ignores its tests alone.
Events: "login" (call_id, side, count), "udp_test" (call_id, side, count), "force_tcp", "fallback",
"hosts", "context_died", "closed" (call_id, side), "stray" (a datagram or login nobody owns).
"""

import argparse
import asyncio
import random
import socket
import struct
import threading

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

import qtstream
from peer import Script as CommandScript, emit, read_stdin

LOGIN, FORCE_TCP, UDP_KEY_RECEIVED, TCP_KEY_RECEIVED, KEEP_ALIVE = 0x0801, 0x0802, 0x0804, 0x0805, 0x0815
STOP_RINGING, READY_FOR_CALL, CONTEXT_DIED, PEER_LOST, PEER_CONNECTED = 0x0913, 0x4006, 0x4011, 0x4012, 0x4013
HOSTS, DIRECT_CALL_HOSTS, LOGIN_RESULT, FORCE_TCP_RESULT = 0x4014, 0x4015, 0x8801, 0x8802
BLOCK = 16
SIDES = ("caller", "callee")
FALLBACK_SPACING_S = 0.004
VOICE_HEADERS_KEPT = 500


def record(record_type, body=b""):
    size = max(BLOCK, (4 + len(body) + BLOCK - 1) // BLOCK * BLOCK)
    return struct.pack(">HH", record_type, size - 4) + body + bytes(size - 4 - len(body))


def i16(port):
    return port - 0x10000 if port >= 0x8000 else port


class Side:
    def __init__(self, call, name, spec):
        self.call = call
        self.name = name
        self.login_keys = {qtstream.to_int(spec["login_key"])}
        self.send_iv = bytes.fromhex(spec["send_iv"])
        self.receive_iv = bytes.fromhex(spec["receive_iv"])
        self.certificate = bytes.fromhex(spec.get("certificate") or "")
        self.connection = None
        self.fallback = None
        self.udp_key = None
        self.udp_address = None
        self.udp_passed = False
        self.token = None
        self.refuse = False
        # This side's UDP tests are noted, never answered (the relay's own switch does so for all).
        self.ignore_udp_tests = False
        # The 16-bit headers of the first voice packets received from the side, in arrival order.
        self.voice_headers = []
        self.counts = {"logins": 0, "udp_tests": 0, "keepalives": 0, "context_died": 0, "forwarded_udp": 0,
                       "forwarded_fallback": 0, "received": 0}
        # The side's context said it died: the call is over for the side that comes later.
        self.died = False

    def other(self):
        return self.call.sides[SIDES[1 - SIDES.index(self.name)]]

    def state(self):
        return dict(self.counts, connected=self.connection is not None, udp_passed=self.udp_passed,
                    fallback=self.fallback is not None, voice_headers=self.voice_headers,
                    ignore_udp_tests=self.ignore_udp_tests)

    def note_received(self, packet):
        self.counts["received"] += 1
        if len(packet) >= 2 and packet[0] & 0x80 and len(self.voice_headers) < VOICE_HEADERS_KEPT:
            self.voice_headers.append(struct.unpack(">H", packet[:2])[0])


class Call:
    def __init__(self, command):
        self.id = qtstream.to_int(command["call_id"])
        self.key = bytes.fromhex(command["key"])
        self.sides = {name: Side(self, name, command[name]) for name in SIDES}
        self.readied = False


class RelayConnection(asyncio.Protocol):
    """One client's relay connection: the login in clear, then records both ways."""

    def __init__(self, relay):
        self.relay = relay
        self.transport = None
        self.side = None
        self.login = b""
        self.cipher_in = self.cipher_out = None
        self.cipher_tail = b""
        self.plain = b""
        self.pending = b""
        self.writer = None

    def connection_made(self, transport):
        self.transport = transport
        transport.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def peer_host(self):
        return self.transport.get_extra_info("peername")[0]

    def data_received(self, data):
        if self.side is None:
            self.login += data
            if len(self.login) < 12:
                return
            data, self.login = self.login[12:], self.login[:12]
            if not self.relay.log_in(self, self.login):
                self.transport.close()
                return
        self.cipher_tail += data
        whole = len(self.cipher_tail) // BLOCK * BLOCK
        self.plain += self.cipher_in.update(self.cipher_tail[:whole])
        self.cipher_tail = self.cipher_tail[whole:]
        while len(self.plain) >= 4:
            record_type, length = struct.unpack(">HH", self.plain[:4])
            if len(self.plain) < 4 + length:
                break
            body, self.plain = self.plain[4:4 + length], self.plain[4 + length:]
            self.relay.handle_record(self, record_type, body)

    def start(self, side):
        self.side = side
        self.cipher_in = Cipher(algorithms.AES(side.call.key), modes.CBC(side.send_iv)).decryptor()
        self.cipher_out = Cipher(algorithms.AES(side.call.key), modes.CBC(side.receive_iv)).encryptor()

    def send(self, record_type, body=b""):
        self.send_many([(record_type, body)])

    def send_many(self, records):
        if self.transport is None or self.transport.is_closing():
            return
        data = self.cipher_out.update(b"".join(record(t, body) for t, body in records))
        if not self.relay.split_writes:
            self.transport.write(data)
            return
        self.pending += data
        if self.writer is None:
            self.writer = asyncio.get_running_loop().create_task(self.write_split())

    async def write_split(self):
        # Gathers what is queued in this turn, then writes it in pieces cut anywhere.
        await asyncio.sleep(0)
        while self.pending and not self.transport.is_closing():
            data, self.pending = self.pending, b""
            while data:
                cut = self.relay.rng.randint(1, max(1, min(len(data), 23)))
                self.transport.write(data[:cut])
                data = data[cut:]
                await asyncio.sleep(0.002)
        self.writer = None

    def connection_lost(self, exc):
        self.transport = None
        if self.side is not None:
            self.relay.lost(self)


class FallbackConnection(asyncio.Protocol):
    """A side's voice over TCP: the token first, then one packet a read."""

    def __init__(self, relay):
        self.relay = relay
        self.transport = None
        self.side = None
        self.token = b""
        self.queue = []
        self.writer = None

    def connection_made(self, transport):
        self.transport = transport
        transport.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def data_received(self, data):
        if self.side is None:
            self.token += data
            if len(self.token) < 8:
                return
            data, self.token = self.token[8:], self.token[:8]
            if not self.relay.fallback_in(self, struct.unpack(">Q", self.token)[0]):
                self.transport.close()
                return
            if not data:
                return
        self.side.note_received(data)
        self.relay.forward(self.side, data)

    def send(self, packet):
        self.queue.append(packet)
        if self.writer is None:
            self.writer = asyncio.get_running_loop().create_task(self.write_spaced())

    async def write_spaced(self):
        while self.queue and self.transport is not None and not self.transport.is_closing():
            self.transport.write(self.queue.pop(0))
            await asyncio.sleep(FALLBACK_SPACING_S)
        self.writer = None

    def connection_lost(self, exc):
        self.transport = None
        if self.side is not None and self.side.fallback is self:
            self.side.fallback = None


class Udp(asyncio.DatagramProtocol):
    def __init__(self, relay):
        self.relay = relay
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, address):
        self.relay.datagram(data, address)


class Relay:
    def __init__(self, loop, host):
        self.loop = loop
        self.host = host
        self.calls = {}
        self.udp = None
        self.fallback_port = 0
        self.udp_port = 0
        self.ignore_udp_tests = False
        self.login_result = 0
        self.force_tcp_result = 0
        self.pass_hosts = True
        self.split_writes = False
        self.rng = random.Random(0)
        self.faults = {"drop": 0.0, "duplicate": 0.0, "reorder": 0.0, "delay_ms": 0}
        self.fault_rng = random.Random(0)
        self.held = None
        self.fault_counts = {"dropped": 0, "duplicated": 0, "reordered": 0}
        self.strangers = {}
        self.on_context_died = None
        self.on_closed = None

    # ---- the relay connection

    def sides(self):
        for call in self.calls.values():
            yield from call.sides.values()

    def log_in(self, connection, login):
        record_type, length, key = struct.unpack(">HHQ", login)
        side = next((s for s in self.sides() if key in s.login_keys), None)
        if record_type != LOGIN or length != 8 or side is None:
            emit("stray", what="login", type=record_type)
            return False
        if side.refuse:
            emit("refused", call_id=str(side.call.id), side=side.name)
            return False
        connection.start(side)
        side.counts["logins"] += 1
        emit("login", call_id=str(side.call.id), side=side.name, count=side.counts["logins"])
        if side.connection is not None and side.connection.transport is not None:
            side.connection.side = None
            side.connection.transport.close()
        side.connection = connection
        if self.login_result != 0:
            connection.send(LOGIN_RESULT, struct.pack(">q", self.login_result))
            return True
        side.udp_key = random.getrandbits(64)
        side.udp_passed = False
        new_key = random.getrandbits(64)
        side.login_keys.add(new_key)
        connection.send(LOGIN_RESULT, struct.pack(">qhQQ", 0, i16(self.udp_port), side.udp_key, new_key))
        other = side.other()
        if other.died:
            connection.send(STOP_RINGING, struct.pack(">QQ", side.call.id, 0))
            return True
        if other.connection is None:
            return True
        if not side.call.readied:
            side.call.readied = True
            for one in (side, other):
                one.connection.send(READY_FOR_CALL, qtstream.encode_fields([["bytes", one.other().certificate.hex()]]))
        else:
            for one in (side, other):
                one.connection.send(PEER_CONNECTED)
        return True

    def handle_record(self, connection, record_type, body):
        side = connection.side
        if side is None:
            return
        names = {"call_id": str(side.call.id), "side": side.name}
        if record_type == KEEP_ALIVE:
            side.counts["keepalives"] += 1
        elif record_type == CONTEXT_DIED:
            side.counts["context_died"] += 1
            side.died = True
            emit("context_died", **names)
            other = side.other()
            if other.connection is not None:
                other.connection.send(STOP_RINGING, struct.pack(">QQ", side.call.id, 0))
            if self.on_context_died is not None:
                self.on_context_died(side)
        elif record_type == FORCE_TCP:
            emit("force_tcp", **names)
            if self.force_tcp_result != 0:
                connection.send(FORCE_TCP_RESULT, struct.pack(">qhQ", self.force_tcp_result, 0, 0))
                return
            side.token = random.getrandbits(64)
            connection.send(FORCE_TCP_RESULT, struct.pack(">qhQ", 0, i16(self.fallback_port), side.token))
        elif record_type == HOSTS:
            try:
                (local, public, port), _ = qtstream.decode_fields(["host", "host", "i16"], body)
            except (qtstream.CodecError, ValueError) as error:
                emit("hosts", fault=str(error), **names)
                return
            emit("hosts", local=local, public=public, port=port & 0xFFFF, **names)
            other = side.other()
            if self.pass_hosts and other.connection is not None:
                seen = connection.peer_host()
                other.connection.send(DIRECT_CALL_HOSTS, qtstream.encode_fields(
                    [["host", local], ["host", seen], ["u16", port & 0xFFFF]]))
        else:
            emit("record", type=record_type, body=body.hex(), **names)

    def lost(self, connection):
        side = connection.side
        if side.connection is not connection:
            return
        side.connection = None
        emit("closed", call_id=str(side.call.id), side=side.name)
        other = side.other()
        if side.call.readied and other.connection is not None:
            other.connection.send(PEER_LOST)
        if self.on_closed is not None:
            self.on_closed(side)

    # ---- UDP and the fallback

    def datagram(self, data, address):
        if len(data) == 8:
            key = struct.unpack(">Q", data)[0]
            side = next((s for s in self.sides() if s.udp_key == key), None)
            if side is not None:
                side.udp_address = address
                side.counts["udp_tests"] += 1
                emit("udp_test", call_id=str(side.call.id), side=side.name, count=side.counts["udp_tests"])
                if (not self.ignore_udp_tests and not side.ignore_udp_tests and not side.udp_passed
                        and side.connection is not None):
                    side.udp_passed = True
                    side.connection.send(UDP_KEY_RECEIVED)
                return
        side = next((s for s in self.sides() if s.udp_address == address), None)
        if side is None:
            emit("stray", what="datagram", size=len(data))
            return
        if data == b"\x00":
            return
        side.note_received(data)
        self.forward(side, data)

    def fallback_in(self, connection, token):
        side = next((s for s in self.sides() if s.token is not None and s.token == token), None)
        if side is None or side.connection is None:
            emit("stray", what="fallback")
            return False
        connection.side = side
        side.fallback = connection
        emit("fallback", call_id=str(side.call.id), side=side.name)
        side.connection.send(TCP_KEY_RECEIVED)
        return True

    def forward(self, side, packet):
        target = side.other()
        rng = self.fault_rng
        if rng.random() < self.faults["drop"]:
            self.fault_counts["dropped"] += 1
            return
        copies = 1
        if rng.random() < self.faults["duplicate"]:
            self.fault_counts["duplicated"] += 1
            copies = 2
        if self.held is None and rng.random() < self.faults["reorder"]:
            self.fault_counts["reordered"] += 1
            self.held = (target, packet)
            return
        later = []
        if self.held is not None:
            later, self.held = [self.held], None
        delay = self.faults["delay_ms"] / 1000.0
        for _ in range(copies):
            self.deliver(target, packet, delay)
        for held_target, held_packet in later:
            self.deliver(held_target, held_packet, delay)

    def deliver(self, target, packet, delay):
        if delay > 0:
            self.loop.call_later(delay, self.deliver, target, packet, 0)
            return
        if target.udp_passed and target.udp_address is not None:
            target.counts["forwarded_udp"] += 1
            self.udp.transport.sendto(packet, target.udp_address)
        elif target.fallback is not None:
            target.counts["forwarded_fallback"] += 1
            target.fallback.send(packet)

    def stranger(self, host):
        if host not in self.strangers:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((host, 0))
            self.strangers[host] = sock
        return self.strangers[host]


class Script(CommandScript):
    """The commands of the doc, one a line; peer.py's line handling answers them."""

    def __init__(self, relay, stop):
        self.relay = relay
        self.stop = stop

    def side(self, command):
        return self.relay.calls[qtstream.to_int(command["call_id"])].sides[command["side"]]

    def op_register_call(self, command):
        call = Call(command)
        self.relay.calls[call.id] = call

    def op_configure(self, command):
        relay = self.relay
        relay.ignore_udp_tests = bool(command.get("ignore_udp_tests", relay.ignore_udp_tests))
        relay.login_result = qtstream.to_int(command.get("login_result", relay.login_result))
        relay.force_tcp_result = qtstream.to_int(command.get("force_tcp_result", relay.force_tcp_result))
        relay.pass_hosts = bool(command.get("pass_hosts", relay.pass_hosts))
        relay.split_writes = bool(command.get("split_writes", relay.split_writes))
        if "seed" in command:
            relay.rng = random.Random(qtstream.to_int(command["seed"]))

    def op_faults(self, command):
        relay = self.relay
        for name in ("drop", "duplicate", "reorder"):
            relay.faults[name] = float(command.get(name, 0.0))
        relay.faults["delay_ms"] = qtstream.to_int(command.get("delay_ms", 0))
        relay.fault_rng = random.Random(qtstream.to_int(command.get("seed", 0)))

    def op_drop_side(self, command):
        side = self.side(command)
        side.refuse = bool(command.get("refuse", False))
        for connection in (side.connection, side.fallback):
            if connection is not None and connection.transport is not None:
                connection.transport.close()

    def op_send_record(self, command):
        side = self.side(command)
        if side.connection is None:
            raise ValueError("the side is not connected")
        records = command.get("records") or [[command["type"], command.get("body", "")]]
        side.connection.send_many([(qtstream.to_int(t), bytes.fromhex(body)) for t, body in records])

    def op_stop_ringing(self, command):
        side = self.side(command)
        if side.connection is None:
            raise ValueError("the side is not connected")
        side.connection.send(STOP_RINGING, struct.pack(">QQ", side.call.id, qtstream.to_int(command["reason"])))

    def op_send_datagram(self, command):
        side = self.side(command)
        if side.udp_address is None:
            raise ValueError("the side's UDP address is not known")
        data = bytes.fromhex(command.get("data", ""))
        if command.get("from"):
            self.relay.stranger(command["from"]).sendto(data, side.udp_address)
            return
        # The transport drops an empty datagram; the socket itself sends it.
        sock = self.relay.udp.transport.get_extra_info("socket").dup()
        try:
            sock.sendto(data, side.udp_address)
        finally:
            sock.close()

    def op_state(self, command):
        relay = self.relay
        return {"calls": [{"call_id": str(call.id), "sides": {name: side.state() for name, side in call.sides.items()}}
                          for call in relay.calls.values()], "faults": dict(relay.fault_counts)}


async def serve(arguments):
    loop = asyncio.get_running_loop()
    relay = Relay(loop, arguments.host)
    server = await loop.create_server(lambda: RelayConnection(relay), arguments.host, 0)
    fallback = await loop.create_server(lambda: FallbackConnection(relay), arguments.host, 0)
    _, relay.udp = await loop.create_datagram_endpoint(lambda: Udp(relay), local_addr=(arguments.host, 0))
    relay.udp_port = relay.udp.transport.get_extra_info("sockname")[1]
    relay.fallback_port = fallback.sockets[0].getsockname()[1]
    finished = asyncio.Event()
    emit("listening", port=server.sockets[0].getsockname()[1], udp_port=relay.udp_port,
         fallback_port=relay.fallback_port)
    threading.Thread(target=read_stdin, args=(loop, Script(relay, finished.set), finished.set), daemon=True).start()
    await finished.wait()
    server.close()
    fallback.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1", help="IP address to listen on")
    parser.add_argument("--ca-cert", help="not used: taken for the test harness's sake")
    parser.add_argument("--ca-key", help="not used: taken for the test harness's sake")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
