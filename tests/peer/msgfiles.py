"""The message service's file uploads and downloads on a file host of its own, and encrypted headers.

An extension of msgservice.py: see Extension there.

File host. Listeners of its own on the service's address, started with the service: "http" (plain
HTTP/1.1), "https" (TLS with a certificate of the test root), "foreign" (TLS with the root nobody
trusts) and "refused" (a port bound but not listening: every connection to it is refused). A file
is known by its id ("f1", "f2", ...) and lives at "/files/<id>" on every listener:
    PUT stores the body (Content-Length or chunked) and answers 201, when the request carries every
        header the prepare answer handed out (names without regard to case, the last value of a
        repeated name); otherwise 403 and nothing is stored;
    GET serves the stored bytes (200, "application/octet-stream", Content-Length); 404 for none.

Paths of the service:
    POST "/prepare_file_upload" (a PostPrepareFileUploadData_v1): a fresh id and the answer
        PostPrepareFileUploadResponseData_v1: result 0, fileId, uploadUrl and downloadUrl on the
        listener "files" names (default "http"), httpHeaders (["x-file-ticket", a value of that file]
        first, then the configured ones, in order), startFrom 0, chunkSize the request's size,
        uploadExpire one hour on. A body that is no record answers 400.
    GET "/encrypted_header/<chat>/<hex>": the header kept under that hash from a message posted to
        that chat (the service's "messages" state) or scripted with "header", answered as
        GetEncryptHeaderResponseData_v1 with result 0; 404 without a body when there is none.

Commands (see msgservice.py for the line protocol):
    {"op": "file_host"} -> "ports": {"http": N, "https": N, "foreign": N, "refused": N},
        "files": {ID: {"size": N, "sha256": HEX, "data": TEXT (up to the body limit)} | null for a
        prepared file not stored yet}
    {"op": "files", "listener": NAME, "headers": [[NAME, VALUE], ...], "answer": {FIELD: VALUE},
        "answer_body": TEXT} -> kept until changed or reset (each key optional). "answer" replaces
        fields of every prepare answer ("result" {"category", "code", "string"}, "fileId",
        "uploadUrl", "downloadUrl" (text; "{id}" becomes the file's id), "httpHeaders" ([[N, V], ...]),
        "startFrom", "chunkSize", "uploadExpire"; null leaves the field absent); "answer_body" is
        sent as the whole body in place of the record.
    {"op": "file_put", "file": ID, "data": TEXT} stores a file as though uploaded (default: a fresh
        id) -> "file"
    {"op": "file_rule", "method": "PUT"|"GET", "file": ID (default: any file), "times": N, ...ANSWER}
        takes the file host's requests of that method (the newest matching rule wins; a new rule
        for the same method and id replaces the old one). ANSWER as for the service's "on"
        ("status", "body", "content_type", "headers", "delay_ms", "chunks", "gap_ms", "framing":
        "close" for an answer without Content-Length, "silence", "drop"), and also "read_chunk",
        "read_gap_ms" (a PUT body read slowly), "drop_after": N (a PUT with Content-Length: close
        once N body bytes came, with a FIN and the rest of the body read; with "drop": "abort" a reset
        at once, the break the client meets while it is still sending), "cut_after": N (a GET: the head announces the whole file, N bytes go, then a close).
        Without "status" and "body" the answer is the host's own (a GET sends the file's bytes).
    {"op": "file_rules_off"} drops every file host rule
    {"op": "header", "chat": N, "hash": HEX, "data": TEXT} keeps a header for that chat and hash

Events:
    {"event": "file_request", "conn": K, "seq": N, "listener": NAME, "method": M, "path": P,
        "headers": [[NAME, VALUE], ...] (as they came), "body_size": N, "body_sha256": HEX,
        "rule": bool, "stored": bool, and "cut": true for a PUT a "drop_after" rule closed: its
        body_size is what came before the close}
    and the service's "answered", "dropped", "silent" and "closed" events with the same conn.
"""

import argparse
import asyncio
import hashlib
import socket
import ssl
import sys
import time

import msgrecords
import ports
from peer import emit

PREPARE_PATH = "/prepare_file_upload"
HEADER_PREFIX = "/encrypted_header/"
FILES_PREFIX = "/files/"
TICKET_HEADER = "x-file-ticket"
MAX_HEAD = 64 * 1024

PREPARE_FILE_UPLOAD = msgrecords.Record("PostPrepareFileUploadData_v1", 1, [
    ("hash", msgrecords.BYTES, 1), ("hashType", msgrecords.BYTES, 1), ("contentType", msgrecords.BYTES, 1),
    ("size", msgrecords.I64, 1)])
GET_ENCRYPT_HEADER_RESPONSE = msgrecords.Record("GetEncryptHeaderResponseData_v1", 1, [
    ("result", msgrecords.ERROR, 1), ("encryptHeader", msgrecords.Optional(msgrecords.BYTES), 1)])
for _record in (PREPARE_FILE_UPLOAD, GET_ENCRYPT_HEADER_RESPONSE):
    msgrecords.RECORDS[_record.name] = _record

# The records read from the bodies of these paths (path -> msgrecords.Record).
REQUEST_RECORDS = {PREPARE_PATH: PREPARE_FILE_UPLOAD}

# PostPrepareFileUploadResponseData_v1, in table order. Its httpHeaders are a list of name/value
# groups, written here, as no other record holds one.
PREPARE_ANSWER_FIELDS = [
    ("result", msgrecords.ERROR), ("fileId", msgrecords.Optional(msgrecords.BYTES)),
    ("uploadUrl", msgrecords.Optional(msgrecords.BYTES)), ("downloadUrl", msgrecords.Optional(msgrecords.BYTES)),
    ("httpHeaders", None), ("startFrom", msgrecords.Optional(msgrecords.I64)),
    ("chunkSize", msgrecords.Optional(msgrecords.U64)), ("uploadExpire", msgrecords.Optional(msgrecords.I64))]
OK = {"category": 0, "code": 0, "string": b""}


def encode_prepare_answer(values):
    members = [("__data_version__", b"1")]
    for name, kind in PREPARE_ANSWER_FIELDS:
        value = values.get(name)
        if kind is None:
            if value is None:
                members.append((name, b"null"))
            else:
                items = [("count", b"%d" % len(value))]
                items += [(str(index), msgrecords._group([("name", msgrecords._bytes_text(header_name)),
                                                          ("value", msgrecords._bytes_text(header_value))]))
                          for index, (header_name, header_value) in enumerate(value)]
                members.append((name, msgrecords._group(items)))
        else:
            members.append((name, msgrecords._value(kind, msgrecords.default_of(kind) if value is None
                                                    and name == "result" else value)))
    return msgrecords._group(members)


def answer_from_script(fields):
    """The script's "answer" fields as values of the prepare answer (None: absent)."""
    values = {}
    for name, value in fields.items():
        if value is None:
            values[name] = None
        elif name == "result":
            values[name] = msgrecords.from_script(msgrecords.ERROR, value)
        elif name == "httpHeaders":
            values[name] = [(pair[0].encode("latin-1"), pair[1].encode("latin-1")) for pair in value]
        elif name in ("fileId", "uploadUrl", "downloadUrl"):
            values[name] = value.encode("latin-1")
        elif name in ("startFrom", "chunkSize", "uploadExpire"):
            values[name] = int(value)
        else:
            raise ValueError("no prepare answer field %r" % name)
    return values


def service_host():
    # The service's certificates name the address it listens on; the file host takes the same.
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--host", default="127.0.0.1")
    return parser.parse_known_args(sys.argv[1:])[0].host


class Extension:
    def __init__(self, service):
        self.service = service
        self.ops = {"file_host": self.op_file_host, "files": self.op_files, "file_put": self.op_file_put,
                    "file_rule": self.op_file_rule, "file_rules_off": self.op_file_rules_off,
                    "header": self.op_header}
        self.host = service_host()
        self.ports = {}
        self.servers = []
        self.refusing = None
        self.reset()

    def reset(self):
        self.files = {}  # id -> {"headers": [(name, value), ...], "data": bytes | None}
        self.next_file = 1
        self.listener = "http"
        self.extra_headers = []
        self.answer_fields = {}
        self.answer_body = None
        # The service's own rule table, keyed by method and path here too.
        self.rules = type(self.service.rules)()
        self.headers = {}  # (chat, hash bytes) -> header bytes

    async def start(self, plan=None):
        """Listens on the plan's ports (kept ones keep the URLs of kept files), any free ones
        without a plan -> the ports by name."""
        plan = plan or ports.Plan.fresh()
        contexts = {"http": None, "https": self.service.contexts["test"], "foreign": self.service.contexts["foreign"]}
        for name, context in contexts.items():
            def start(port, name=name, context=context):
                return asyncio.start_server(lambda reader, writer: self.handle(name, reader, writer), self.host, port,
                                            ssl=context, limit=MAX_HEAD)
            server = await ports.server_on(plan, "file_" + name, start)
            self.servers.append(server)
            self.ports[name] = server.sockets[0].getsockname()[1]
        # Bound and never listening: the kernel refuses every connection, and no one else gets the port.
        self.refusing = plan.bind("file_refused", socket.socket(socket.AF_INET, socket.SOCK_STREAM), self.host)
        self.ports["refused"] = self.refusing.getsockname()[1]
        return {"file_ports": dict(self.ports)}

    def url(self, listener, file_id):
        scheme = "http" if listener in ("http", "refused") else "https"
        return "%s://%s:%d%s%s" % (scheme, self.host, self.ports[listener], FILES_PREFIX, file_id)

    # ---- the service's paths --------------------------------------------------------------------

    def answer(self, method, path, record, values, body):
        if method == "POST" and path == PREPARE_PATH:
            return self.prepare(values)
        if method == "GET" and path.startswith(HEADER_PREFIX):
            return self.header(path[len(HEADER_PREFIX):])
        return None

    def prepare(self, values):
        if values is None:
            return {"status": 400, "content_type": None}
        file_id = "f%d" % self.next_file
        self.next_file += 1
        headers = [(TICKET_HEADER.encode("latin-1"), ("ticket-%s" % file_id).encode("latin-1"))] + self.extra_headers
        self.files[file_id] = {"headers": headers, "data": None}
        if self.answer_body is not None:
            return {"status": 200, "body_bytes": self.answer_body}
        url = self.url(self.listener, file_id).encode("latin-1")
        answer = {"result": OK, "fileId": file_id.encode("latin-1"), "uploadUrl": url, "downloadUrl": url,
                  "httpHeaders": headers, "startFrom": 0, "chunkSize": values.get("size", 0),
                  "uploadExpire": int(time.time() * 1000) + 3600 * 1000}
        for name, value in self.answer_fields.items():
            if isinstance(value, bytes) and name != "fileId":
                value = value.replace(b"{id}", file_id.encode("latin-1"))
            answer[name] = value
        return {"status": 200, "body_bytes": encode_prepare_answer(answer)}

    def header(self, rest):
        chat_text, _, hash_text = rest.partition("/")
        try:
            chat, hash_bytes = int(chat_text), bytes.fromhex(hash_text)
        except ValueError:
            return {"status": 404, "content_type": None}
        data = self.headers.get((chat, hash_bytes))
        if data is None:
            for _, _, message in self.service.messages.messages:
                kept = message.get("encryptHeader")
                if message.get("chatId") == chat and kept and kept.get("hash") == hash_bytes:
                    data = kept.get("data")
        if data is None:
            return {"status": 404, "content_type": None}
        body = msgrecords.encode_record(GET_ENCRYPT_HEADER_RESPONSE, {"result": OK, "encryptHeader": data})
        return {"status": 200, "body_bytes": body}

    # ---- the file host ------------------------------------------------------------------------------

    async def handle(self, listener, reader, writer):
        conn = self.service.new_connection_id()
        tls = writer.get_extra_info("ssl_object")
        emit("accepted", conn=conn, listener=listener, version=tls.version() if tls else "",
             session_reused=bool(tls and tls.session_reused))
        try:
            while await self.serve_one(conn, listener, reader, writer):
                pass
        except (ConnectionError, ssl.SSLError, asyncio.IncompleteReadError, asyncio.LimitOverrunError):
            pass
        finally:
            writer.transport.abort()
            emit("closed", conn=conn)

    async def serve_one(self, conn, listener, reader, writer):
        """One request and its answer -> whether the connection carries on."""
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except asyncio.IncompleteReadError:
            return False
        lines = head[:-4].split(b"\r\n")
        method, path = (lines[0].decode("latin-1").split(" ") + ["", ""])[:2]
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            headers.append([name.decode("latin-1"), value.strip().decode("latin-1")])
        file_id = path[len(FILES_PREFIX):] if path.startswith(FILES_PREFIX) else None
        rule = self.rules.take(method, path)
        fault = self.service.fault_for(method, path) if rule is None else None
        seq, self.service.next_seq = self.service.next_seq, self.service.next_seq + 1
        if rule is not None and rule.get("drop_after") is not None:
            part = await self.read_part(reader, headers, int(rule["drop_after"]))
            emit("file_request", conn=conn, seq=seq, listener=listener, method=method, path=path, headers=headers,
                 body_size=len(part), body_sha256=hashlib.sha256(part).hexdigest(), rule=True, stored=False,
                 cut=True)
            if rule.get("drop") == "abort":
                emit("dropped", conn=conn, seq=seq, how="abort")
                self.service._drop(writer, True)
            else:
                emit("dropped", conn=conn, seq=seq, how="close")
                await self.close_mid_body(reader, writer)
            return False
        body = await self.service._read_body(reader, headers, rule)
        stored = False
        answer = rule if rule is not None and ("status" in rule or "body" in rule) else fault
        if answer is None:
            answer = dict(rule or {})
            entry = self.files.get(file_id)
            if method == "PUT":
                if entry is None:
                    answer.update(status=404, content_type=None)
                elif not self.carries(headers, entry["headers"]):
                    answer.update(status=403, content_type=None)
                else:
                    entry["data"] = body
                    stored = True
                    answer.update(status=201, content_type=None)
            elif method == "GET" and entry is not None and entry["data"] is not None:
                answer.update(status=200, content_type="application/octet-stream", body_bytes=entry["data"])
            else:
                answer.update(status=404 if method == "GET" else 405, content_type=None)
        emit("file_request", conn=conn, seq=seq, listener=listener, method=method, path=path, headers=headers,
             body_size=len(body), body_sha256=hashlib.sha256(body).hexdigest(), rule=rule is not None,
             stored=stored)
        if answer.get("cut_after") is not None:
            await self.cut_answer(conn, seq, writer, answer)
            return False
        return await self.service._answer(conn, seq, reader, writer, answer)

    @staticmethod
    def carries(headers, expected):
        sent = {}
        for name, value in headers:
            sent.setdefault(name.lower(), []).append(value)
        wanted = {}
        for name, value in expected:
            wanted[name.decode("latin-1").lower()] = value.decode("latin-1")
        return all(sent.get(name) == [value] for name, value in wanted.items())

    @staticmethod
    async def read_part(reader, headers, limit):
        """Up to limit bytes of a body the client announced by its length."""
        fields = {name.lower(): value for name, value in headers}
        return await reader.readexactly(min(int(fields.get("content-length", 0)), limit))

    async def close_mid_body(self, reader, writer):
        """Closes while the client still sends. A close with its bytes unread would make the kernel
        answer with a reset, which the client may see as any kind of network error; a FIN, with the
        rest of the body read and thrown away, is seen as the host closing the connection."""
        if not writer.can_write_eof():
            self.service._drop(writer, False)
            return
        writer.write_eof()
        try:
            while await asyncio.wait_for(reader.read(65536), 5):
                pass
        except (asyncio.TimeoutError, ConnectionError):
            pass
        self.service._drop(writer, False)

    async def cut_answer(self, conn, seq, writer, answer):
        body = answer.get("body_bytes", b"")
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n" % len(body)
        writer.write(head.encode("latin-1") + body[:int(answer["cut_after"])])
        await writer.drain()
        emit("dropped", conn=conn, seq=seq, how="close")
        self.service._drop(writer, False)

    # ---- commands ----------------------------------------------------------------------------------

    def op_file_host(self, command):
        limit = self.service.body_limit
        files = {}
        for file_id, entry in self.files.items():
            data = entry["data"]
            files[file_id] = None if data is None else {
                "size": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                **({"data": data.decode("latin-1")} if len(data) <= limit else {})}
        return {"ports": dict(self.ports), "files": files}

    def op_files(self, command):
        if "listener" in command:
            if command["listener"] not in self.ports:
                raise ValueError("no listener %r" % command["listener"])
            self.listener = command["listener"]
        if "headers" in command:
            self.extra_headers = [(name.encode("latin-1"), value.encode("latin-1"))
                                  for name, value in command["headers"]]
        if "answer" in command:
            self.answer_fields = answer_from_script(command["answer"] or {})
        if "answer_body" in command:
            body = command["answer_body"]
            self.answer_body = None if body is None else body.encode("latin-1")

    def op_file_put(self, command):
        file_id = command.get("file") or "f%d" % self.next_file
        if file_id == "f%d" % self.next_file:
            self.next_file += 1
        self.files[file_id] = {"headers": [], "data": command.get("data", "").encode("latin-1")}
        return {"file": file_id}

    def op_file_rule(self, command):
        if command.get("method") not in ("PUT", "GET"):
            raise ValueError("a file rule needs \"method\" PUT or GET")
        rule = {name: value for name, value in command.items() if name not in ("op", "id", "file", "path", "prefix")}
        if command.get("file"):
            rule["path"] = FILES_PREFIX + command["file"]
        else:
            rule["prefix"] = FILES_PREFIX
        self.rules.set(rule)

    def op_file_rules_off(self, command):
        self.rules = type(self.service.rules)()

    def op_header(self, command):
        self.headers[(int(command["chat"]), bytes.fromhex(command["hash"]))] = command.get("data", "").encode("latin-1")
