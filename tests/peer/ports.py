"""The ports the service listens on, kept from one run to the next: a client left running while the
service was away finds it again where it was, and the file URLs in kept messages still lead to their
files.

A plan names each listener ("frontend", "smapi", "file_http", ...) and the port it wants: the one of
the last run, read from ports.json of the state directory, or for a listener that had none a free
port drawn below the kernel's ephemeral range (any free port for a plan that keeps nothing). A
wanted port that another program holds is given up for another, and the move is reported as
{"event": "port_moved", "name": NAME, "was": N, "port": M}. Once every listener is up, the plan
writes what they took back to ports.json (a temporary file renamed over it).
"""

import errno
import json
import os
import random
import sys

PORTS_FILE = "ports.json"
# A kept port that is free while the service is away must stay free: the kernel hands out the ports
# of its ephemeral range to every bind to port 0 and every outgoing connection on the machine, so a
# plan that keeps its ports draws them below that range, where only a program that names the very
# number can take one. How many draws before any free port will do.
EPHEMERAL_RANGE_FILE = "/proc/sys/net/ipv4/ip_local_port_range"
KEPT_PORTS_FLOOR = 10000
KEPT_PORT_DRAWS = 64


def ephemeral_range():
    """The kernel's ephemeral port range -> (first, last); Linux's default when it cannot be read."""
    try:
        with open(EPHEMERAL_RANGE_FILE, encoding="ascii") as source:
            first, last = (int(value) for value in source.read().split())
        return first, last
    except (OSError, ValueError):
        return 32768, 60999


class Plan:
    def __init__(self, wanted=None, path=None):
        # Listener name -> the port of the last run.
        self.wanted = dict(wanted or {})
        self.path = path
        self.taken = {}
        self.moved = []

    @classmethod
    def fresh(cls):
        """A plan that takes any free port for every listener and keeps nothing."""
        return cls()

    @classmethod
    def kept_in(cls, state_dir):
        """The ports of the last run kept in the state directory; any free one for a listener that
        had none, or when the file is not there or not readable as a map of names to ports."""
        path = os.path.join(state_dir, PORTS_FILE)
        wanted = {}
        try:
            with open(path, encoding="utf-8") as source:
                read = json.load(source)
            if isinstance(read, dict):
                wanted = {str(name): port for name, port in read.items()
                          if isinstance(port, int) and 0 < port < 65536}
        except (OSError, ValueError):
            pass
        return cls(wanted, path)

    def _ports_to_try(self, name):
        wanted = [self.wanted[name]] if self.wanted.get(name) else []
        if self.path is None:
            return wanted + [0]
        first, last = ephemeral_range()
        if first > KEPT_PORTS_FLOOR + KEPT_PORT_DRAWS:
            draws = random.sample(range(KEPT_PORTS_FLOOR, first), KEPT_PORT_DRAWS)
        else:
            # The range leaves no room below it: above it, or any free port.
            draws = random.sample(range(last + 1, 65536), min(KEPT_PORT_DRAWS, 65535 - last))
        return wanted + draws + [0]

    def _took(self, name, port):
        wanted = self.wanted.get(name, 0)
        if wanted and port != wanted:
            self.moved.append({"name": name, "was": wanted, "port": port})
            sys.stdout.write(json.dumps({"event": "port_moved", "name": name, "was": wanted, "port": port}) + "\n")
            sys.stdout.flush()
        self.taken[name] = port

    async def listen(self, name, attempt):
        """attempt(port) -> a coroutine giving (the listener, the port it took); the wanted port
        when free, else any free one -> the listener."""
        for port in self._ports_to_try(name):
            try:
                listener, taken = await attempt(port)
            except OSError as error:
                if port == 0 or error.errno != errno.EADDRINUSE:
                    raise
                continue
            self._took(name, taken)
            return listener
        raise AssertionError("unreachable: port 0 either binds or raises")

    def bind(self, name, sock, host):
        """Binds a plain socket to the wanted port when free, else to any free one."""
        for port in self._ports_to_try(name):
            try:
                sock.bind((host, port))
            except OSError as error:
                if port == 0 or error.errno != errno.EADDRINUSE:
                    raise
                continue
            self._took(name, sock.getsockname()[1])
            return sock
        raise AssertionError("unreachable: port 0 either binds or raises")

    def save(self):
        """Writes the ports taken to the state directory's file, when the plan keeps one."""
        if self.path is None:
            return
        os.makedirs(os.path.dirname(self.path), mode=0o700, exist_ok=True)
        partial = self.path + ".partial"
        with open(partial, "w", encoding="utf-8") as output:
            json.dump(self.taken, output, sort_keys=True)
            output.flush()
            os.fsync(output.fileno())
        os.replace(partial, self.path)


async def server_on(plan, name, start):
    """start(port) -> a coroutine giving an asyncio server; that server on the plan's port."""
    async def attempt(port):
        server = await start(port)
        return server, server.sockets[0].getsockname()[1]
    return await plan.listen(name, attempt)
