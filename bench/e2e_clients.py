"""The processes of the end-to-end benches: the whole test service and headless clients.

Imported by bench/e2e_soak.py and bench/e2e_latency.py (not run by CTest). Each child speaks one JSON
object a line each way. With a stage log directory the clients' debug lines of the text road go to
one file per client, and stage_times() reads them back: per sender message id, the first time each
stage of the road was reached (see STAGES).
"""

import datetime
import json
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER = os.path.join(SOURCE, "tests", "peer")

# The road of one text, in order: at the sender (made: stored and queued by the messages model;
# encrypted; posted: handed to the message-service client; answered: the service's answer
# taken), then at the receiver (notified; header: the encrypted header at hand, cached or
# fetched; decrypted; stored and signalled by the messages model).
STAGES = ("made", "encrypted", "posted", "answered", "notified", "header", "decrypted", "stored", "signalled")
# Only the text road's lines: the rest of the debug output would cost more than it measures.
STAGE_RULES = "*.debug=false;c.mesgs.tr.debug=true"
STAGE_LINE = re.compile(r"^(\d{4}\.\d\d\.\d\d-\d\d:\d\d:\d\d\.\d{3}) c\.mesgs\.tr text (\w+) (-?\d+)(?: at (\d+))?")
# When a client's whole road stands still: offline (until online), or the retry pause after a
# failed post, which holds both queues (until resumed).
ROAD_LINE = re.compile(r"^(\d{4}\.\d\d\.\d\d-\d\d:\d\d:\d\d\.\d{3}) c\.mesgs\.tr road (\w+)")


class LineProcess:
    """A child speaking one JSON object a line each way."""

    def __init__(self, name, arguments, environment=None, stderr=None):
        self.name = name
        self.events = queue.Queue()
        self.next_id = 1
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=stderr if stderr is not None else subprocess.DEVNULL,
                                        env=environment, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            try:
                # Stamped as read: the bench may look at the event much later.
                self.events.put((time.monotonic(), json.loads(line)))
            except ValueError:
                pass
        self.events.put((time.monotonic(), None))

    def take(self, matches, timeout):
        """The next event that matches; events before it that do not are handed to skipped()."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("%s: nothing matched in %ss" % (self.name, timeout))
            try:
                when, event = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if event is None:
                raise EOFError("%s ended" % self.name)
            if matches(event):
                return event
            self.skipped(event, when)

    def skipped(self, event, when):
        """An event take() passed over, with the time it was read."""

    def send_command(self, command):
        """Writes the command and returns its id; answer() waits for what it answers."""
        command = dict(command, id=self.next_id)
        self.next_id += 1
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        return command["id"]

    def answer(self, command_id, op, timeout=60):
        answer = self.take(lambda event: event.get("id") == command_id
                           and event.get("event") in ("done", "error"), timeout)
        if answer["event"] == "error":
            raise RuntimeError("%s refused %s: %s" % (self.name, op, answer.get("message")))
        return answer

    def command(self, command, timeout=60):
        return self.answer(self.send_command(command), command["op"], timeout)

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def quit(self):
        try:
            self.command({"op": "quit"})
        except (EOFError, TimeoutError, BrokenPipeError):
            pass
        self.process.wait(timeout=60)


class Receiver(LineProcess):
    """bob: every incoming text is recorded with its arrival time, whichever call reads it."""

    def __init__(self, *arguments, **keywords):
        self.arrivals = []
        self.chat = None
        super().__init__(*arguments, **keywords)

    def skipped(self, event, when):
        if event.get("event") == "message" and event.get("incoming"):
            self.arrivals.append((when, event.get("text", "")))
            self.chat = event.get("chat")

    def stored_texts(self):
        """The incoming texts of the chat the arrivals came in, as stored, oldest first."""
        if self.chat is None:
            return []
        messages = self.command({"op": "list", "chat": self.chat}, timeout=600)["messages"]
        return [message.get("text", "") for message in messages if message.get("incoming")]

    def drain(self, timeout):
        try:
            self.take(lambda event: False, timeout)
        except TimeoutError:
            pass


def start_service(build, state_dir):
    """The service's standard error is dropped unless SOAK_SERVICE_LOG names a file to append it to."""
    # The distribution's python3 has the cryptography module the service needs.
    python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
    root_ca = os.path.join(build, "test-root-ca")
    service = LineProcess("service", [python, "-B", os.path.join(PEER, "service.py"),
                                      "--ca-cert", os.path.join(root_ca, "root-ca.pem"),
                                      "--ca-key", os.path.join(root_ca, "root-ca.key"),
                                      "--state-dir", state_dir],
                          stderr=open(os.environ["SOAK_SERVICE_LOG"], "a") if "SOAK_SERVICE_LOG" in os.environ else None)
    port = service.take(lambda event: event.get("event") == "listening", 30)["port"]
    return service, port


def start_client(cls, name, build, profile, port, retry_ms=0, stage_dir=None, spawned=None):
    """With stage_dir the client's text-road lines are appended to stage_dir/name.log; spawned, when
    given, is called with the client as soon as its process runs, before it is ready."""
    environment = dict(os.environ, ZORBEL_TEST_FORCE_TEST_SERVERS="127.0.0.1", ZORBEL_TEST_FORCE_TEST_PORT=str(port))
    arguments = [os.path.join(build, "tests", "zorbel-e2e-client"), "--profile", profile]
    if retry_ms > 0:
        arguments += ["--retry-ms", str(retry_ms)]
    stderr = None
    if stage_dir:
        environment["QT_LOGGING_RULES"] = STAGE_RULES
        stderr = open(os.path.join(stage_dir, name + ".log"), "a")
    client = cls(name, arguments, environment, stderr)
    if stderr:
        stderr.close()
    if spawned:
        spawned(client)
    client.take(lambda event: event.get("event") == "ready", 60)
    return client


def add_stages_argument(parser):
    parser.add_argument("--stages", action="store_true",
                        help="also print, per step of the text road, its median and 99th percentile")


def start_chat(build, directory, stages, password):
    """The service, alice and bob signed up and alice's chat with bob, under directory; with stages
    the clients' stage lines go to directory/stages -> (service, port, alice, bob, chat, stage_dir)."""
    stage_dir = os.path.join(directory, "stages") if stages else None
    if stage_dir:
        os.mkdir(stage_dir)
    service, port = start_service(build, os.path.join(directory, "service"))
    alice = start_client(LineProcess, "alice", build, os.path.join(directory, "alice"), port, stage_dir=stage_dir)
    bob = start_client(Receiver, "bob", build, os.path.join(directory, "bob"), port, stage_dir=stage_dir)
    alice.command({"op": "sign_up", "login": "alice", "password": password + " alice"})
    bob.command({"op": "sign_up", "login": "bob", "password": password + " bob"})
    chat = alice.command({"op": "open_chat", "login": "bob"})["chat"]
    return service, port, alice, bob, chat, stage_dir


def stop(service, clients):
    for client in clients:
        client.quit()
    service.process.stdin.close()
    service.process.wait(timeout=30)


def line_time(text):
    when = datetime.datetime.strptime(text, "%Y.%m.%d-%H:%M:%S.%f")
    return when.replace(tzinfo=datetime.timezone.utc).timestamp()


def held_seconds(stage_dir):
    """{client: {"held", "offline", "paused": seconds}} from the logs: how long its road was held,
    offline or in the retry pause after a failed post (which may overlap), and each apart. A client
    started again after a kill starts online as far as this count goes."""
    held = {}
    for name in sorted(os.listdir(stage_dir)):
        state = {"offline": False, "paused": False}
        since = {"offline": None, "paused": None, "held": None}
        total = {"held": 0.0, "offline": 0.0, "paused": 0.0}
        with open(os.path.join(stage_dir, name), errors="replace") as log:
            for line in log:
                match = ROAD_LINE.match(line)
                if not match or match.group(2) not in ("offline", "online", "paused", "resumed"):
                    continue
                now = line_time(match.group(1))
                was = dict(state, held=state["offline"] or state["paused"])
                kind = "offline" if match.group(2) in ("offline", "online") else "paused"
                state[kind] = match.group(2) in ("offline", "paused")
                after = dict(state, held=state["offline"] or state["paused"])
                for key in total:
                    if was[key] and not after[key]:
                        total[key] += now - since[key]
                    elif not was[key] and after[key]:
                        since[key] = now
        held[os.path.splitext(name)[0]] = {key: round(value, 2) for key, value in total.items()}
    return held


def stage_times(stage_dir):
    """{sender message id: {stage: first time reached, in seconds since the epoch}} from the logs."""
    times = {}
    for name in sorted(os.listdir(stage_dir)):
        with open(os.path.join(stage_dir, name), errors="replace") as log:
            for line in log:
                match = STAGE_LINE.match(line)
                if not match or match.group(2) not in STAGES:
                    continue
                # The line's own stamp has milliseconds only; the stage's own one, microseconds.
                at = int(match.group(4)) / 1e6 if match.group(4) else line_time(match.group(1))
                times.setdefault(int(match.group(3)), {}).setdefault(match.group(2), at)
    return times


def percentile(values, fraction):
    """The nearest-rank percentile of a non-empty list."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(round(fraction * len(ordered) + 0.5)) - 1))]


def stage_table(times):
    """Per step of the road (from one stage to the next one reached), its p50 and p99 in ms."""
    steps = {}
    for stages in times.values():
        reached = [stage for stage in STAGES if stage in stages]
        for before, after in zip(reached, reached[1:]):
            steps.setdefault(before + "->" + after, []).append((stages[after] - stages[before]) * 1000.0)
    order = {stage: index for index, stage in enumerate(STAGES)}
    table = {}
    for step in sorted(steps, key=lambda step: order[step.split("->")[0]]):
        values = steps[step]
        # The mean too: with one post in flight, the speed is the mean of the chain's steps.
        table[step] = {"n": len(values), "p50_ms": round(percentile(values, 0.5), 1),
                       "p99_ms": round(percentile(values, 0.99), 1), "mean_ms": round(sum(values) / len(values), 2)}
    return table
