#!/usr/bin/env python3
"""The fault scenario of the end-to-end test at soak size (not run by CTest).

    bench/e2e_soak.py --build BUILD_DIR [--texts 10000] [--drop 0.005] [--interval-ms 5000]
                      [--kill-at 0.5] [--seed 1] [--timeout-s 1800] [--stages] [--syscalls FILE]
                      [--sleeps FILE] [--catch-up] [--window N]

Starts the whole test service (tests/peer/service.py) and two headless clients (BUILD_DIR/tests/
zorbel-e2e-client), signs alice and bob up, opens alice's chat with bob and, with the service's
faults on (connections dropped at random, message posts dropped before and after they are kept),
has alice send the numbered texts. At --kill-at of them alice is killed with SIGKILL and started
again, and sends the rest. It then waits until bob holds every text or nothing new arrived for a
minute, and prints one JSON object: the texts sent, received, lost, duplicated and out of order at
bob, the service's drop counts, and texts per second from the first send to the last arrival.
--drop 0 turns the faults off, --kill-at 0 the kill. --stages prints before it, per step of the text
road (bench/e2e_clients.py names the stages), the median and 99th percentile of the texts' times,
and per client the seconds its road was held: offline, in the retry pause after a failed post, and either.

The report also holds what the measured client spent per text, from /proc: its threads' wake-ups
(the main thread's per second apart), their CPU time (which a loaded machine changes far less than
the speed) and the bytes it wrote to the disk. --syscalls FILE traces it
with strace into FILE meanwhile and adds per text the container's pwrite calls and bytes, its
commits, the syncs, the folders made (and failed to make) and removed, the files removed and the cross-thread
wake calls (futex wakes and event-loop wake-ups); its speed is then the traced one. --sleeps FILE
records its context switches with perf into FILE and tells its wake-ups apart from its waits for the
disk (a sync blocks the thread and counts in /proc as a wake-up): "wakeups_per_text_without_disk_waits".

--window N keeps up to N texts asked for before the oldest is answered stored, so that texts queue
at alice and share their commits; the default, 1, waits for each answer before the next text.

--catch-up measures the receiver instead: bob is stopped, alice sends the texts (no faults, no
kill), and once the service holds all of them for bob he starts again; texts per second are from
his start to the last text shown at him (with --stages also to the last one stored there,
"stored_texts_per_second"). The newest texts may reach him with the login's report of
changed chats, which stores them without showing them: "stored_in_order_once" says whether his
chat then holds every text once, in order.
"""

import argparse
import bisect
import json
import os
import re
import sys
import tempfile
import time

from e2e_clients import (LineProcess, Receiver, add_stages_argument, held_seconds, percentile, stage_table, stage_times,
                         start_chat, start_client, stop)
from e2e_counters import ProcCounters, SleepTrace, SyscallTrace

TEXT = "soak text %06d"
NUMBER = re.compile(r"^soak text (\d{6})$")


def wait_for_arrivals(bob, texts, deadline):
    """Until bob shows every text, nothing new came for a minute, or the deadline."""
    last_count, last_change = -1, time.monotonic()
    while time.monotonic() < deadline:
        bob.drain(1.0)
        count = len(bob.arrivals)
        if count != last_count:
            last_count, last_change = count, time.monotonic()
        if count >= texts or time.monotonic() - last_change > 60:
            return


class Measured:
    """The /proc counters of one client and, with their files, its strace and its perf record of
    sleeps from start() to stop()."""

    def __init__(self, trace_path, sleeps_path):
        self.trace_path = trace_path
        self.sleeps_path = sleeps_path
        self.counters = None
        self.trace = None
        self.sleeps = None

    def start(self, client):
        self.counters = ProcCounters(client.process.pid)
        self.counters.start()
        if self.trace_path:
            self.trace = SyscallTrace(client.process.pid, self.trace_path)
            self.trace.start()
        if self.sleeps_path:
            self.sleeps = SleepTrace(client.process.pid, self.sleeps_path)
            self.sleeps.start()

    def stop(self):
        if self.counters:
            self.counters.stop()
        if self.trace:
            self.trace.stop()
        if self.sleeps:
            self.sleeps.stop()

    def report(self, texts):
        figures = self.counters.report(texts) if self.counters else {}
        if self.trace:
            figures.update(self.trace.report(texts))
        if self.sleeps:
            figures.update(self.sleeps.report(texts))
        return figures


def send_all(arguments, alice, chat, start_alice):
    """alice sends the numbered texts, killed and started again at --kill-at -> (alice, restart seconds)."""
    kill_at = int(arguments.texts * arguments.kill_at)
    restart_seconds = 0.0
    for number in range(1, arguments.texts + 1):
        if number == kill_at:
            killed = time.monotonic()
            alice.kill()
            alice = start_alice()
            restart_seconds = time.monotonic() - killed
        alice.command({"op": "send", "chat": chat, "text": TEXT % number})
    return alice, restart_seconds


def send_windowed(arguments, alice, chat, start_alice):
    """send_all with up to --window texts asked for before the oldest one's "stored" answer is read.

    The answers come in the order asked, so the oldest one is always the next to wait for. All of
    them are read before the kill, which would lose the ones still outstanding."""
    kill_at = int(arguments.texts * arguments.kill_at)
    restart_seconds = 0.0
    outstanding = []
    for number in range(1, arguments.texts + 1):
        if number == kill_at:
            while outstanding:
                alice.answer(outstanding.pop(0), "send")
            killed = time.monotonic()
            alice.kill()
            alice = start_alice()
            restart_seconds = time.monotonic() - killed
        if len(outstanding) >= arguments.window:
            alice.answer(outstanding.pop(0), "send")
        outstanding.append(alice.send_command({"op": "send", "chat": chat, "text": TEXT % number}))
    while outstanding:
        alice.answer(outstanding.pop(0), "send")
    return alice, restart_seconds


def next_post_gaps(times):
    """With one post in flight, the sender's side of the chain: from a text's answer to the next
    text's post, p50 and p99 in ms."""
    answered = sorted(stages["answered"] for stages in times.values() if "answered" in stages)
    posted = sorted(stages["posted"] for stages in times.values() if "posted" in stages)
    gaps = []
    for at in answered:
        index = bisect.bisect_left(posted, at)
        if index < len(posted):
            gaps.append((posted[index] - at) * 1000.0)
    if not gaps:
        return {"n": 0}
    return {"n": len(gaps), "p50_ms": round(percentile(gaps, 0.5), 2), "p99_ms": round(percentile(gaps, 0.99), 2),
            "mean_ms": round(sum(gaps) / len(gaps), 2)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--texts", type=int, default=10000)
    parser.add_argument("--drop", type=float, default=0.005)
    parser.add_argument("--interval-ms", type=int, default=5000)
    parser.add_argument("--kill-at", type=float, default=0.5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout-s", type=int, default=1800)
    parser.add_argument("--syscalls", metavar="FILE", help="trace the measured client with strace into FILE")
    parser.add_argument("--sleeps", metavar="FILE", help="record the measured client's sleeps with perf into FILE")
    parser.add_argument("--catch-up", action="store_true", help="measure a receiver catching up a backlog")
    parser.add_argument("--window", type=int, default=1,
                        help="texts asked for before the oldest one is answered stored (a burst that queues)")
    add_stages_argument(parser)
    arguments = parser.parse_args()
    if arguments.catch_up:
        arguments.drop, arguments.kill_at = 0, 0

    with tempfile.TemporaryDirectory() as directory:
        service, port, alice, bob, chat, stage_dir = start_chat(arguments.build, directory, arguments.stages, "soak")
        faults = arguments.drop > 0
        if faults:
            service.command({"op": "faults", "on": True, "drop": arguments.drop,
                             "interval_ms": arguments.interval_ms, "seed": arguments.seed})
        measured = Measured(arguments.syscalls, arguments.sleeps)

        def start_alice():
            return start_client(LineProcess, "alice", arguments.build, os.path.join(directory, "alice"), port,
                                stage_dir=stage_dir)

        if arguments.catch_up:
            bob.quit()
            alice, restart_seconds = send_all(arguments, alice, chat, start_alice)
            deadline = time.monotonic() + arguments.timeout_s
            while (service.command({"op": "routing_state"})["held_messages"] < arguments.texts
                   and time.monotonic() < deadline):
                time.sleep(0.5)
            started = time.monotonic()
            started_wall = time.time()
            bob = start_client(Receiver, "bob", arguments.build, os.path.join(directory, "bob"), port,
                               stage_dir=stage_dir, spawned=measured.start)
            sent_done = started
        else:
            started = time.monotonic()
            if arguments.kill_at == 0:
                measured.start(alice)
            send = send_windowed if arguments.window > 1 else send_all
            alice, restart_seconds = send(arguments, alice, chat, start_alice)
            sent_done = time.monotonic()

        wait_for_arrivals(bob, arguments.texts, started + arguments.timeout_s)
        measured.stop()
        drops = service.command({"op": "faults", "on": False})["drops"] if faults else {}
        # What the service itself took to answer each post, set beside the client's round trip.
        timings = service.command({"op": "timings", "service": "messages"})

        numbers = [int(match.group(1)) for match in (NUMBER.match(text) for _, text in bob.arrivals) if match]
        seen = set(numbers)
        out_of_order = sum(1 for before, after in zip(numbers, numbers[1:]) if after < before)
        last_arrival = bob.arrivals[-1][0] if bob.arrivals else sent_done
        report = {"texts": arguments.texts, "received": len(numbers),
                  "lost": len(set(range(1, arguments.texts + 1)) - seen),
                  "first_lost": sorted(set(range(1, arguments.texts + 1)) - seen)[:5],
                  "duplicated": len(numbers) - len(seen), "out_of_order": out_of_order,
                  "drops": drops, "restart_seconds": round(restart_seconds, 2),
                  "send_seconds": round(sent_done - started, 2),
                  "texts_per_second": round(len(seen) / max(last_arrival - started, 1e-6), 1),
                  "service_answer_us": {path: {key: value for key, value in timing.items() if key != "id"}
                                        for path, timing in timings.items() if isinstance(timing, dict)}}
        report[("receiver" if arguments.catch_up else "sender") + "_per_text"] = measured.report(arguments.texts)
        if arguments.catch_up:
            # The chat's newest texts may come with the login's report of changed chats, which
            # stores them without announcing them: what is kept counts apart.
            stored = [int(match.group(1)) for match in (NUMBER.match(text) for text in bob.stored_texts()) if match]
            report["stored_in_order_once"] = stored == list(range(1, arguments.texts + 1))
        stop(service, (alice, bob))
        if stage_dir:
            times = stage_times(stage_dir)
            if arguments.catch_up:
                # Stored is the receiver's core; shown is the test client's reading of each text
                # after it: the two speeds tell which of them holds the figure.
                stored_at = [stages["stored"] for stages in times.values() if "stored" in stages]
                if stored_at:
                    stored_seconds = max(max(stored_at) - started_wall, 1e-6)
                    report["stored_seconds"] = round(stored_seconds, 2)
                    report["stored_texts_per_second"] = round(len(stored_at) / stored_seconds, 1)
            stages = stage_table(times)
            if not arguments.catch_up:
                stages["answered->next posted"] = next_post_gaps(times)
            print(json.dumps({"stages": stages, "held_seconds": held_seconds(stage_dir)}))
        print(json.dumps(report))
        kept = report["stored_in_order_once"] if arguments.catch_up else report["lost"] == 0
        return 0 if kept and report["duplicated"] == report["out_of_order"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
