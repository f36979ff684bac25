"""The relays of service.py's calls on its own event loop: the one-to-one relay of relay.py and the
group relay of group_relay.py (mixing every 20 ms), bound to calls.py so that each accepted call and
each started group call is known to its relay, and the commands that reach them.

The relays listen on free ports of the service's host; service.py's "listening" line names them:
"relay_port", "relay_udp_port", "relay_fallback_port", "group_relay_port", "group_relay_udp_port".
Their events come on the service's output with "relay_" or "group_relay_" before the name
({"event": "relay_fallback", ...}), so none is taken for one of the service's own.

Commands:
    {"op": "calls_config", "refusals": {"busy": R, "reject": R, "error": R}, "ringing_ms": N}
        the reasons of the 0x0913 that ends the caller's ringing when the callee refuses so, and
        how long a call rings before it ends unanswered (0x0913 with calls.NO_ANSWER to the caller
        and the callee's ringing connections; 30000 unless set; 0: it rings for ever). Each key
        optional, kept until changed or a reset; numbers may be decimal strings. -> "refusals", "ringing_ms"
    {"op": "relay", "op_relay": OP, ...}   relay.py's command OP with the other keys, answered as
        relay.py answers it. "login": L in place of "call_id" and "side" names L's side of the
        newest call L took part in. {"op": "relay", "op_relay": "configure", "ignore_udp_tests_of":
        [L, ...]} (a text for one) makes the relay ignore the UDP tests of those logins' sides, in
        the calls already registered and in those to come, besides relay.py's configure keys
        ([]: none ignored).
    {"op": "group_relay", "op_group_relay": OP, ...}   group_relay.py's command OP with the other
        keys ("member" numbers as the group relay gives them), answered as it answers it.
    {"op": "key_wanted", "login": HOLDER, "group_call_id": N, "login_hash": HEX, "device_hash": N,
        "certificate": PEM}   a 0x0B25 to every signed-in connection of HOLDER -> "conns"; the
        holder's 0x8B25 to it is counted in calls_state's "key_answers" by group call id.
    {"op": "relay_secrets"}   for a test that checks where the keys went, and only for it: ->
        "calls": [{"call_id", "key", "ivs", "login_keys"}], "group_calls": [{"group_call_id",
        "keys", "login_keys"}], in hex (login keys decimal) as the relays hold them.
A group call's member whose group relay connection ends (its context died, or it closed) leaves the
call as calls.py's doc says; each member logs in with a login key of its own. A caller whose relay
context dies or whose relay connection closes before the call was taken ends the callee's ringing
(calls.py's caller_gone).
"""

import asyncio
import json

import calls as stateful_calls
import group_relay
import login
import peer
import ports
import qtstream
import relay as call_relay

# The mixer's period: one datagram a member every 20 ms, the voice frames' length.
GROUP_TICK_MS = 20
SIDES = call_relay.SIDES


def _prefixed(prefix):
    def emit(event, **fields):
        peer.emit(prefix + event, **fields)
    return emit


def _signed64(value):
    return value - (1 << 64) if value >= 1 << 63 else value


def _logins(value):
    names = [value] if isinstance(value, str) else list(value)
    return {login.login_hash_of(str(name)) for name in names}


class CallRelays:
    """Both relays and what the service registered with them. Event-loop thread only."""

    def __init__(self, loop, host, hub):
        self.loop = loop
        self.host = host
        # The frontend's hub: its state's calls hear of members the group relay saw leave.
        self.hub = hub
        self.relay = call_relay.Relay(loop, host)
        self.group_relay = group_relay.Relay(host, stepped=False, tick_ms=GROUP_TICK_MS)
        self.group_relay.on_left = self._member_left
        self.relay.on_context_died = self._side_gone
        self.relay.on_closed = self._side_gone
        # A group relay login key (signed) -> (group call id, the frontend connection it was given to).
        self.group_members = {}
        self.ports = {}
        # User hash -> [(call id, side name)], oldest first.
        self.sides_of = {}
        # User hashes whose sides' UDP tests the relay ignores.
        self.ignored = set()
        # Group call id -> the group relay's call number.
        self.group_numbers = {}
        self.servers = []
        self.ticks = None

    async def start(self, plan=None):
        """Listens on the plan's ports, any free ones without a plan -> the ports by name."""
        plan = plan or ports.Plan.fresh()
        call_relay.emit = _prefixed("relay_")
        group_relay.emit = _prefixed("group_relay_")
        relay, loop, host = self.relay, self.loop, self.host
        for name, protocol in (("relay", call_relay.RelayConnection),
                               ("relay_fallback", call_relay.FallbackConnection)):
            self.servers.append(await ports.server_on(
                plan, name, lambda port, protocol=protocol: loop.create_server(lambda: protocol(relay), host, port)))

        async def udp(port):
            _, protocol = await loop.create_datagram_endpoint(lambda: call_relay.Udp(relay), local_addr=(host, port))
            return protocol, protocol.transport.get_extra_info("sockname")[1]
        relay.udp = await plan.listen("relay_udp", udp)
        relay.udp_port = relay.udp.transport.get_extra_info("sockname")[1]
        relay.fallback_port = self.servers[1].sockets[0].getsockname()[1]
        await self.group_relay.start(plan)
        self.servers.append(self.group_relay.server)
        self.ticks = asyncio.ensure_future(self.group_relay.run_ticks())
        self.ports = {"relay_port": self.servers[0].sockets[0].getsockname()[1], "relay_udp_port": relay.udp_port,
                      "relay_fallback_port": relay.fallback_port,
                      "group_relay_port": self.group_relay.server.sockets[0].getsockname()[1],
                      "group_relay_udp_port": self.group_relay.udp.getsockname()[1]}
        return dict(self.ports)

    def close(self):
        if self.ticks is not None:
            self.ticks.cancel()
        for server in self.servers:
            server.close()
        for member in self.group_relay.members.values():
            member.writer.close()
        if self.relay.udp is not None:
            self.relay.udp.transport.close()
        self.group_relay.udp.close()
        self.group_relay.foreign.close()

    def bind(self, calls):
        """Makes calls.py's calls register here and name these relays."""
        calls.relays = self
        calls.settings.update(relay_host=self.host, relay_port=self.ports["relay_port"],
                              group_relay_port=self.ports["group_relay_port"])

    # ---- what calls.py asks

    def register_call(self, call, key, caller, callee):
        """A started call: both sides' login keys, IVs and login certificates (each sent to the
        other side as ReadyForCall); a side whose "connection" is None is named by its "user_hash"
        and gets its certificate from accepted_by."""
        command = {"call_id": call.id, "key": key.hex()}
        for name, side in zip(SIDES, (caller, callee)):
            certificate = getattr(side["connection"], "certificate_pem", None) or b""
            command[name] = {"login_key": side["login_key"], "send_iv": side["send_iv"].hex(),
                             "receive_iv": side["receive_iv"].hex(), "certificate": certificate.hex()}
        registered = call_relay.Call(command)
        for name, given in zip(SIDES, (caller, callee)):
            user_hash = given["connection"].user_hash if given["connection"] is not None else given["user_hash"]
            side = registered.sides[name]
            side.user_hash = user_hash
            side.ignore_udp_tests = user_hash in self.ignored
            self.sides_of.setdefault(user_hash, []).append((call.id, name))
        self.relay.calls[call.id] = registered

    def accepted_by(self, call, connection):
        """The callee's connection that took the call: its login certificate goes to the caller."""
        registered = self.relay.calls.get(call.id)
        if registered is not None:
            registered.sides["callee"].certificate = getattr(connection, "certificate_pem", None) or b""

    def register_group_call(self, call):
        """A started group call and its 64 relay keys; its members' login keys come as they join."""
        number = len(self.group_relay.calls) + 1
        self.group_relay.calls[number] = group_relay.Call(number, None, call.relay_keys)
        self.group_numbers[call.id] = number

    def add_group_member(self, call, login_key, connection):
        """A member's own login key (signed on the tunnel's wire) for the call's relay login."""
        self.group_relay.calls[self.group_numbers[call.id]].login_keys.add(_signed64(login_key))
        self.group_members[_signed64(login_key)] = (call.id, connection)

    def _member_left(self, member):
        joined = self.group_members.get(member.login_key)
        if joined is None:
            return
        group_call_id, connection = joined
        self.deliver(connection, self.hub.state.calls.left_relay(group_call_id, connection,
                                                                 list(self.hub.connections.values())))

    def _side_gone(self, side):
        """A caller that gave up while its call rang tells only the relay: the frontend ends the
        ringing."""
        if side.name != "caller":
            return
        calls = self.hub.state.calls
        call = calls.calls.get(side.call.id)
        outcome = calls.caller_gone(side.call.id, list(self.hub.connections.values()))
        if outcome is not None:
            self.deliver(call.caller, outcome)

    def schedule(self, delay_s, callback):
        return self.loop.call_later(delay_s, callback)

    def deliver(self, connection, outcome):
        """Frames calls.py made outside a request (a ringing time ran out), reported as a call."""
        delivered = sorted({target.id for target, data in outcome.writes
                            if target.write(data) and target is not connection})
        peer.emit("call", conn=connection.id, code=None, delivered=delivered, **outcome.report)

    # ---- the script's

    def side_of(self, login_text):
        sides = self.sides_of.get(login.login_hash_of(str(login_text)))
        if not sides:
            raise ValueError("%s took part in no call" % login_text)
        return sides[-1]

    def ignore_udp_tests_of(self, value):
        self.ignored = _logins(value)
        for registered in self.relay.calls.values():
            for side in registered.sides.values():
                side.ignore_udp_tests = getattr(side, "user_hash", None) in self.ignored

    def secrets(self):
        calls = [{"call_id": str(registered.id), "key": registered.key.hex(),
                  "ivs": [registered.sides[name].send_iv.hex() for name in SIDES],
                  "login_keys": [str(key) for name in SIDES for key in sorted(registered.sides[name].login_keys)]}
                 for registered in self.relay.calls.values()]
        group_calls = []
        for call_id, number in self.group_numbers.items():
            registered = self.group_relay.calls[number]
            group_calls.append({"group_call_id": str(call_id),
                                "keys": (registered.key + registered.relay_iv + registered.member_iv).hex(),
                                "login_keys": [str(key & 0xFFFFFFFFFFFFFFFF) for key in sorted(registered.login_keys)]})
        return {"calls": calls, "group_calls": group_calls}


class CallRelaysScript:
    """The commands of the doc; peer.py's line handling answers them, the group relay's once its
    coroutine is done."""

    def __init__(self, relays, hub):
        self.relays = relays
        self.hub = hub
        self.relay_script = call_relay.Script(relays.relay, lambda: None)

    def run_line(self, line):
        try:
            command = json.loads(line)
        except ValueError:
            command = None
        if isinstance(command, dict) and command.get("op") == "group_relay":
            asyncio.ensure_future(self._group_relay(command))
            return
        peer.Script.run_line(self, line)

    def op_group_relay(self, command):
        # Answered by its coroutine, which run_line starts; a line never comes here.
        raise ValueError("group relay commands are answered asynchronously")

    async def _group_relay(self, command):
        command_id = command.get("id")
        forwarded = {key: value for key, value in command.items() if key not in ("op", "op_group_relay", "id")}
        forwarded["op"] = command.get("op_group_relay")
        try:
            results = await self.relays.group_relay.on_command(forwarded)
        except Exception as error:  # every refusal is the test's to see, as group_relay.py's are
            peer.emit("error", id=command_id, message="%s: %s" % (type(error).__name__, error))
            return
        peer.emit("done", id=command_id, **results)

    def op_calls_config(self, command):
        calls = self.hub.state.calls
        if "refusals" in command:
            calls.configure({"refusals": command["refusals"]})
        if "ringing_ms" in command:
            calls.ringing_ms = max(0, qtstream.to_int(command["ringing_ms"]))
        names = {"busy": stateful_calls.BUSY, "reject": stateful_calls.REJECT, "error": stateful_calls.CLIENT_ERROR}
        return {"refusals": {name: str(calls.refusals[code]) for name, code in names.items()},
                "ringing_ms": calls.ringing_ms}

    def op_relay(self, command):
        name = str(command.get("op_relay"))
        handler = getattr(self.relay_script, "op_" + name, None)
        if handler is None:
            raise ValueError("the relay has no command %r" % name)
        forwarded = {key: value for key, value in command.items() if key not in ("op", "op_relay", "id", "login")}
        forwarded["op"] = name
        if "login" in command:
            call_id, side = self.relays.side_of(command["login"])
            forwarded.update(call_id=call_id, side=side)
        if "ignore_udp_tests_of" in forwarded:
            self.relays.ignore_udp_tests_of(forwarded.pop("ignore_udp_tests_of"))
        return handler(forwarded) or {}

    def op_key_wanted(self, command):
        holder = login.login_hash_of(str(command["login"]))
        conns = self.hub.state.calls.want_key(
            list(self.hub.connections.values()), holder, qtstream.to_int(command["group_call_id"]),
            bytes.fromhex(command["login_hash"]), qtstream.to_int(command["device_hash"]) & 0xFFFFFFFFFFFFFFFF,
            str(command.get("certificate", "")).encode("ascii"))
        return {"conns": conns}

    def op_relay_secrets(self, command):
        return self.relays.secrets()
