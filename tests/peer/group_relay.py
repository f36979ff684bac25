#!/usr/bin/env python3
"""A group-call relay for the client's tests, built from the tunnel's wire layouts alone.

    group_relay.py [--host 127.0.0.1] [--stepped] [--tick-ms 20]

It listens on a free TCP port and a free UDP port of the host, prints
{"event": "listening", "host": H, "tcp_port": T, "udp_port": U}, then reads one JSON object a line
on stdin and writes one a line on stdout. It ends when stdin closes or on {"op": "quit"}. Every
20 ms (--tick-ms) it sends each member one datagram that carries the other members' newest voice
packets; with --stepped it mixes only when told ("tick"). --ca-cert and --ca-key are accepted and
ignored, so the tests' service starter can run it.

Wire, integers big-endian; records are [u16 type][u16 length][body]:
    TCP, member -> relay. In clear: 0x0801 login (s64 login key: the call's), 0x0802 switch to TCP
        (empty: from then on the member's voice travels in 0x0803 both ways), 0x0803 voice
        ([u32 packet number][payload]). Any other record is zero-padded to whole 16-byte blocks
        (at least one) and encrypted, AES-256-CBC with key = keys[0:32] and IV = keys[48:64], one
        chain for the connection's life: 0x4011 context died (the member has left).
    TCP, relay -> member: one AES-256-CBC stream, IV = keys[32:48], each record padded as above:
        0x8801 login result (s64 result; when 0 also u16 UDP port, s64 peer key), 0x0804 a UDP
        test datagram came in, 0x0803 a voice datagram (below) for a member in TCP mode.
    UDP, member -> relay: the test datagram (8 bytes: s64 peer key) or voice ([u32 packet
        number][payload]).
    UDP, relay -> member: [u16 frame number], then a block per other member that has a packet
        this tick: [u8 source id][u8 L = 4 + payload length][u32 packet number][payload]. A
        member's source id is its member number (1..255).

Commands. Any command may carry "id"; the relay answers it with {"event": "done", "id": ...} plus
its results, or {"event": "error", "id": ..., "message": ...}.

    {"op": "register", "login_key": V, "keys": HEX (64 bytes)} -> "call": N
    {"op": "config", KEY: VALUE, ...}   each key kept until changed:
        "ignore_udp_tests": bool   test datagrams are noted, never confirmed
        "confirm_after": N         the Nth test datagram of a member is the first one confirmed (1)
        "login_answer": "full" | "short" (the result alone, 0) | "none"; "login_result": R (0)
        "split": N                 TCP writes to members go out in pieces of N bytes (0: whole)
        "drop": P, "seed": S       each mixed packet is lost with probability P (seeded)
        "reorder": bool            each pair of datagrams to a member goes out swapped
        "delay_ticks": N           datagrams to members are held N ticks
        "silent": bool             nothing more is written to any member
        "report_voice": bool       a "voice" event for each voice packet received
        "first_frame": N           the frame number of a new member's first datagram (0)
    {"op": "confirm", "member": M}   a 0x0804 to M now
    {"op": "send", "member": M, "raw": HEX, "records": [{"type": T, "body": HEX}, ...],
        "pieces": [N, ...]}   bytes in clear, then records in M's stream (both optional), written
        in pieces of these sizes (the last one repeats), each flushed on its own, 10 ms apart
    {"op": "send_udp", "member": M, "hex": HEX, "foreign": bool}   a datagram to M's UDP address,
        from the relay's port or, foreign, from another loopback address
    {"op": "tick", "count": N, "wait_ms": W}   N mixes; before each, up to W ms for every member
        that takes voice to have a packet waiting -> "sent": {member: datagrams}, "blocks": N
    {"op": "members"} -> "members": [{"member", "call", "udp": bool, "tcp_mode": bool,
        "udp_tests": N, "voice_in": N, "left": bool, "peer_key": decimal text}, ...]
    {"op": "close", "member": M}   closes M's connection
    {"op": "quit"}

Events: "login" (member, call), "udp_test" (member, count), "force_tcp" (member), "record"
(member, type, length, size: the bytes it took, encrypted, body HEX) for every other record,
"voice" (member, via "udp" | "tcp", hex: the packet, record: HEX of the clear record), "left"
(member, why "context_died" | "closed").
"""

import argparse
import asyncio
import json
import random
import socket
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

import ports

LOGIN, FORCE_TCP, VOICE = 0x0801, 0x0802, 0x0803
UDP_KEY_RECEIVED, LOGIN_RESULT, CONTEXT_DIED = 0x0804, 0x8801, 0x4011
CLEAR_TYPES = frozenset({LOGIN, FORCE_TCP, VOICE})
BLOCK = 16
MAX_BLOCK_PAYLOAD = 255 - 4
# The call's relay answers a login key it does not know with this result, then closes.
UNKNOWN_LOGIN = 1


def emit(event, **fields):
    fields["event"] = event
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def padded_record(record_type, body):
    size = max(BLOCK, (4 + len(body) + BLOCK - 1) // BLOCK * BLOCK)
    return struct.pack(">HH", record_type, size - 4) + body + bytes(size - 4 - len(body))


def clear_record(record_type, body):
    return struct.pack(">HH", record_type, len(body)) + body


def voice_datagram(frame, blocks):
    out = struct.pack(">H", frame & 0xFFFF)
    for source, number, payload in blocks:
        out += struct.pack(">BBI", source, 4 + len(payload), number) + payload
    return out


class CbcReader:
    """The member's encrypted records, one CBC chain; a block can be looked at before it is taken."""

    def __init__(self, key, iv):
        self.block = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
        self.previous = iv

    def peek(self, first_block):
        plain = self.block.update(first_block)
        return bytes(a ^ b for a, b in zip(plain, self.previous))

    def take(self, data):
        out = b""
        for at in range(0, len(data), BLOCK):
            cipher = data[at:at + BLOCK]
            plain = self.block.update(cipher)
            out += bytes(a ^ b for a, b in zip(plain, self.previous))
            self.previous = cipher
        return out


class Call:
    def __init__(self, number, login_key, keys):
        self.number = number
        self.login_key = login_key
        # Further login keys of the call, one a member, for a server that tells its members apart.
        self.login_keys = set()
        self.key, self.relay_iv, self.member_iv = keys[0:32], keys[32:48], keys[48:64]
        self.members = []


class Member:
    def __init__(self, relay, number, call, writer):
        self.relay = relay
        self.number = number
        self.call = call
        self.writer = writer
        self.login_key = None
        self.peer_key = random.getrandbits(63)
        self.encryptor = Cipher(algorithms.AES(call.key), modes.CBC(call.relay_iv)).encryptor()
        self.reader = CbcReader(call.key, call.member_iv)
        self.udp_address = None
        self.udp_confirmed = False
        self.tcp_mode = False
        self.udp_tests = 0
        self.voice_in = 0
        self.left = False
        self.queue = []
        self.frame = relay.config["first_frame"]
        self.held = []   # (due tick, datagram)
        self.swap = None
        self.write_lock = asyncio.Lock()

    def takes_voice(self):
        return not self.left and (self.tcp_mode or self.udp_address is not None)

    def state(self):
        return {"member": self.number, "call": self.call.number, "udp": self.udp_address is not None,
                "tcp_mode": self.tcp_mode, "udp_tests": self.udp_tests, "voice_in": self.voice_in,
                "left": self.left, "peer_key": str(self.peer_key)}


class Relay:
    def __init__(self, host, stepped, tick_ms):
        self.host = host
        self.stepped = stepped
        self.tick_ms = tick_ms
        self.calls = {}
        self.members = {}
        self.next_member = 1
        self.tick_count = 0
        self.rng = random.Random(0)
        self.config = {"ignore_udp_tests": False, "confirm_after": 1, "login_answer": "full", "login_result": 0,
                       "split": 0, "drop": 0.0, "reorder": False, "delay_ticks": 0, "silent": False,
                       "report_voice": False, "first_frame": 0}
        self.voice_arrived = asyncio.Event()
        # Called with each member that leaves, once (a server that hears of it so).
        self.on_left = None

    # Transport.

    async def start(self, plan=None):
        """Listens on the plan's ports, any free ones without a plan."""
        plan = plan or ports.Plan.fresh()
        self.server = await ports.server_on(plan, "group_relay",
                                            lambda port: asyncio.start_server(self.on_connection, self.host, port))
        self.udp = plan.bind("group_relay_udp", socket.socket(socket.AF_INET, socket.SOCK_DGRAM), self.host)
        self.udp.setblocking(False)
        self.foreign = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.foreign.bind(("127.0.0.2", 0))
        asyncio.get_running_loop().add_reader(self.udp.fileno(), self.drain_udp)
        emit("listening", host=self.host, tcp_port=self.server.sockets[0].getsockname()[1],
             udp_port=self.udp.getsockname()[1])

    def drain_udp(self):
        while True:
            try:
                data, address = self.udp.recvfrom(65536)
            except BlockingIOError:
                return
            self.on_datagram(data, address)

    async def write(self, member, data, pieces=None):
        """Writes in pieces (their sizes, the last one repeating), each flushed on its own."""
        if member.writer.is_closing():
            return
        if not pieces:
            member.writer.write(data)
            await member.writer.drain()
            return
        at, index = 0, 0
        while at < len(data):
            size = max(1, int(pieces[min(index, len(pieces) - 1)]))
            member.writer.write(data[at:at + size])
            await member.writer.drain()
            # Each piece its own read on the other side.
            await asyncio.sleep(0.01)
            at += size
            index += 1

    async def write_records(self, member, records, pieces=None, forced=False):
        if self.config["silent"] and not forced:
            return
        if pieces is None and self.config["split"] > 0:
            pieces = [self.config["split"]]
        clear = b"".join(padded_record(record_type, body) for record_type, body in records)
        # One writer at a time: the pieces of two writes must not mingle in the one chain.
        async with member.write_lock:
            await self.write(member, member.encryptor.update(clear), pieces)

    # Members.

    async def on_connection(self, reader, writer):
        writer.transport.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        member = None
        buffer = b""
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                buffer += data
                while True:
                    if member is None:
                        if len(buffer) < 12:
                            break
                        record_type, length = struct.unpack(">HH", buffer[:4])
                        if record_type != LOGIN or length != 8:
                            raise ValueError("the first record is not a login: %s" % buffer[:12].hex())
                        (login_key,) = struct.unpack(">q", buffer[4:12])
                        buffer = buffer[12:]
                        member = await self.login(login_key, writer)
                        if member is None:
                            return
                        continue
                    taken = await self.on_member_bytes(member, buffer)
                    if taken == 0:
                        break
                    buffer = buffer[taken:]
        except (ValueError, ConnectionError) as error:
            emit("error", message=str(error), member=member.number if member else None)
        finally:
            if member is not None and not member.left:
                self.member_left(member, "closed")
            writer.close()

    async def login(self, login_key, writer):
        call = next((c for c in self.calls.values() if login_key == c.login_key or login_key in c.login_keys), None)
        if call is None:
            emit("error", message="unknown login key")
            writer.close()
            return None
        member = Member(self, self.next_member, call, writer)
        member.login_key = login_key
        self.next_member += 1
        self.members[member.number] = member
        call.members.append(member)
        emit("login", member=member.number, call=call.number)
        answer = self.config["login_answer"]
        result = self.config["login_result"]
        if answer == "full":
            body = struct.pack(">q", result) + (struct.pack(">Hq", self.udp.getsockname()[1], member.peer_key)
                                                if result == 0 else b"")
            await self.write_records(member, [(LOGIN_RESULT, body)])
        elif answer == "short":
            await self.write_records(member, [(LOGIN_RESULT, struct.pack(">q", result))])
        return member

    async def on_member_bytes(self, member, buffer):
        """Handles the first whole record of the buffer -> the bytes it took, 0 when incomplete."""
        if len(buffer) < 4:
            return 0
        record_type, length = struct.unpack(">HH", buffer[:4])
        if record_type in CLEAR_TYPES:
            if len(buffer) < 4 + length:
                return 0
            body = buffer[4:4 + length]
            self.on_clear_record(member, record_type, body, buffer[:4 + length])
            return 4 + length
        if len(buffer) < BLOCK:
            return 0
        record_type, length = struct.unpack(">HH", member.reader.peek(buffer[:BLOCK])[:4])
        size = 4 + length
        if size % BLOCK != 0:
            raise ValueError("encrypted record of %d bytes" % size)
        if len(buffer) < size:
            return 0
        plain = member.reader.take(buffer[:size])
        emit("record", member=member.number, type=record_type, length=length, size=size, encrypted=True,
             body=plain[4:].hex())
        if record_type == CONTEXT_DIED and not member.left:
            self.member_left(member, "context_died")
        return size

    def member_left(self, member, why):
        member.left = True
        emit("left", member=member.number, why=why)
        if self.on_left is not None:
            self.on_left(member)

    def on_clear_record(self, member, record_type, body, raw):
        if record_type == FORCE_TCP:
            member.tcp_mode = True
            emit("force_tcp", member=member.number)
            emit("record", member=member.number, type=record_type, length=len(body), size=len(raw),
                 encrypted=False, body=body.hex())
        elif record_type == VOICE:
            self.on_voice(member, body, "tcp", raw)
        else:
            emit("record", member=member.number, type=record_type, length=len(body), size=len(raw),
                 encrypted=False, body=body.hex())

    def on_datagram(self, data, address):
        if len(data) == 8:
            (key,) = struct.unpack(">q", data)
            member = next((m for m in self.members.values() if m.peer_key == key and not m.left), None)
            if member is not None:
                self.on_udp_test(member, address)
                return
        member = next((m for m in self.members.values() if m.udp_address == address and not m.left), None)
        if member is None:
            emit("error", message="datagram from a stranger %s:%d" % address)
            return
        self.on_voice(member, data, "udp", None)

    def on_udp_test(self, member, address):
        member.udp_tests += 1
        member.udp_address = address
        emit("udp_test", member=member.number, count=member.udp_tests)
        if self.config["ignore_udp_tests"] or member.udp_tests < self.config["confirm_after"]:
            return
        member.udp_confirmed = True
        asyncio.ensure_future(self.write_records(member, [(UDP_KEY_RECEIVED, b"")]))

    def on_voice(self, member, packet, via, raw):
        member.voice_in += 1
        if self.config["report_voice"]:
            emit("voice", member=member.number, via=via, hex=packet.hex(), record=raw.hex() if raw else None)
        if len(packet) < 4 or len(packet) - 4 > MAX_BLOCK_PAYLOAD:
            emit("error", message="voice packet of %d bytes" % len(packet), member=member.number)
            return
        (number,) = struct.unpack(">I", packet[:4])
        member.queue.append((number, packet[4:]))
        self.voice_arrived.set()

    # Mixing.

    async def wait_for_voice(self, wait_ms):
        loop = asyncio.get_running_loop()
        deadline = loop.time() + wait_ms / 1000.0
        while True:
            self.drain_udp()
            waiting = [m for m in self.members.values() if m.takes_voice() and not m.queue]
            if not waiting or loop.time() >= deadline:
                return
            self.voice_arrived.clear()
            try:
                await asyncio.wait_for(self.voice_arrived.wait(), deadline - loop.time())
            except asyncio.TimeoutError:
                return

    async def tick(self):
        self.tick_count += 1
        sent = {}
        blocks = 0
        for call in self.calls.values():
            packets = []
            for member in call.members:
                if member.left or not member.queue:
                    continue
                number, payload = member.queue.pop(0)
                if self.config["drop"] > 0 and self.rng.random() < self.config["drop"]:
                    continue
                packets.append((member.number, number, payload))
            for receiver in call.members:
                if not receiver.takes_voice():
                    continue
                mixed = [packet for packet in packets if packet[0] != receiver.number]
                frame = receiver.frame
                receiver.frame = (receiver.frame + 1) & 0xFFFF
                if mixed:
                    blocks += len(mixed)
                    receiver.held.append((self.tick_count + self.config["delay_ticks"], voice_datagram(frame, mixed)))
                sent[str(receiver.number)] = sent.get(str(receiver.number), 0) + await self.flush_held(receiver)
        return sent, blocks

    async def flush_held(self, receiver):
        due = [datagram for tick, datagram in receiver.held if tick <= self.tick_count]
        receiver.held = [(tick, datagram) for tick, datagram in receiver.held if tick > self.tick_count]
        out = []
        for datagram in due:
            if not self.config["reorder"]:
                out.append(datagram)
            elif receiver.swap is None:
                receiver.swap = datagram
            else:
                out += [datagram, receiver.swap]
                receiver.swap = None
        for datagram in out:
            await self.send_voice(receiver, datagram)
        return len(out)

    async def send_voice(self, receiver, datagram):
        if self.config["silent"]:
            return
        if receiver.tcp_mode:
            await self.write_records(receiver, [(VOICE, datagram)])
        elif receiver.udp_address is not None:
            self.udp.sendto(datagram, receiver.udp_address)

    async def run_ticks(self):
        # Ticks keep to a fixed schedule: a sleep after each one would make every period longer
        # than a voice frame, and the members would get fewer datagrams than they send. A tick that
        # came late is caught up at once, unless the relay fell a whole second behind.
        loop = asyncio.get_running_loop()
        period = self.tick_ms / 1000.0
        due = loop.time()
        while True:
            due += period
            if loop.time() - due > 1.0:
                due = loop.time()
            await asyncio.sleep(max(0.0, due - loop.time()))
            self.drain_udp()
            await self.tick()

    # Commands.

    def member(self, command):
        member = self.members.get(int(command["member"]))
        if member is None:
            raise ValueError("no member %s" % command["member"])
        return member

    async def on_command(self, command):
        self.drain_udp()
        op = command.get("op")
        if op == "register":
            keys = bytes.fromhex(command["keys"])
            if len(keys) != 64:
                raise ValueError("keys are 64 bytes")
            call = Call(len(self.calls) + 1, int(command["login_key"], 0) if isinstance(command["login_key"], str)
                        else int(command["login_key"]), keys)
            self.calls[call.number] = call
            return {"call": call.number}
        if op == "config":
            for key, value in command.items():
                if key in ("op", "id"):
                    continue
                if key == "seed":
                    self.rng = random.Random(value)
                elif key in self.config:
                    self.config[key] = value
                else:
                    raise ValueError("unknown setting %s" % key)
            return {}
        if op == "confirm":
            member = self.member(command)
            member.udp_confirmed = True
            await self.write_records(member, [(UDP_KEY_RECEIVED, b"")], forced=True)
            return {}
        if op == "send":
            member = self.member(command)
            records = [(int(r["type"]), bytes.fromhex(r.get("body", ""))) for r in command.get("records", [])]
            clear = b"".join(padded_record(record_type, body) for record_type, body in records)
            async with member.write_lock:
                data = bytes.fromhex(command.get("raw", "")) + member.encryptor.update(clear)
                await self.write(member, data, command.get("pieces"))
            return {}
        if op == "send_udp":
            member = self.member(command)
            if member.udp_address is None:
                raise ValueError("member %d has no UDP address" % member.number)
            sender = self.foreign if command.get("foreign") else self.udp
            sender.sendto(bytes.fromhex(command["hex"]), member.udp_address)
            return {}
        if op == "tick":
            await self.wait_for_voice(0)
            sent, blocks = {}, 0
            for _ in range(int(command.get("count", 1))):
                await self.wait_for_voice(int(command.get("wait_ms", 0)))
                tick_sent, tick_blocks = await self.tick()
                blocks += tick_blocks
                for member, count in tick_sent.items():
                    sent[member] = sent.get(member, 0) + count
            return {"sent": sent, "blocks": blocks}
        if op == "members":
            return {"members": [m.state() for m in self.members.values()]}
        if op == "close":
            member = self.member(command)
            member.writer.close()
            return {}
        raise ValueError("unknown op %s" % op)


async def read_commands(relay):
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            return
        line = line.strip()
        if not line:
            continue
        command = {}
        try:
            command = json.loads(line)
            if command.get("op") == "quit":
                return
            result = await relay.on_command(command)
            if "id" in command:
                emit("done", id=command["id"], **result)
        except Exception as error:  # every refusal is the caller's to see
            emit("error", id=command.get("id"), message="%s: %s" % (type(error).__name__, error))


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--stepped", action="store_true")
    parser.add_argument("--tick-ms", type=int, default=20)
    parser.add_argument("--ca-cert")
    parser.add_argument("--ca-key")
    arguments = parser.parse_args()
    relay = Relay(arguments.host, arguments.stepped, arguments.tick_ms)
    await relay.start()
    ticks = None if arguments.stepped else asyncio.ensure_future(relay.run_ticks())
    await read_commands(relay)
    if ticks:
        ticks.cancel()
    # The members' readers end on their own once their connections are closed.
    relay.server.close()
    for member in relay.members.values():
        member.writer.close()
    await asyncio.sleep(0.05)


if __name__ == "__main__":
    asyncio.run(main())
