"""The stateful frontend's calls: one-to-one calls routed between the connections of two users, group
calls in its groups with the hand-over of a call's key, the push tokens and the messaging error
report, built from the wire layouts alone. Results are u64 unless marked i64.

    0x0914 start call        u64 opaque, bytes callee hash
                             -> 0x0912 to the callee's connections: u64 call id, bytes caller hash,
                                u64 caller device hash; 0x8914 (a call definition) to the caller at
                                once (a non-zero result when the callee cannot be reached); a
                                refusal or the ringing time then ends the caller's ringing with
                                0x0913 (call id, u64 reason: the refusal's result, NO_ANSWER)
    0x0915 accept call       u64 opaque, u64 call id -> 0x8915 to the acceptor,
                                0x0913 (call id, u64 reason 0) to the callee's other connections
    call definition          u64 opaque, u64 result, u64 call id, u64 login key, bytes relay key (32),
                             bytes send IV (16), bytes receive IV (16), string relay host, i16 port
    0x0916 / 0x0917 / 0x0918 busy / reject / client error, u64 call id; after the accept, from a
                             side of the call: 0x090A (u64 call id) and 0x0913 (call id, u64
                             reason 0) to the other side
    0x090A break             u64 call id, u64 reason -> 0x090A (u64 call id) to the other side
    0x0910 / 0x0911          accept / reject via push, u64 call id (reported)
    0x090F Apple VoIP token  u64 opaque, bytes token, i64 salt -> 0x890F opaque, result
    0x0B5B device token      u64 opaque, i8 type, bytes token, i64 salt -> 0x8B5B opaque, result
    0x0A14 error report      chunked: bytes document (JSON, one LF) -> 0x8A14 opaque, result
    0x0B20 start group call  u64 opaque, i64 group id -> 0x8B20 opaque, i64 result, i64 group id;
                             the starter gets 0x0B29 (u64 group call id, i64 group id, i64 seconds),
                             the group's other members 0x0B21 (u64 group call id, i64 group id,
                             bytes initiator hash, i64 seconds)
    0x0B24 active members    u64 opaque, u64 group call id -> 0x8B24 opaque, i64 group call id,
                             list<bytes> login hashes
    0x0B27 server keys       u64 group call id -> 0x8B27 result, u64 group call id, u64 login key (the
                             member's own),
                             bytes relay keys (64), string relay host, i16 port; the caller joins
                             the call and the others in it get 0x0B22 (u64 group call id, i64
                             group id, bytes login hash)
    0x0B26 request key       u64 group call id -> 0x0B25 to the call's key holder: u64 group call
                             id, bytes login hash, u64 device hash, bytes the device's RSA
                             encryption certificate PEM (empty when it has none); the
                             holder's 0x8B25 (same fields, bytes the key) -> 0x8B26 to the
                             requester: i64 result, u64 group call id, bytes key
    0x0B30 group call reject u64 group call id (reported)
A group call's members leave when their connection closes (0x0B23 to the others); the last one
ends it (0x0B28: u64 group call id, i64 group id, to the group's members).

Bound to relays (service.py binds call_relays.py's), each started call is registered with the
one-to-one relay (the callee's certificate once it accepts) and each started group call with the group relay, and their definitions and
server keys name those relays. A group call's member whose relay connection says its context died
or closes leaves the call, as when its frontend connection closes. With a ringing time, a call
nobody took by then ends: the caller's and the callee's ringing connections get 0x0913 with
NO_ANSWER. A caller that gives up while the call rings tells only the relay (its context died, or
its relay connection closed): the callee's ringing connections then get 0x0913 with reason 0.
A 0x0B25 the script sends (want_key) is kept, and the holder's 0x8B25 to it counted per group call.
"""

import json
import os

from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

import frames
import qtstream

ANSWER_BIT = 0x8000
START_CALL, ACCEPT_CALL, BUSY, REJECT, CLIENT_ERROR, BREAK = 0x0914, 0x0915, 0x0916, 0x0917, 0x0918, 0x090A
ACCEPT_VIA_PUSH, REJECT_VIA_PUSH = 0x0910, 0x0911
RINGING, STOP_RINGING = 0x0912, 0x0913
APPLE_TOKEN, DEVICE_TOKEN, ERROR_REPORT = 0x090F, 0x0B5B, 0x0A14
START_GROUP_CALL, ACTIVE_MEMBERS, REQUEST_KEY, SERVER_KEYS, GROUP_REJECT = 0x0B20, 0x0B24, 0x0B26, 0x0B27, 0x0B30
KEY_WANTED, KEY_ANSWER = 0x0B25, 0x8B25
GROUP_CALL_NOTIFY, MEMBER_CONNECTED, MEMBER_DISCONNECTED = 0x0B21, 0x0B22, 0x0B23
GROUP_CALL_END, INITIATOR_NOTIFY = 0x0B28, 0x0B29

REQUESTS = {
    START_CALL: ["u64", "bytes"], ACCEPT_CALL: ["u64", "u64"], BUSY: ["u64"], REJECT: ["u64"], CLIENT_ERROR: ["u64"],
    BREAK: ["u64", "u64"], ACCEPT_VIA_PUSH: ["u64"], REJECT_VIA_PUSH: ["u64"],
    APPLE_TOKEN: ["u64", "bytes", "i64"], DEVICE_TOKEN: ["u64", "i8", "bytes", "i64"],
    START_GROUP_CALL: ["u64", "i64"], ACTIVE_MEMBERS: ["u64", "u64"], REQUEST_KEY: ["u64"], SERVER_KEYS: ["u64"],
    GROUP_REJECT: ["u64"], KEY_ANSWER: ["u64", "bytes", "u64", "bytes"],
}
CODES = frozenset(REQUESTS)
CHUNKED = frozenset({ERROR_REPORT})

# No such call or group, or nobody to reach.
NOT_FOUND = 0x400000020000001C
# Not signed in, or the call is not the connection's to act on.
REJECTED = 0x4000000200000014
# The callee calls the caller at the same time.
CROSS_CALL = 0x4000000300000008
# The start of a group call that already runs: accepted, but another client holds the key.
NOT_INITIATOR = 0x4000000800000005
# The results that end the caller's ringing when the callee refused the call, by the code it refused
# with, as the client reads them: busy (A+7), rejected (A+8) and a failure of the callee's side.
DEFAULT_REFUSALS = {BUSY: CROSS_CALL + 7, REJECT: CROSS_CALL + 8, CLIENT_ERROR: 0x4000000300000004}
# The reason 0x0913 gives the callee's other connections when one of them took the call: their
# ringing ends as a call that is over for them (the client reads 0 on a ringing incoming call as
# an end without error; any small non-zero value would read as a network failure).
ANSWERED_ELSEWHERE = 0
# The result of a call nobody took within the ringing time, to the caller and the callee alike.
NO_ANSWER = CROSS_CALL + 6
# The reason that ends the callee's ringing when the caller gave up before anybody answered.
CALLER_GONE = 0
# The reason that ends the other side's call when one side refuses or fails it after the accept.
SIDE_GONE = 0
# How long a call rings before it ends unanswered, unless the script says otherwise.
DEFAULT_RINGING_MS = 30000
DEFAULT_SETTINGS = {"relay_host": "127.0.0.1", "relay_port": 7443, "group_relay_port": 7443, "first_call_id": 0x1000,
                    "first_group_call_id": 0x2000}


# The keys of an error report's "message" object, in the ascending order the client writes them.
REPORT_KEYS = ["architecture", "blockIndex", "dateTime", "debugDataJson", "devId", "devName", "errorInfoVersion",
               "errorText", "fileId", "fname", "gchatId", "login", "platform", "recieverHash", "senderDevHash",
               "senderHash", "senderMessageId", "type"]
REPORT_VERSION = 2


def report_faults(text):
    """Where an error report's document differs from the client's form -> [TEXT, ...]."""
    faults = []
    if not text.endswith(b"\n") or text.endswith(b"\n\n"):
        faults.append("not ended by one line feed")
    outer = json.loads(text.decode("utf-8"), object_pairs_hook=lambda pairs: pairs)
    if [key for key, _ in outer] != ["message"]:
        return faults + ["the document's keys are not the one \"message\""]
    message = outer[0][1]
    keys = [key for key, _ in message] if isinstance(message, list) else []
    if keys != REPORT_KEYS:
        faults.append("message keys %s, not the %d in ascending order" % (keys, len(REPORT_KEYS)))
    if keys and dict(message).get("errorInfoVersion") != REPORT_VERSION:
        faults.append("errorInfoVersion is not %d" % REPORT_VERSION)
    return faults


def _fields(pairs):
    return qtstream.encode_fields([list(pair) for pair in pairs])


def _frame(code, pairs):
    return frames.encode_frame(code, _fields(pairs))


def _i16(port):
    return port - 0x10000 if port >= 0x8000 else port


class Call:
    def __init__(self, call_id, caller, opaque, callee_hash):
        self.id = call_id
        self.caller = caller
        self.opaque = opaque
        self.callee_hash = callee_hash
        self.ringing = []
        self.callee = None
        # The ringing time's timer while it runs.
        self.timer = None
        # The relay key, both sides' IVs and login keys, made when the call starts.
        self.key = self.caller_iv = self.callee_iv = None
        self.caller_login = self.callee_login = 0


class GroupCall:
    def __init__(self, call_id, group_id, initiator):
        self.id = call_id
        self.group_id = group_id
        self.initiator_hash = initiator.user_hash
        # Connections in the call, in the order they joined; the first one holds the key.
        self.members = [initiator]
        # Each member's own key of the group relay's login, so the relay tells who left.
        self.login_keys = {}
        self.relay_keys = os.urandom(64)
        # (login hash, device hash) -> connections waiting for the key.
        self.waiting = {}


class Outcome:
    def __init__(self, report):
        self.report = report
        # (connection, frame bytes), in the order they go out.
        self.writes = []

    def to(self, connection, data):
        self.writes.append((connection, data))


def _is_rsa_of_device(pem, device):
    try:
        certificate = x509.load_pem_x509_certificate(pem)
        serials = certificate.subject.get_attributes_for_oid(NameOID.SERIAL_NUMBER)
        return (isinstance(certificate.public_key(), rsa.RSAPublicKey) and bool(serials)
                and int(serials[0].value, 16) == device)
    except ValueError:
        return False


class Calls:
    def __init__(self, state):
        self.state = state
        self.settings = dict(DEFAULT_SETTINGS)
        self.refusals = dict(DEFAULT_REFUSALS)
        self.next_call_id = self.settings["first_call_id"]
        self.next_group_call_id = self.settings["first_group_call_id"]
        self.calls = {}
        self.group_calls = {}
        # Reports and tokens as received, for the script to read.
        self.tokens = []
        self.reports = []
        # The signed-in connections of the request being handled.
        self.connections = []
        # What the calls are bound to (call_relays.CallRelays' interface): register_call,
        # register_group_call, add_group_member, schedule(delay_s, callback) -> a handle with
        # cancel(), deliver(connection, outcome) for what happens outside a request.
        self.relays = None
        # How long a call rings before it ends unanswered; 0: for ever.
        self.ringing_ms = DEFAULT_RINGING_MS
        # Key requests the script sent, by (group call id, login hash, device hash), and the answers
        # their holders gave, counted by group call id.
        self.scripted_wants = set()
        self.key_answers = {}

    def configure(self, command):
        for key in DEFAULT_SETTINGS:
            if key in command:
                value = command[key]
                self.settings[key] = str(value) if key == "relay_host" else qtstream.to_int(value)
        if "first_call_id" in command:
            self.next_call_id = self.settings["first_call_id"]
        if "first_group_call_id" in command:
            self.next_group_call_id = self.settings["first_group_call_id"]
        if "refusals" in command:
            names = {"busy": BUSY, "reject": REJECT, "error": CLIENT_ERROR}
            for name, result in command["refusals"].items():
                self.refusals[names[name]] = qtstream.to_int(result)

    def state_json(self):
        return {"calls": [{"call_id": str(call.id), "caller": call.caller.id, "callee_hash": call.callee_hash.hex(),
                           "ringing": [c.id for c in call.ringing], "callee": call.callee and call.callee.id}
                          for call in self.calls.values()],
                "group_calls": [{"group_call_id": str(call.id), "group_id": str(call.group_id),
                                 "members": [c.id for c in call.members]} for call in self.group_calls.values()],
                "tokens": self.tokens, "reports": self.reports,
                "key_answers": {str(call_id): count for call_id, count in self.key_answers.items()}}

    # ---- dispatch

    def handle(self, connection, code, payload, connections):
        """-> Outcome: what the request did and the frames it sends, to it or to other connections."""
        try:
            values, _ = qtstream.decode_fields(REQUESTS[code], payload)
        except (qtstream.CodecError, ValueError) as error:
            return Outcome({"fault": "request cut short: %s" % error})
        values = [qtstream.to_int(v) if t in ("u64", "i64", "i8") else (b"" if v is None else bytes.fromhex(v))
                  for t, v in zip(REQUESTS[code], values)]
        self.connections = [c for c in connections if c.is_open() and c.signed_in is not None]
        outcome = Outcome({"opaque": "%016x" % values[0]})
        forced = self.state.results.get(code)
        if connection.signed_in is None or forced is not None:
            self._refuse(connection, code, values, REJECTED if forced is None else forced, outcome)
            return outcome
        {START_CALL: self._start, ACCEPT_CALL: self._accept, BUSY: self._refused, REJECT: self._refused,
         CLIENT_ERROR: self._refused, BREAK: self._break, APPLE_TOKEN: self._token, DEVICE_TOKEN: self._token,
         START_GROUP_CALL: self._start_group, ACTIVE_MEMBERS: self._active, SERVER_KEYS: self._server_keys,
         REQUEST_KEY: self._request_key, KEY_ANSWER: self._key_answer}.get(code, self._noted)(
            connection, code, values, outcome)
        return outcome

    def handle_report(self, connection, opaque, body):
        outcome = Outcome({"opaque": "%016x" % opaque})
        forced = self.state.results.get(ERROR_REPORT)
        result = forced if forced is not None else (0 if connection.signed_in is not None else REJECTED)
        try:
            document, rest = qtstream.decode_fields(["bytes"], body)
            text = bytes.fromhex(document[0] or "")
            outcome.report.update(document_hex=text.hex(), ends_with_lf=text.endswith(b"\n"), rest=rest)
            outcome.report["document"] = json.loads(text.decode("utf-8"))
            outcome.report["document_faults"] = report_faults(text)
        except (qtstream.CodecError, ValueError) as error:
            outcome.report["fault"] = "report unreadable: %s" % error
        if result == 0 and "document" in outcome.report:
            self.reports.append(outcome.report["document"])
        outcome.report["result"] = str(result)
        outcome.to(connection, _frame(ERROR_REPORT | ANSWER_BIT, [("u64", opaque), ("u64", result)]))
        return outcome

    def closed(self, connection, connections):
        """A connection that went: its calls break, its group calls lose it -> Outcome."""
        self.connections = [c for c in connections if c.is_open() and c.signed_in is not None and c is not connection]
        outcome = Outcome({"closed": connection.id})
        for call in list(self.calls.values()):
            if connection is call.caller or connection is call.callee:
                self._end(call, connection, outcome)
            elif connection in call.ringing:
                call.ringing.remove(connection)
        for call in list(self.group_calls.values()):
            if connection in call.members:
                self._leave(call, connection, outcome)
        return outcome

    def _refuse(self, connection, code, values, result, outcome):
        outcome.report["result"] = str(result)
        answer = {START_CALL: lambda: self._definition(values[0], result),
                  ACCEPT_CALL: lambda: self._definition(values[0], result),
                  APPLE_TOKEN: lambda: [("u64", values[0]), ("u64", result)],
                  DEVICE_TOKEN: lambda: [("u64", values[0]), ("u64", result)],
                  START_GROUP_CALL: lambda: [("u64", values[0]), ("i64", result), ("i64", -1)],
                  ACTIVE_MEMBERS: lambda: [("u64", values[0]), ("i64", values[1]), ("list<bytes>", [])],
                  SERVER_KEYS: lambda: [("u64", result), ("u64", values[0]), ("u64", 0), ("bytes", None),
                                        ("string", None), ("i16", 0)],
                  REQUEST_KEY: lambda: [("i64", result), ("u64", values[0]), ("bytes", None)]}.get(code)
        if answer is not None:
            outcome.to(connection, _frame(code | ANSWER_BIT, answer()))

    def _noted(self, connection, code, values, outcome):
        outcome.report["call_id"] = str(values[0])

    # ---- one-to-one calls

    @staticmethod
    def _definition(opaque, result, call_id=0, login_key=0, key=None, send_iv=None, receive_iv=None, host=None,
                    port=0):
        return [("u64", opaque), ("u64", result), ("u64", call_id), ("u64", login_key), ("bytes", key),
                ("bytes", send_iv), ("bytes", receive_iv), ("string", host), ("i16", _i16(port))]

    def _users_connections(self, user_hash, but=None):
        return [c for c in self.connections if c.user_hash == user_hash and c is not but]

    def _start(self, connection, code, values, outcome):
        opaque, callee_hash = values
        outcome.report["callee_hash"] = callee_hash.hex()
        cross = next((call for call in self.calls.values() if call.callee is None
                      and call.caller.user_hash == callee_hash and call.callee_hash == connection.user_hash), None)
        targets = self._users_connections(callee_hash, but=connection)
        if cross is not None or not targets or callee_hash == connection.user_hash:
            result = CROSS_CALL if cross is not None else NOT_FOUND
            outcome.report["result"] = str(result)
            outcome.to(connection, _frame(START_CALL | ANSWER_BIT, self._definition(opaque, result)))
            return
        call = Call(self.next_call_id, connection, opaque, callee_hash)
        self.next_call_id += 1
        call.ringing = targets
        self.calls[call.id] = call
        if self.ringing_ms > 0 and self.relays is not None:
            call.timer = self.relays.schedule(self.ringing_ms / 1000.0, lambda: self._ringing_over(call))
        outcome.report.update(call_id=str(call.id), ringing=[c.id for c in targets])
        # The caller has its definition at once: it logs in at the relay and rings there until the
        # callee's side comes (ReadyForCall), or the frontend's 0x0913 ends the ringing.
        call.key, call.caller_iv, call.callee_iv = os.urandom(32), os.urandom(16), os.urandom(16)
        call.caller_login, call.callee_login = (int.from_bytes(os.urandom(8), "big") for _ in range(2))
        host, port = self.settings["relay_host"], self.settings["relay_port"]
        if self.relays is not None:
            # What one side sends the relay, the other receives: the IVs cross. The callee's
            # certificate is known once one of its connections accepts.
            self.relays.register_call(call, call.key, {"login_key": call.caller_login, "send_iv": call.caller_iv,
                                                       "receive_iv": call.callee_iv, "connection": connection},
                                      {"login_key": call.callee_login, "send_iv": call.callee_iv,
                                       "receive_iv": call.caller_iv, "connection": None, "user_hash": callee_hash})
        outcome.to(connection, _frame(START_CALL | ANSWER_BIT, self._definition(
            opaque, 0, call.id, call.caller_login, call.key.hex(), call.caller_iv.hex(), call.callee_iv.hex(), host,
            port)))
        ring = _frame(RINGING, [("u64", call.id), ("bytes", connection.user_hash.hex()),
                                ("u64", connection.device_hash or 0)])
        for target in targets:
            outcome.to(target, ring)

    def _accept(self, connection, code, values, outcome):
        opaque, call_id = values
        call = self.calls.get(call_id)
        outcome.report["call_id"] = str(call_id)
        if call is None or call.callee is not None or connection not in call.ringing:
            outcome.report["result"] = str(NOT_FOUND)
            outcome.to(connection, _frame(ACCEPT_CALL | ANSWER_BIT, self._definition(opaque, NOT_FOUND)))
            return
        call.callee = connection
        self._stop_timer(call)
        host, port = self.settings["relay_host"], self.settings["relay_port"]
        if self.relays is not None:
            self.relays.accepted_by(call, connection)
        outcome.to(connection, _frame(ACCEPT_CALL | ANSWER_BIT, self._definition(
            opaque, 0, call.id, call.callee_login, call.key.hex(), call.callee_iv.hex(), call.caller_iv.hex(), host,
            port)))
        self._stop_ringing(call, ANSWERED_ELSEWHERE, outcome, but=connection)
        outcome.report.update(result="0", caller=call.caller.id)

    @staticmethod
    def _stop_timer(call):
        if call.timer is not None:
            call.timer.cancel()
            call.timer = None

    def _ringing_over(self, call):
        """The ringing time ran out on a call nobody took: it ends for both sides."""
        call.timer = None
        if self.calls.get(call.id) is not call or call.callee is not None:
            return
        outcome = Outcome({"call_id": str(call.id), "result": str(NO_ANSWER), "ringing_over": True})
        outcome.to(call.caller, _frame(STOP_RINGING, [("u64", call.id), ("u64", NO_ANSWER)]))
        self._stop_ringing(call, NO_ANSWER, outcome)
        del self.calls[call.id]
        self.relays.deliver(call.caller, outcome)

    def _stop_ringing(self, call, reason, outcome, but=None):
        for target in call.ringing:
            if target is not but:
                outcome.to(target, _frame(STOP_RINGING, [("u64", call.id), ("u64", reason)]))
        call.ringing = []

    def _refused(self, connection, code, values, outcome):
        call = self.calls.get(values[0])
        outcome.report["call_id"] = str(values[0])
        if call is None:
            outcome.report["fault"] = "no such call"
            return
        if call.callee is None and connection in call.ringing:
            # The callee refused while ringing: the caller's ringing ends with the refusal's result.
            result = self.refusals[code]
            outcome.to(call.caller, _frame(STOP_RINGING, [("u64", call.id), ("u64", result)]))
            self._stop_ringing(call, result, outcome, but=connection)
            self._stop_timer(call)
            del self.calls[call.id]
            outcome.report["result"] = str(result)
            return
        if call.callee is not None and connection in (call.caller, call.callee):
            # The client ends a taken call at the relay, and takes no 0x090A: a side that gave up
            # before it reached the relay (a callee whose accept was answered after its hang-up)
            # would leave the other side waiting there; the other side hears it is over.
            other = call.callee if connection is call.caller else call.caller
            self._end(call, connection, outcome)
            outcome.to(other, _frame(STOP_RINGING, [("u64", call.id), ("u64", SIDE_GONE)]))
            return
        self._end(call, connection, outcome)

    def caller_gone(self, call_id, connections):
        """The relay saw the caller's context die, or its relay connection close, before anybody
        took the call: the callee's ringing ends -> Outcome, None when the call is not ringing."""
        self.connections = [c for c in connections if c.is_open() and c.signed_in is not None]
        call = self.calls.get(call_id)
        if call is None or call.callee is not None:
            return None
        outcome = Outcome({"call_id": str(call.id), "result": str(CALLER_GONE), "caller_gone": True})
        self._stop_ringing(call, CALLER_GONE, outcome)
        self._stop_timer(call)
        del self.calls[call.id]
        return outcome

    def _break(self, connection, code, values, outcome):
        call = self.calls.get(values[0])
        outcome.report.update(call_id=str(values[0]), reason=str(values[1]))
        if call is None:
            outcome.report["fault"] = "no such call"
            return
        self._end(call, connection, outcome, reason=values[1])

    def _end(self, call, connection, outcome, reason=0):
        """One side ended the call: the other side hears of it, the call is gone."""
        if connection is call.caller and call.callee is None:
            self._stop_ringing(call, reason, outcome)
        elif connection is call.caller or connection is call.callee or connection in call.ringing:
            other = call.callee if connection is call.caller else call.caller
            outcome.to(other, _frame(BREAK, [("u64", call.id)]))
            if call.callee is None:
                self._stop_ringing(call, reason, outcome, but=connection)
        else:
            outcome.report["fault"] = "not a side of the call"
            return
        self._stop_timer(call)
        del self.calls[call.id]

    # ---- push tokens

    def _token(self, connection, code, values, outcome):
        token = {"request": code, "user_hash": connection.user_hash.hex(), "token": values[-2].hex(),
                 "salt": str(values[-1])}
        if code == DEVICE_TOKEN:
            token["type"] = values[1]
        self.tokens.append(token)
        outcome.report.update(token, result="0")
        outcome.to(connection, _frame(code | ANSWER_BIT, [("u64", values[0]), ("u64", 0)]))

    # ---- group calls

    def _group_members(self, group_id):
        group = self.state.group_chats.groups.get(group_id)
        return [] if group is None else list(group.members)

    def _start_group(self, connection, code, values, outcome):
        opaque, group_id = values
        running = next((call for call in self.group_calls.values() if call.group_id == group_id), None)
        members = self._group_members(group_id)
        if connection.user_hash not in members:
            self._refuse(connection, code, values, NOT_FOUND, outcome)
            return
        if running is not None:
            outcome.report.update(result=str(NOT_INITIATOR), group_call_id=str(running.id))
            outcome.to(connection, _frame(code | ANSWER_BIT, [("u64", opaque), ("i64", NOT_INITIATOR),
                                                              ("i64", group_id)]))
            return
        call = GroupCall(self.next_group_call_id, group_id, connection)
        self.next_group_call_id += 1
        self.group_calls[call.id] = call
        if self.relays is not None:
            self.relays.register_group_call(call)
        outcome.report.update(result="0", group_call_id=str(call.id))
        outcome.to(connection, _frame(code | ANSWER_BIT, [("u64", opaque), ("i64", 0), ("i64", group_id)]))
        outcome.to(connection, _frame(INITIATOR_NOTIFY, [("u64", call.id), ("i64", group_id), ("i64", 0)]))
        notice = _frame(GROUP_CALL_NOTIFY, [("u64", call.id), ("i64", group_id),
                                            ("bytes", connection.user_hash.hex()), ("i64", 0)])
        for target in self.connections:
            if target is not connection and target.user_hash in members:
                outcome.to(target, notice)

    def _active(self, connection, code, values, outcome):
        call = self.group_calls.get(values[1])
        hashes = [] if call is None else list(dict.fromkeys(c.user_hash.hex() for c in call.members))
        outcome.report["members"] = hashes
        outcome.to(connection, _frame(code | ANSWER_BIT, [("u64", values[0]), ("i64", values[1]),
                                                          ("list<bytes>", hashes)]))

    def _server_keys(self, connection, code, values, outcome):
        call = self.group_calls.get(values[0])
        if call is None or connection.user_hash not in self._group_members(call.group_id):
            self._refuse(connection, code, values, NOT_FOUND, outcome)
            return
        if connection not in call.members:
            notice = _frame(MEMBER_CONNECTED, [("u64", call.id), ("i64", call.group_id),
                                               ("bytes", connection.user_hash.hex())])
            for member in call.members:
                outcome.to(member, notice)
            call.members.append(connection)
        login_key = call.login_keys.get(connection)
        if login_key is None:
            login_key = call.login_keys[connection] = int.from_bytes(os.urandom(8), "big")
            if self.relays is not None:
                self.relays.add_group_member(call, login_key, connection)
        outcome.report.update(result="0", group_call_id=str(call.id))
        outcome.to(connection, _frame(code | ANSWER_BIT, [
            ("u64", 0), ("u64", call.id), ("u64", login_key), ("bytes", call.relay_keys.hex()),
            ("string", self.settings["relay_host"]), ("i16", _i16(self.settings["group_relay_port"]))]))

    def _request_key(self, connection, code, values, outcome):
        call = self.group_calls.get(values[0])
        holder = None if call is None else next((c for c in call.members if c is not connection), None)
        if call is None or connection not in call.members or holder is None:
            self._refuse(connection, code, values, NOT_FOUND, outcome)
            return
        wanted = (connection.user_hash, connection.device_hash or 0)
        call.waiting.setdefault(wanted, []).append(connection)
        outcome.report.update(group_call_id=str(call.id), holder=holder.id)
        outcome.to(holder, _frame(KEY_WANTED, [("u64", call.id), ("bytes", wanted[0].hex()), ("u64", wanted[1]),
                                               ("bytes", self._encryption_certificate(connection).hex())]))

    def _encryption_certificate(self, connection):
        """The RSA encryption certificate (PEM) of the requester's device, which the key holder wraps
        the key to: the newest one the sign-up issued for it, else one the script gave its user;
        empty when there is none."""
        device = connection.device_hash or 0
        users = self.state.users
        issued = [users.issued[request_id][1] for request_id in sorted(users.issued)
                  if users.issued[request_id][0] == connection.user_hash]
        user = users.users.get(connection.user_hash)
        scripted = user.certificates if user is not None else []
        for pem in list(reversed(issued)) + scripted:
            if _is_rsa_of_device(pem, device):
                return pem
        return b""

    def want_key(self, connections, holder_hash, call_id, login_hash, device_hash, certificate_pem):
        """The script's 0x0B25 to every signed-in connection of the holder -> the ids written to."""
        self.scripted_wants.add((call_id, login_hash, device_hash))
        self.key_answers.setdefault(call_id, 0)
        wanted = _frame(KEY_WANTED, [("u64", call_id), ("bytes", login_hash.hex()), ("u64", device_hash),
                                     ("bytes", certificate_pem.hex())])
        return [c.id for c in connections
                if c.is_open() and c.signed_in is not None and c.user_hash == holder_hash and c.write(wanted)]

    def _key_answer(self, connection, code, values, outcome):
        call_id, login_hash, device_hash, key = values
        call = self.group_calls.get(call_id)
        if (call_id, login_hash, device_hash) in self.scripted_wants:
            self.key_answers[call_id] += 1
        waiting = [] if call is None else call.waiting.pop((login_hash, device_hash), [])
        outcome.report.update(group_call_id=str(call_id), key=key.hex(), requesters=[c.id for c in waiting])
        for requester in waiting:
            outcome.to(requester, _frame(REQUEST_KEY | ANSWER_BIT, [("i64", 0), ("u64", call_id),
                                                                    ("bytes", key.hex())]))

    def left_relay(self, group_call_id, connection, connections):
        """The group relay saw the connection's member go -> Outcome: it left the call."""
        self.connections = [c for c in connections if c.is_open() and c.signed_in is not None]
        outcome = Outcome({"group_call_id": str(group_call_id), "left_relay": True})
        call = self.group_calls.get(group_call_id)
        if call is not None and connection in call.members:
            self._leave(call, connection, outcome)
        return outcome

    def _leave(self, call, connection, outcome):
        call.members.remove(connection)
        if call.members:
            notice = _frame(MEMBER_DISCONNECTED, [("u64", call.id), ("i64", call.group_id),
                                                  ("bytes", connection.user_hash.hex())])
            for member in call.members:
                outcome.to(member, notice)
            return
        del self.group_calls[call.id]
        members = self._group_members(call.group_id)
        notice = _frame(GROUP_CALL_END, [("u64", call.id), ("i64", call.group_id)])
        for target in self.connections:
            if target is not connection and target.user_hash in members:
                outcome.to(target, notice)
