#!/usr/bin/env python3
"""A scriptable message service (HTTP/1.1 over TLS 1.3) for the client's tests.

    msgservice.py --ca-cert ROOT.pem --ca-key ROOT.key [--host 127.0.0.1]

It listens on two free ports of the host, both TLS 1.3 only with session tickets: "port" shows a
fresh P-256 certificate for that address issued by the given root CA, "foreign_port" one issued by
a root of its own that nobody trusts. It prints {"event": "listening", "port": N, "foreign_port": M},
then reads one JSON object a line on stdin and writes one a line on stdout, like peer.py. It ends
when stdin closes or on {"op": "quit"}.

Byte strings (bodies, header values, record byte arrays) travel as Latin-1 text, one character a
byte, so every byte survives; 64-bit record integers are reported as decimal text and taken as
numbers or decimal text.

Commands. Any command may carry "id"; the service answers it with {"event": "done", "id": ...}
plus the command's results, or {"event": "error", "id": ..., "message": ...}.

    {"op": "on", "path": P | "prefix": P, "method": "GET"|"POST"|..., ...ANSWER}
        rule for the requests whose raw path is P (or begins with P) and, when given, whose method
        is that; a new rule for the same path, prefix and method replaces the old one; the newest
        matching rule wins. ANSWER (every key optional):
        "status": N (default 200), "reason": TEXT (default: the usual phrase),
        "content_type": TEXT|null (default "application/json+stream"; null: no header),
        "headers": [[NAME, VALUE], ...] (more headers, in order),
        "body": TEXT | "record": {"type": NAME, "fields": {...}} (the record encoded as the
            service writes it; "fields" may carry "__data_version__" to write another version),
        "delay_ms": N (before the head), "chunks": N (the body in N pieces, default 1),
        "gap_ms": N (between pieces; the head goes first), "framing": "length" (Content-Length,
            default) | "chunked" (Transfer-Encoding: chunked) | "close" (neither: the body ends
            with the connection, closed with a FIN),
        "hold": true (with "chunks" of 2 or more: after the head and the first piece the rest
            waits for {"op": "release"}; the answer is reported {"event": "held", "conn", "seq"}),
        "silence": true (never answer; the connection stays open),
        "drop": "close" | "abort" (no answer: a FIN, or a reset),
        "read_chunk": N, "read_gap_ms": M (read the request body N bytes at a time, M ms apart),
            "read_slow_bytes": K (only the body's first K bytes so, the rest at once: what the
            sockets hold once the client has written its last byte then takes no time of its own),
        "times": N (the rule fires N times, default: always).
    {"op": "rules"}   -> "rules": [{"path", "prefix", "method", "times_left", "taken_ms": [MS, ...],
        "passed_ms": [MS, ...]}, ...] in the order they were set: when each request the rule
        answered came, and each that it matched once its times were used up (answered as though
        it were not there), in ms of a monotonic clock; the requests' own events are not printed
        by service.py, and these say how often and how far apart a client asked.
    {"op": "off", "path": P | "prefix": P, "method": M}   drop that rule
    {"op": "release"}   lets every held answer go on -> "released": how many
    {"op": "reset"}   drops every rule, the message state and the config
    {"op": "messages", "on": true, "first_id": N, "clock_ms": N|null, "content_type": TEXT,
        "mismatch": {"certificates": [TEXT, ...], "times": N}}   the stateful service (every key
        optional, kept until changed or reset) -> its state. While on, each POST
        "/encrypted_chat_message_v2" no rule takes is read as an encrypted message: it gets the next
        server id (from first_id, default 1) and the creation time clock_ms (null: now, in ms since
        1970), its public header is kept under its hash, and the answer (200 in content_type,
        default "application/json+stream") carries result 0, the request's senderMessageId,
        messageId and created. While mismatch has times left (default 1), the answer instead
        carries its certificates, no messageId and no created, and nothing is kept. A body that
        is no record answers 400. A request that neither a rule nor the stateful service takes
        answers 404 without a body.
    {"op": "messages_state"}   -> "on", "next_id", "messages": [{"id", "created", "record"}, ...],
        "headers": {HASH_HEX: TEXT}, "mismatches_left"
    {"op": "config", "body_limit": N}   request bodies above N bytes (default 1 MiB) are reported
        by their SHA-256 ("body_sha256") in place of "body" and "record"
    {"op": "roots"}   -> "test", "foreign": each root's certificate PEM
    {"op": "timings"}   -> per path, the answered requests since the last call: "n", "p50_us", "p99_us",
        each from the request's head read to its answer written out (what the service itself takes;
        the benches set it beside the client's round trip)
    {"op": "quit"}

Extensions. msgfiles.py (file uploads and downloads, encrypted headers), msgpages.py (message
pages and service messages) and msgposts.py (service and plain posts, statistics events) each
answer their own paths and add their own commands; their docs list them. An extension sees a
request after the rules and before the stateful encrypted-message service.

Events:
    {"event": "accepted", "conn": K, "listener": "test"|"foreign", "version": TEXT,
        "session_reused": bool}   after the handshake (a refused handshake reports nothing)
    {"event": "request", "conn": K, "seq": N, "method": TEXT, "path": RAW, "version": TEXT,
        "headers": [[NAME, VALUE], ...] (as they came, in order), "body": TEXT (or "body_sha256"),
        "body_size": N,
        "rule": bool (a rule took it), and for a body of a known path "record" (its values)
        and "record_faults" (how it leaves the record form) or "record_error"}
    {"event": "answered", "conn": K, "seq": N, "status": N} (the whole answer written),
    {"event": "dropped", "conn": K, "seq": N, "how": "close"|"abort"},
    {"event": "silent", "conn": K, "seq": N}
    {"event": "closed", "conn": K}
"""

import argparse
import asyncio
import hashlib
import socket
import ssl
import struct
import threading
import time

from cryptography import x509
from cryptography.x509.oid import NameOID

import certs
import msgfiles
import msgpages
import msgposts
import msgrecords
import peer
from peer import emit

FOREIGN_ROOT_NAME = "Message Service Foreign Root CA"
ENCRYPTED_MESSAGE_PATH = "/encrypted_chat_message_v2"
# The records the service reads from the bodies of these paths.
REQUEST_RECORDS = {ENCRYPTED_MESSAGE_PATH: msgrecords.POST_ENCRYPTED_CHAT_MESSAGE}
# Each module answers its own paths: see Extension below.
EXTENSION_MODULES = (msgfiles, msgpages, msgposts)
for _module in EXTENSION_MODULES:
    REQUEST_RECORDS.update(getattr(_module, "REQUEST_RECORDS", {}))
DEFAULT_CONTENT_TYPE = "application/json+stream"
REASONS = {200: "OK", 201: "Created", 204: "No Content", 301: "Moved Permanently", 302: "Found",
           304: "Not Modified", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden", 404: "Not Found",
           409: "Conflict", 419: "Authentication Timeout", 500: "Internal Server Error",
           503: "Service Unavailable"}
MAX_HEAD = 64 * 1024
DEFAULT_BODY_LIMIT = 1 << 20


def latin1(data):
    return data.decode("latin-1")


def acknowledge_now(writer):
    """Sends the ACK the kernel holds back for what came in so far.

    A client writes a request's head and body in two pieces; with Nagle's algorithm it sends the
    body only once the head is acknowledged, and a receiver that has nothing to answer yet delays
    that ACK by some 40 ms: every post would wait that long for nothing."""
    sock = writer.get_extra_info("socket")
    quick_ack = getattr(socket, "TCP_QUICKACK", None)
    if sock is None or quick_ack is None:
        return
    try:
        sock.setsockopt(socket.IPPROTO_TCP, quick_ack, 1)
    except OSError:
        pass


class Rules:
    def __init__(self, clock=time.monotonic):
        self.rules = []
        self.clock = clock

    @staticmethod
    def _key(command):
        return command.get("path"), command.get("prefix"), command.get("method")

    def set(self, command):
        if command.get("path") is None and command.get("prefix") is None:
            raise ValueError("a rule needs \"path\" or \"prefix\"")
        rule = dict(command)
        if "record" in rule:
            # Encoded now, so a record the script got wrong is refused by its command.
            record = msgrecords.record_named(rule["record"]["type"])
            rule["body_bytes"] = msgrecords.encode_record(
                record, msgrecords.from_script(record, rule["record"].get("fields", {})))
        self.drop(command)
        rule["times_left"] = rule.get("times")
        rule["taken_ms"] = []
        rule["passed_ms"] = []
        self.rules.append(rule)

    def drop(self, command):
        key = self._key(command)
        self.rules = [rule for rule in self.rules if self._key(rule) != key]

    def take(self, method, path):
        for rule in reversed(self.rules):
            if rule.get("method") not in (None, method):
                continue
            if rule.get("path") is not None and rule["path"] != path:
                continue
            if rule.get("prefix") is not None and not path.startswith(rule["prefix"]):
                continue
            now_ms = self.clock() * 1000.0
            if rule["times_left"] is not None:
                if rule["times_left"] <= 0:
                    rule["passed_ms"].append(now_ms)
                    continue
                rule["times_left"] -= 1
            rule["taken_ms"].append(now_ms)
            return rule
        return None

    def report(self):
        keys = ("path", "prefix", "method", "times_left", "taken_ms", "passed_ms")
        return [{key: rule.get(key) for key in keys} for rule in self.rules]


class Messages:
    """The stateful service: posted encrypted messages and the public headers kept by hash."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.on = False
        self.next_id = 1
        self.clock_ms = None
        self.content_type = DEFAULT_CONTENT_TYPE
        self.mismatch = []
        self.mismatches_left = 0
        self.messages = []
        self.headers = {}

    def configure(self, command):
        self.on = bool(command.get("on", True))
        if "first_id" in command:
            self.next_id = int(command["first_id"])
        if "clock_ms" in command:
            self.clock_ms = None if command["clock_ms"] is None else int(command["clock_ms"])
        if "content_type" in command:
            self.content_type = command["content_type"]
        if "mismatch" in command:
            mismatch = command["mismatch"] or {}
            self.mismatch = [text.encode("latin-1") for text in mismatch.get("certificates", [])]
            self.mismatches_left = int(mismatch.get("times", 1)) if mismatch else 0
        return self.state()

    def state(self):
        record = msgrecords.POST_ENCRYPTED_CHAT_MESSAGE
        return {"on": self.on, "next_id": str(self.next_id), "mismatches_left": self.mismatches_left,
                "messages": [{"id": str(message_id), "created": str(created),
                              "record": msgrecords.to_script(record, values)}
                             for message_id, created, values in self.messages],
                "headers": {hash_bytes.hex(): latin1(data) for hash_bytes, data in self.headers.items()}}

    def post(self, values):
        """-> the answer's values for one posted message."""
        answer = {"result": {"category": 0, "code": 0, "string": b""},
                  "senderMessageId": values.get("senderMessageId", 0)}
        if self.mismatches_left > 0:
            self.mismatches_left -= 1
            answer["certificates"] = list(self.mismatch)
            return answer
        message_id = self.next_id
        self.next_id += 1
        created = self.clock_ms if self.clock_ms is not None else int(time.time() * 1000)
        self.messages.append((message_id, created, values))
        header = values.get("encryptHeader")
        if header is not None and header.get("data") is not None:
            self.headers[header["hash"]] = header["data"]
        answer["messageId"] = message_id
        answer["created"] = created
        return answer


class Service:
    def __init__(self, loop, contexts, roots):
        self.loop = loop
        self.contexts = contexts
        self.roots = roots
        self.rules = Rules()
        self.messages = Messages()
        # Each extension module's Extension(service) may offer: answer(method, path, record, values,
        # body) -> a rule or None; reset(); ops, a dict of script commands; and an async start()
        # that opens listeners of its own and returns what the "listening" event adds.
        self.extensions = [module.Extension(self) for module in EXTENSION_MODULES]
        self.next_conn = 1
        self.next_seq = 1
        self.body_limit = DEFAULT_BODY_LIMIT
        # The headers of the request being answered, for answers that depend on who asks.
        self.request_headers = []
        # None, or request_fault(method, path) -> a rule (a drop) that takes a request no rule of
        # the script takes, here and on the file host, in place of its answer: service.py's faults.
        self.request_fault = None
        # The answers a "hold" rule stopped after their first piece, each waiting on its future.
        self.held = []
        # {path: [seconds from the head read to the answer written]} since the last "timings".
        self.timings = {}

    def fault_for(self, method, path):
        return self.request_fault(method, path) if self.request_fault is not None else None

    def new_connection_id(self):
        conn, self.next_conn = self.next_conn, self.next_conn + 1
        return conn

    async def handle(self, listener, reader, writer):
        conn = self.new_connection_id()
        tls = writer.get_extra_info("ssl_object")
        emit("accepted", conn=conn, listener=listener, version=tls.version(), session_reused=tls.session_reused)
        try:
            await self._serve(conn, reader, writer)
        except (ConnectionError, ssl.SSLError, asyncio.IncompleteReadError, asyncio.LimitOverrunError):
            pass
        finally:
            # Not a graceful TLS shutdown: that waits for the client's close_notify, which Qt
            # never sends.
            writer.transport.abort()
            emit("closed", conn=conn)

    async def _serve(self, conn, reader, writer):
        while True:
            try:
                head = await reader.readuntil(b"\r\n\r\n")
            except asyncio.IncompleteReadError:
                return
            head_read = time.perf_counter()
            acknowledge_now(writer)
            lines = head[:-4].split(b"\r\n")
            method, path, version = (latin1(lines[0]).split(" ", 2) + ["", ""])[:3]
            headers = []
            for line in lines[1:]:
                name, _, value = line.partition(b":")
                headers.append([latin1(name), latin1(value.strip())])
            rule = self.rules.take(method, path)
            fault = self.fault_for(method, path) if rule is None else None
            body = await self._read_body(reader, headers, rule)
            seq, self.next_seq = self.next_seq, self.next_seq + 1
            report = {"conn": conn, "seq": seq, "method": method, "path": path, "version": version,
                      "headers": headers, "body_size": len(body), "rule": rule is not None}
            small = len(body) <= self.body_limit
            if small:
                report["body"] = latin1(body)
            else:
                report["body_sha256"] = hashlib.sha256(body).hexdigest()
            record = REQUEST_RECORDS.get(path.split("?", 1)[0]) if body else None
            values = None
            if record is not None:
                try:
                    values, faults = msgrecords.decode_record(record, body)
                    if small:
                        report["record"] = msgrecords.to_script(record, values)
                    report["record_faults"] = faults
                except msgrecords.CodecError as error:
                    report["record_error"] = str(error)
            emit("request", **report)
            self.request_headers = headers
            if rule is None:
                rule = fault
            if rule is None:
                rule = self._extension_answer(method, path, record, values, body)
            if rule is None:
                rule = self._stateful_answer(method, path, record, values)
            if not await self._answer(conn, seq, reader, writer, rule):
                return
            self.timings.setdefault(path.split("?", 1)[0], []).append(time.perf_counter() - head_read)

    async def _read_body(self, reader, headers, rule):
        fields = {name.lower(): value for name, value in headers}
        step = int(rule.get("read_chunk", 0)) if rule else 0
        gap = rule.get("read_gap_ms", 0) / 1000.0 if rule else 0
        slow = int(rule.get("read_slow_bytes", -1)) if rule else -1

        async def read_exactly(count):
            if step <= 0:
                return await reader.readexactly(count)
            data = bytearray()
            while len(data) < count:
                if 0 <= slow <= len(data):
                    data += await reader.readexactly(count - len(data))
                    break
                data += await reader.readexactly(min(step, count - len(data)))
                if len(data) < count:
                    await asyncio.sleep(gap)
            return bytes(data)

        if "content-length" in fields:
            return await read_exactly(int(fields["content-length"]))
        if fields.get("transfer-encoding", "").lower() == "chunked":
            body = bytearray()
            while True:
                size = int((await reader.readuntil(b"\r\n")).split(b";")[0], 16)
                if size == 0:
                    await reader.readuntil(b"\r\n")
                    return bytes(body)
                body += await read_exactly(size)
                await reader.readexactly(2)
        return b""

    def _extension_answer(self, method, path, record, values, body):
        for extension in self.extensions:
            answer = getattr(extension, "answer", None)
            rule = answer(method, path, record, values, body) if answer else None
            if rule is not None:
                return rule
        return None

    def _stateful_answer(self, method, path, record, values):
        if not self.messages.on or method != "POST" or path != ENCRYPTED_MESSAGE_PATH:
            return {"status": 404, "content_type": None}
        if values is None:
            return {"status": 400, "content_type": None}
        answer = self.messages.post(values)
        return {"status": 200, "content_type": self.messages.content_type,
                "body_bytes": msgrecords.encode_record(msgrecords.POST_ENCRYPTED_CHAT_MESSAGE_RESPONSE, answer)}

    async def _answer(self, conn, seq, reader, writer, rule):
        """Writes the rule's answer -> whether the connection carries on."""
        if rule.get("silence"):
            emit("silent", conn=conn, seq=seq)
            # Whatever else comes is read and left unanswered, until the client gives up.
            while await reader.read(65536):
                pass
            return False
        if rule.get("delay_ms"):
            await asyncio.sleep(rule["delay_ms"] / 1000.0)
        if rule.get("drop"):
            emit("dropped", conn=conn, seq=seq, how=rule["drop"])
            self._drop(writer, rule["drop"] == "abort")
            return False
        status = int(rule.get("status", 200))
        body = rule["body_bytes"] if "body_bytes" in rule else rule.get("body", "").encode("latin-1")
        framing = rule.get("framing", "length")
        head = ["HTTP/1.1 %d %s" % (status, rule.get("reason", REASONS.get(status, "Status")))]
        content_type = rule.get("content_type", DEFAULT_CONTENT_TYPE)
        if content_type is not None:
            head.append("Content-Type: " + content_type)
        if framing == "length":
            head.append("Content-Length: %d" % len(body))
        elif framing == "chunked":
            head.append("Transfer-Encoding: chunked")
        else:
            head.append("Connection: close")
        head += ["%s: %s" % (name, value) for name, value in rule.get("headers", [])]
        writer.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))
        pieces = max(1, int(rule.get("chunks", 1)))
        size = -(-len(body) // pieces) if body else 0
        for index in range(pieces):
            piece = body[index * size:(index + 1) * size] if size else b""
            if index == 1 and rule.get("hold"):
                await writer.drain()
                emit("held", conn=conn, seq=seq)
                released = self.loop.create_future()
                self.held.append(released)
                await released
            if index > 0 and rule.get("gap_ms"):
                await writer.drain()
                await asyncio.sleep(rule["gap_ms"] / 1000.0)
            if framing == "chunked":
                if piece:
                    writer.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            else:
                writer.write(piece)
        if framing == "chunked":
            writer.write(b"0\r\n\r\n")
        await writer.drain()
        emit("answered", conn=conn, seq=seq, status=status)
        if framing == "close":
            return False
        return True

    @staticmethod
    def _drop(writer, abort):
        if abort:
            # Lingering for no time makes the kernel answer the close with a reset, not a FIN.
            raw = writer.get_extra_info("socket")
            if raw is not None:
                raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
        else:
            # FIN once the written bytes are out; the kernel keeps them after the close.
            writer.transport.abort()


class Script:
    def __init__(self, service, stop):
        self.service = service
        self.stop = stop

    # The same line protocol as the frontend peer's.
    run_line = peer.Script.run_line

    def __getattr__(self, name):
        # Commands of the extensions, when no command of the service has the name.
        if name.startswith("op_"):
            for extension in self.service.extensions:
                handler = getattr(extension, "ops", {}).get(name[3:])
                if handler is not None:
                    return handler
        raise AttributeError(name)

    def op_on(self, command):
        self.service.rules.set(command)

    def op_rules(self, command):
        return {"rules": self.service.rules.report()}

    def op_off(self, command):
        self.service.rules.drop(command)

    def op_release(self, command):
        held, self.service.held = self.service.held, []
        for released in held:
            if not released.done():
                released.set_result(None)
        return {"released": len(held)}

    def op_reset(self, command):
        self.service.rules = Rules()
        self.service.body_limit = DEFAULT_BODY_LIMIT
        self.service.messages.reset()
        for extension in self.service.extensions:
            if hasattr(extension, "reset"):
                extension.reset()

    def op_messages(self, command):
        return self.service.messages.configure(command)

    def op_messages_state(self, command):
        return self.service.messages.state()

    def op_config(self, command):
        if "body_limit" in command:
            self.service.body_limit = int(command["body_limit"])

    def op_timings(self, command):
        timings, self.service.timings = self.service.timings, {}

        def microseconds(ordered, fraction):
            return round(ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] * 1e6)

        return {path: {"n": len(values), "p50_us": microseconds(sorted(values), 0.5),
                       "p99_us": microseconds(sorted(values), 0.99)}
                for path, values in timings.items()}

    def op_roots(self, command):
        return {name: latin1(ca.certificate_pem()) for name, ca in self.service.roots.items()}

    def op_quit(self, command):
        self.service.loop.call_soon(self.stop)


def quiet_handshake_failures(loop, context):
    # A handshake the client refuses is the outcome a test wants, not a fault of the service.
    if isinstance(context.get("exception"), (ssl.SSLError, ConnectionError)):
        return
    loop.default_exception_handler(context)


async def serve(arguments):
    loop = asyncio.get_running_loop()
    loop.set_exception_handler(quiet_handshake_failures)
    roots = {"test": certs.TestCa.load(arguments.ca_cert, arguments.ca_key),
             "foreign": certs.TestCa.make_root(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, FOREIGN_ROOT_NAME)]))}
    contexts = {name: peer.make_tls_context(ca, arguments.host) for name, ca in roots.items()}
    service = Service(loop, contexts, roots)
    servers = {}
    for name in roots:
        servers[name] = await asyncio.start_server(
            lambda reader, writer, name=name: service.handle(name, reader, writer), arguments.host, 0,
            ssl=contexts[name], limit=MAX_HEAD)
    finished = asyncio.Event()
    script = Script(service, finished.set)
    extra = {}
    for extension in service.extensions:
        if hasattr(extension, "start"):
            extra.update(await extension.start())
    emit("listening", port=servers["test"].sockets[0].getsockname()[1],
         foreign_port=servers["foreign"].sockets[0].getsockname()[1], **extra)
    threading.Thread(target=peer.read_stdin, args=(loop, script, finished.set), daemon=True).start()
    await finished.wait()
    for server in servers.values():
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ca-cert", required=True, help="PEM certificate of the root CA")
    parser.add_argument("--ca-key", required=True, help="PEM private key of the root CA")
    parser.add_argument("--host", default="127.0.0.1", help="IP address to listen on and to certify")
    arguments = parser.parse_args()
    asyncio.run(serve(arguments))


if __name__ == "__main__":
    main()
