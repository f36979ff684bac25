#!/usr/bin/env python3
"""A stand-in for the test service that starts and never says it listens: writes its pid to the
file named by its argument, then reads its input until it ends."""
import os
import sys

with open(sys.argv[1], "w") as pid_file:
    pid_file.write(str(os.getpid()))
sys.stdin.read()
