#!/usr/bin/env python3
"""The fault scenario of the end-to-end test at soak size (not run by CTest).

    bench/e2e_soak.py --build BUILD_DIR [--texts 10000] [--drop 0.005] [--interval-ms 5000]
                      [--kill-at 0.5] [--seed 1] [--timeout-s 1800]

Starts the whole test service (tests/peer/service.py) and two headless clients (BUILD_DIR/tests/
zorbel-e2e-client), signs alice and bob up, opens alice's chat with bob and, with the service's
faults on (connections dropped at random, message posts dropped before and after they are kept),
has alice send the numbered texts. At --kill-at of them alice is killed with SIGKILL and started
again, and sends the rest. It then waits until bob holds every text or nothing new arrived for a
minute, and prints one JSON object: the texts sent, received, lost, duplicated and out of order at
bob, the service's drop counts, and texts per second from the first send to the last arrival.
"""

import argparse
import json
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER = os.path.join(SOURCE, "tests", "peer")
TEXT = "soak text %06d"
NUMBER = re.compile(r"^soak text (\d{6})$")


class LineProcess:
    """A child speaking one JSON object a line each way."""

    def __init__(self, name, arguments, environment=None):
        self.name = name
        self.events = queue.Queue()
        self.next_id = 1
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=environment, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.events.put(json.loads(line))
            except ValueError:
                pass
        self.events.put(None)

    def take(self, matches, timeout):
        """The next event that matches; events before it that do not are handed to skipped()."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("%s: nothing matched in %ss" % (self.name, timeout))
            try:
                event = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if event is None:
                raise EOFError("%s ended" % self.name)
            if matches(event):
                return event
            self.skipped(event)

    def skipped(self, event):
        pass

    def command(self, command, timeout=60):
        command = dict(command, id=self.next_id)
        self.next_id += 1
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        answer = self.take(lambda event: event.get("id") == command["id"]
                           and event.get("event") in ("done", "error"), timeout)
        if answer["event"] == "error":
            raise RuntimeError("%s refused %s: %s" % (self.name, command["op"], answer.get("message")))
        return answer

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
        super().__init__(*arguments, **keywords)

    def skipped(self, event):
        if event.get("event") == "message" and event.get("incoming"):
            self.arrivals.append((time.monotonic(), event.get("text", "")))

    def drain(self, timeout):
        try:
            self.take(lambda event: False, timeout)
        except TimeoutError:
            pass


def start_client(cls, name, build, profile, port, retry_ms=0):
    environment = dict(os.environ, ZORBEL_TEST_FORCE_TEST_SERVERS="127.0.0.1", ZORBEL_TEST_FORCE_TEST_PORT=str(port))
    arguments = [os.path.join(build, "tests", "zorbel-e2e-client"), "--profile", profile]
    if retry_ms > 0:
        arguments += ["--retry-ms", str(retry_ms)]
    client = cls(name, arguments, environment)
    client.take(lambda event: event.get("event") == "ready", 60)
    return client


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--texts", type=int, default=10000)
    parser.add_argument("--drop", type=float, default=0.005)
    parser.add_argument("--interval-ms", type=int, default=5000)
    parser.add_argument("--kill-at", type=float, default=0.5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout-s", type=int, default=1800)
    arguments = parser.parse_args()
    root_ca = os.path.join(arguments.build, "test-root-ca")

    with tempfile.TemporaryDirectory() as directory:
        # The distribution's python3 has the cryptography module the service needs.
        python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
        service = LineProcess("service", [python, "-B", os.path.join(PEER, "service.py"),
                                          "--ca-cert", os.path.join(root_ca, "root-ca.pem"),
                                          "--ca-key", os.path.join(root_ca, "root-ca.key"),
                                          "--state-dir", os.path.join(directory, "service")])
        port = service.take(lambda event: event.get("event") == "listening", 30)["port"]
        alice_profile, bob_profile = os.path.join(directory, "alice"), os.path.join(directory, "bob")
        alice = start_client(LineProcess, "alice", arguments.build, alice_profile, port)
        bob = start_client(Receiver, "bob", arguments.build, bob_profile, port)
        alice.command({"op": "sign_up", "login": "alice", "password": "soak alice"})
        bob.command({"op": "sign_up", "login": "bob", "password": "soak bob"})
        chat = alice.command({"op": "open_chat", "login": "bob"})["chat"]
        service.command({"op": "faults", "on": True, "drop": arguments.drop, "interval_ms": arguments.interval_ms,
                         "seed": arguments.seed})

        started = time.monotonic()
        kill_at = int(arguments.texts * arguments.kill_at)
        for number in range(1, arguments.texts + 1):
            if number == kill_at:
                alice.kill()
                alice = start_client(LineProcess, "alice", arguments.build, alice_profile, port)
            alice.command({"op": "send", "chat": chat, "text": TEXT % number})
        sent_done = time.monotonic()

        deadline = started + arguments.timeout_s
        last_count, last_change = -1, time.monotonic()
        while time.monotonic() < deadline:
            bob.drain(1.0)
            count = len(bob.arrivals)
            if count != last_count:
                last_count, last_change = count, time.monotonic()
            if count >= arguments.texts or time.monotonic() - last_change > 60:
                break
        faults = service.command({"op": "faults", "on": False})

        numbers = [int(match.group(1)) for match in (NUMBER.match(text) for _, text in bob.arrivals) if match]
        seen = set(numbers)
        out_of_order = sum(1 for before, after in zip(numbers, numbers[1:]) if after < before)
        last_arrival = bob.arrivals[-1][0] if bob.arrivals else sent_done
        report = {"texts": arguments.texts, "received": len(numbers),
                  "lost": len(set(range(1, arguments.texts + 1)) - seen),
                  "duplicated": len(numbers) - len(seen), "out_of_order": out_of_order,
                  "drops": faults["drops"], "send_seconds": round(sent_done - started, 2),
                  "texts_per_second": round(len(seen) / max(last_arrival - started, 1e-6), 1)}
        print(json.dumps(report))
        for client in (alice, bob):
            client.quit()
        service.process.stdin.close()
        service.process.wait(timeout=30)
        return 0 if report["lost"] == report["duplicated"] == report["out_of_order"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
