#!/usr/bin/env python3
"""The whole service for several clients in one process: the stateful frontend of peer.py and the
stateful message service of msgservice.py on one event loop, joined the way the real servers are.

    service.py --ca-cert ROOT.pem --ca-key ROOT.key [--host 127.0.0.1] [--state-dir DIR]
               [--keep-ports] [--log-codes] [--verbose] [--publish-version X.Y.Z [--publish-changelog TEXT]]

It prints {"event": "listening", "port": FRONTEND, "smapi_port": N, "foreign_port": M,
"file_ports": {...}, "relay_port": N, "group_relay_port": N, ...} and then takes the command lines
of both scripts on stdin: a command with "service": "messages" goes to the message service's script
(msgservice.py's doc), any other to the frontend's (peer.py's doc), plus the commands below and
those of the calls' relays (call_relays.py's doc). It starts with the frontend's stateful mode,
signing in and the stateful message service switched on.

What joins the two halves (routing.py holds it):
- Each login answered 0 carries an access token of the user it signed in; the message service
  knows the poster of a message by the token it comes with ("x-smapi-token").
- Right after each such login, and before the notifications held for the user, the connection
  gets the client settings naming the message service ("smapi.endpoint").
- A posted message of a single chat or a group is notified (0x085B; a single chat's with chat id
  0, the receiver finds the chat by its sender, and with the posted file list) to every open
  connection of each other member, and held for the next login of a member who has none. A post repeated with
  the same sender message id (a client that lost the answer) gets the first one's id and time and
  is notified once.
- A text posted into a group ("/encrypted_chat_message_v2" or "/chat_message_v2", an edit too), or
  a service message posted in clear into it ("/chat_service_message"), by one who is not among its
  members (who only looked at it by its link, was removed or left) is
  answered 404, kept nowhere and notified to nobody.
- A post whose certificate-list hash is not that of its receivers' current certificates (a single
  chat's partner's, all of a group's members'; the own chat has none) is answered with those
  certificates and no message id, and kept nowhere: the sender encrypts it for them and posts again.
  A repeat of a kept post keeps its first answer.
- A post whose editMessageId names an earlier message of its sender in that chat replaces that
  message's content (its pages serve the new one) and is answered with its id and time; the other
  members get a service message in clear that carries the edited message (message_edits.py). An
  edit of another's message, or of one not kept, is answered 404 without a body and changes
  nothing (a 200 is the client's success whatever its body says; 401, 403 and 419 it takes for a
  refused token and tries again without end).
- A service message posted in clear ("/chat_service_message") is kept as its poster's and
  notified the same way, not secret, with its inline body as the data and its service message id
  as text; a single chat's, posted as chat 0, goes to the receivers its inline body names. Its
  sender is always the poster, whatever the body claims.
- A group a user makes (0x0B1A answered 0) is told to its other members as such a service post of
  the creator in the group: "com.zorbel.service.groupchat.created.v4" whose content is the group's
  block (the creator's hash, id, name, small avatar, members, properties, parent URL, referrer),
  notified and held as any other.
- A group its administrator deletes for everyone (0x0861 answered 0) is told to its other members,
  before it goes, as a service post of the administrator in the group:
  "com.zorbel.service.groupchat.deletedbyadmin" whose content is the group's id and the
  administrator's hash.
- A post of a chat that is not secret ("/chat_message_v2") is kept once per sender message id and
  notified, not secret, with its inline body as the data, held for a member with no connection,
  and reported as the chat's newest message in the modified-chats answer, not encrypted.
- Members an administrator adds are invited ("invite" of the stateful frontend is on) until they
  accept (0x0B15). Each change to a group after its making is told to its other members as a
  service post of the member who made it (group_notices.py has the types and contents): the first
  acceptance, a new name, members added or removed, a member who left, rights given or taken; the
  group's creation is told to the creator's own devices as well, once the creation is answered.
- A single chat either of its users deletes for both (0x0861 with the chat's id, answered 0) is
  told, before it goes, to the partner and to the deleter's own devices as a service post of the
  deleter in clear: "com.zorbel.service.chat.signlechatmessagesdeleted.v1" whose content is the
  login hash of the chat's other user as the receiver sees it.
- A device that joins an account that has another (a login answered 0 from a device the list does
  not hold) is told to the account's devices as a service post of the user to the user, in a
  single chat: "com.zorbel.service.newdeviceauthorized" whose content is the device's name, its
  address, an empty text and its hash; the new device knows its own hash and passes it by.
- A moved read pointer (0x0856) is answered (0x8856, result 0) and passed to the chat's other
  members as 0x085C, held like a message for a member with no connection; the service keeps each
  user's newest one per chat.
- The modified-chats question of each certificate login (0x0868) is answered with the user's
  chats whose newest message was made at the asked time or later, each with its counters and
  that message (modified_chats.py has the items), so a client that was down learns what it
  missed; a message whose notification is still held for the user is left to that notification.
- Calls: the one-to-one relay and the group relay run on the same loop (call_relays.py); each
  accepted call and each started group call is registered with its relay, and the definitions and
  server keys name them. calls_state never shows a key or an IV.
- Random faults: with "faults" on, each frame a signed-in connection sends closes it afterwards
  (close_notify and FIN, after what was written) with chance "drop", every "interval_ms" or so
  (half to one and a half times it) one signed-in connection is closed so, each message post
  is dropped with chance "drop": half of them before the message is kept, half after, and each
  GET of the message service or its file host (an encrypted header, a page, a file download)
  that no rule takes is answered by closing its connection with chance "get_drop". The draws
  follow "seed": the GETs' from a sequence of their own.
- With --state-dir the users, their logins, certificates, devices, chats, tokens, messages, read
  pointers and held notifications are written there (state.pickle, written to a temporary file
  that then replaces it whole, a second after a change, or twenty times as long as the last write
  took when that is longer, and at the end) and read back at start, so the service survives its
  own restart. A state of an older run is read (what it lacks starts empty); one that does not read
  or comes from a later version stops the start with an error naming the file, before the service
  listens. Nothing of a client's texts is there in clear: the service never sees them so; only
  service messages, which travel in clear, are kept as they came.
- With --keep-ports (and --state-dir) every listener takes the port it had in the last run, kept in
  the state directory's ports.json, when that port is free, and any free one otherwise (reported as
  {"event": "port_moved", "name", "was", "port"} before "listening"; ports.py). Clients left running
  while the service was away reconnect to the same addresses, and kept file URLs still lead to
  their files. The client settings carry the hash of their content, so a client whose stored
  message-service address differs takes the new one at its next login.
- With --log-codes each sign-up code the service draws goes to standard error as
  "code for CREDENTIAL: CODE", CREDENTIAL the phone number or e-mail address as the client sent
  it: the code a person would get by SMS or e-mail (scripts/run's service.log, which each run
  starts anew: the codes of the sign-ups a kept state still has waiting are written again at start).

Commands (besides both scripts'):
    {"op": "faults", "on": true, "drop": 0.02, "get_drop": 0.0, "interval_ms": 0, "seed": N}   -> the
        fault state: "on", "drop", "get_drop", "interval_ms", "drops" (as routing_state's)
    {"op": "routing_state"}   -> "messages": how many kept, "routed": notifications written,
        "held": notifications waiting, "held_messages": how many of them are messages, "repeats": repeated posts, "drops": {"frontend", "posts", "get"}
    {"op": "save"}   writes the state directory now

The desktop's update manifest is served on plain HTTP (updates.py, "updates_port"): it names build 0
until --publish-version or the command "publish_build" publishes a build.

Each login hands out the content certificate of the link previews (link_previews.py) from the start.

Only "error", "done", "listening", "port_moved" and the routing events ({"event": "routed", ...,
"receivers", "held": those with no connection to write to, whom it waits for},
{"event": "modified_chats", "user", "since_ms", "chats"} once a login) are printed
unless --verbose is given: several clients over many messages make more events than a test reads.
"""

import argparse
import asyncio
import json
import sys
import threading

from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.x509.oid import NameOID

import call_relays
import certs
import msgservice
import peer
import ports
import routing
import updates

QUIET_EVENTS = ("frame", "request", "sent", "answered", "accepted", "closed", "encrypted", "nonce", "state",
                "login", "keepalive", "body", "dropped", "silent", "activity", "device")


class QuietOutput:
    """Standard output without the per-frame and per-request events."""

    def __init__(self, stream):
        self.stream = stream
        self.endings = tuple('"event": "%s"}\n' % name for name in QUIET_EVENTS)

    def write(self, text):
        if not text.endswith(self.endings):
            self.stream.write(text)

    def flush(self):
        self.stream.flush()


class Script:
    """Sends each command to the half it names."""

    def __init__(self, frontend, messages, service, calls, updates_script):
        self.frontend = frontend
        self.messages = messages
        self.service = service
        self.calls = calls
        self.updates = updates_script

    def run_line(self, line):
        try:
            command = json.loads(line) if line.strip() else {}
        except ValueError:
            command = {}
        target = self.frontend
        if isinstance(command, dict) and command.get("service") == "messages":
            target = self.messages
        elif isinstance(command, dict) and hasattr(self.service, "op_%s" % command.get("op")):
            target = self.service
        elif isinstance(command, dict) and hasattr(self.updates, "op_%s" % command.get("op")):
            target = self.updates
        elif isinstance(command, dict) and hasattr(self.calls, "op_%s" % command.get("op")):
            self.calls.run_line(line)
            return
        # The line itself goes on, so a malformed one is refused the way the scripts refuse it.
        peer.Script.run_line(target, line)


async def serve(arguments):
    loop = asyncio.get_running_loop()
    loop.set_exception_handler(msgservice.quiet_handshake_failures)
    test_root = certs.TestCa.load(arguments.ca_cert, arguments.ca_key)
    roots = {"test": test_root,
             "other": certs.TestCa.make_root(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME,
                                                                           peer.OTHER_ROOT_NAME)])),
             "impostor": certs.TestCa.make_root(test_root.certificate.subject),
             "foreign": certs.TestCa.make_root(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME,
                                                                             msgservice.FOREIGN_ROOT_NAME)]))}
    contexts = {name: peer.make_tls_context(ca, arguments.host) for name, ca in roots.items()}

    hub = routing.RoutedHub(loop, {name: contexts[name] for name in ("test", "other", "impostor")},
                            {"certificate": "test"})
    hub.roots = {name: roots[name] for name in ("test", "other", "impostor")}
    service = routing.RoutedService(loop, {"test": contexts["test"], "foreign": contexts["foreign"]},
                                    {"test": roots["test"], "foreign": roots["foreign"]}, hub)
    hub.service = service
    if arguments.log_codes:
        hub.on_code = log_code
    hub.new_state()
    # The content certificate by which every client checks the link previews it gets.
    hub.accounts.content_cert.update({"result": 0, "cert": hub.link_previews.certificate_pem().hex()})
    # The root that signed the service's certificates goes with every login answer, as the real
    # service's does: a call's key agreement checks the peer's certificate against it.
    hub.accounts.root_certificate = test_root.certificate.public_bytes(serialization.Encoding.DER)
    hub.behaviour = routing.RoutedBehaviour(hub)
    router = routing.Router(hub, service, arguments.state_dir)
    try:
        router.start()
    except routing.StateRefused as error:
        peer.emit("error", id=None, message=str(error))
        print("service: %s" % error, file=sys.stderr, flush=True)
        return 1
    if arguments.log_codes:
        # The log starts anew with each run: the codes of sign-ups still waiting go in again.
        for session in hub.state.users.sessions.values():
            log_code(session)
    plan = ports.Plan.kept_in(arguments.state_dir) if arguments.keep_ports else ports.Plan.fresh()

    frontend = await ports.server_on(plan, "frontend", lambda port: loop.create_server(
        lambda: peer.Connection(hub), arguments.host, port))
    servers = {}
    for name, listener in (("test", "smapi"), ("foreign", "smapi_foreign")):
        servers[name] = await ports.server_on(plan, listener, lambda port, name=name: asyncio.start_server(
            lambda reader, writer: service.handle(name, reader, writer), arguments.host, port,
            ssl=service.contexts[name], limit=msgservice.MAX_HEAD))
    extra = {}
    for extension in service.extensions:
        if hasattr(extension, "start"):
            extra.update(await extension.start(plan))
    router.endpoint = "https://%s:%d" % (arguments.host, servers["test"].sockets[0].getsockname()[1])
    relays = call_relays.CallRelays(loop, arguments.host, hub)
    extra.update(await relays.start(plan))
    published = updates.Updates(arguments.host)
    if arguments.publish_version:
        published.publish(arguments.publish_version, arguments.publish_changelog or "")
    extra.update(await published.start(plan))
    plan.save()
    hub.call_relays = relays
    relays.bind(hub.state.calls)

    finished = asyncio.Event()
    script = Script(peer.Script(hub, hub.behaviour, finished.set), msgservice.Script(service, finished.set),
                    routing.RouterScript(router), call_relays.CallRelaysScript(relays, hub),
                    updates.UpdatesScript(published))
    peer.emit("listening", port=frontend.sockets[0].getsockname()[1],
              smapi_port=servers["test"].sockets[0].getsockname()[1],
              foreign_port=servers["foreign"].sockets[0].getsockname()[1], **extra)
    threading.Thread(target=peer.read_stdin, args=(loop, script, finished.set), daemon=True).start()
    await finished.wait()
    router.save()
    relays.close()
    published.close()
    frontend.close()
    for server in servers.values():
        server.close()
    for connection in list(hub.connections.values()):
        connection.close(abort=True)
    return 0


def log_code(session):
    """A sign-up code as a person would receive it, on standard error."""
    print("code for %s: %s" % (session.credential.decode("utf-8", "replace"), session.code), file=sys.stderr,
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ca-cert", required=True, help="PEM certificate of the root CA")
    parser.add_argument("--ca-key", required=True, help="PEM private key of the root CA")
    parser.add_argument("--host", default="127.0.0.1", help="IP address to listen on and to certify")
    parser.add_argument("--state-dir", default=None, help="directory the state is kept in across restarts")
    parser.add_argument("--keep-ports", action="store_true",
                        help="listen on the ports of the last run kept in the state directory when free")
    parser.add_argument("--log-codes", action="store_true", help="write each sign-up code to standard error")
    parser.add_argument("--verbose", action="store_true", help="print every frame and request event")
    parser.add_argument("--publish-version", default=None, metavar="X.Y.Z",
                        help="the desktop's update manifest names a build of that version (updates.py)")
    parser.add_argument("--publish-changelog", default=None, metavar="TEXT",
                        help="the change log of the build --publish-version names")
    arguments = parser.parse_args()
    if arguments.publish_version:
        try:
            updates.build_number(arguments.publish_version)
        except ValueError as error:
            parser.error(str(error))
    if arguments.keep_ports and arguments.state_dir is None:
        parser.error("--keep-ports keeps the ports in the state directory: give --state-dir")
    if not arguments.verbose:
        sys.stdout = QuietOutput(sys.stdout)
    sys.exit(asyncio.run(serve(arguments)))


if __name__ == "__main__":
    main()
