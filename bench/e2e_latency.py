#!/usr/bin/env python3
"""How long one text takes from the sender's send to the receiver's model, between idle clients
(not run by CTest).

    bench/e2e_latency.py --build BUILD_DIR [--texts 200] [--pause-ms 100] [--stages]

Starts the whole test service (tests/peer/service.py) without faults and two headless clients
(BUILD_DIR/tests/zorbel-e2e-client), signs alice and bob up and opens alice's chat with bob. It sends
one warm-up text, then the numbered texts one by one: each is sent once the one before has been
shown at bob and --pause-ms have passed, so both clients are idle when it goes. A text's latency is
from the send command to bob's message event. It prints one JSON object: the count, the median,
90th and 99th percentile and the largest latency in ms. --stages prints before it, per step of the
text road (bench/e2e_clients.py names the stages), the median and 99th percentile of the texts'
times.
"""

import argparse
import json
import sys
import tempfile
import time

from e2e_clients import add_stages_argument, percentile, stage_table, stage_times, start_chat, stop

TEXT = "latency text %06d"


def arrival_of(bob, text, timeout):
    """bob's arrival time of the text, waiting for it as long as the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for when, arrived in bob.arrivals:
            if arrived == text:
                return when
        bob.drain(0.005)
    raise TimeoutError("bob: %r did not arrive in %ss" % (text, timeout))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--texts", type=int, default=200)
    parser.add_argument("--pause-ms", type=int, default=100)
    add_stages_argument(parser)
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as directory:
        service, _, alice, bob, chat, stage_dir = start_chat(arguments.build, directory, arguments.stages, "latency")

        # The first text of a chat asks for the receiver's certificates and carries the public
        # header; it is not what an idle chat's text costs.
        alice.command({"op": "send", "chat": chat, "text": TEXT % 0})
        arrival_of(bob, TEXT % 0, 60)

        latencies = []
        for number in range(1, arguments.texts + 1):
            time.sleep(arguments.pause_ms / 1000.0)
            bob.drain(0)
            sent = time.monotonic()
            alice.command({"op": "send", "chat": chat, "text": TEXT % number})
            latencies.append((arrival_of(bob, TEXT % number, 60) - sent) * 1000.0)

        stop(service, (alice, bob))
        if stage_dir:
            print(json.dumps({"stages": stage_table(stage_times(stage_dir))}))
        print(json.dumps({"texts": len(latencies), "p50_ms": round(percentile(latencies, 0.5), 1),
                          "p90_ms": round(percentile(latencies, 0.9), 1),
                          "p99_ms": round(percentile(latencies, 0.99), 1), "max_ms": round(max(latencies), 1)}))
        return 0


if __name__ == "__main__":
    sys.exit(main())
