#!/usr/bin/env python3
"""Tones in WAV files, for the call tests: writes the files the clients capture and checks the files
they played. Standard library only.

A capture file is a steady sine tone with a marker once a second: the tone stops for 100 ms at each
whole second from the first (1.0 s, 2.0 s, ...). The markers come through a call as short silences,
which give the delay from one device's capture to the other's playback.

    audio_check.py write OUT.wav --freq F --seconds S [--rate 48000]
        -> {"file", "rate", "frames", "markers": [seconds, ...]}
    audio_check.py check IN.wav --freq F [--other G ...] [--start-frame N] [--frames M]
                                [--skip SECONDS] [--from-onset] [--seconds D]
        Looks at the part of the file from frame N (M frames; the rest of the file without it),
        from SKIP seconds into it (or from the first window holding the tone with --from-onset)
        for D seconds at most, in windows of 50 ms. Windows that overlap a marker are not counted.
        -> {"windows", "counted", "holding", "fraction", "others": {G: windows holding G},
            "first": {G: seconds into the part of the first window G shows in, null before},
            "onset": seconds into the part (null without the tone), "markers": [seconds into the
            part where a marker's silence begins], "seconds": the part's length}

A window holds a frequency when it is not quiet and the Goertzel power at that frequency, under a
Hann window, is at least half of the window's energy (a pure tone gives about all of it); another
frequency shows when it takes at least a fifth.
"""

import argparse
import json
import math
import operator
import struct
import sys
import wave

WINDOW_S = 0.05
MARKER_S = 0.1
TONE_AMPLITUDE = 0.5
# Below this RMS a window is quiet: a marker, or nothing played.
QUIET_RMS = 0.02
HOLDS = 0.5
SHOWS = 0.2
# The frames of the envelope that finds the markers' edges.
ENVELOPE_S = 0.005


def write_capture(path, freq, seconds, rate):
    frames = int(seconds * rate)
    marker = int(MARKER_S * rate)
    samples = []
    for i in range(frames):
        second, within = divmod(i, rate)
        if second >= 1 and within < marker:
            samples.append(0)
        else:
            samples.append(int(round(TONE_AMPLITUDE * 32767 * math.sin(2 * math.pi * freq * i / rate))))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))
    return {"file": path, "rate": rate, "frames": frames, "markers": [float(s) for s in range(1, int(seconds) + 1)
                                                                      if s < seconds]}


def read_mono(path):
    """The file's first channel; a file still being written is read to its end, past its header's size."""
    with wave.open(path, "rb") as source:
        rate, channels, width = source.getframerate(), source.getnchannels(), source.getsampwidth()
        raw = source.readframes(source.getnframes())
    with open(path, "rb") as whole:
        everything = whole.read()
    data = everything.find(b"data")
    if data >= 0 and len(everything) - (data + 8) > len(raw):
        raw = everything[data + 8:]
        raw = raw[:len(raw) // (width * channels) * (width * channels)]
    if width != 2:
        raise SystemExit("only 16-bit files: %s" % path)
    values = struct.unpack("<%dh" % (len(raw) // 2), raw)
    if channels > 1:
        values = values[::channels]
    return rate, [v / 32768.0 for v in values]


class Goertzel:
    """The share of a window's energy at one frequency, under a Hann window."""

    def __init__(self, size, rate):
        self.size = size
        self.rate = rate
        self.hann = [0.5 - 0.5 * math.cos(2 * math.pi * n / (size - 1)) for n in range(size)]
        self.tables = {}

    def _table(self, freq):
        if freq not in self.tables:
            step = 2 * math.pi * freq / self.rate
            self.tables[freq] = ([math.cos(step * n) for n in range(self.size)],
                                 [math.sin(step * n) for n in range(self.size)])
        return self.tables[freq]

    def windowed(self, samples):
        return list(map(operator.mul, samples, self.hann))

    def share(self, windowed, energy, freq):
        if energy <= 0:
            return 0.0
        cos_table, sin_table = self._table(freq)
        real = sum(map(operator.mul, windowed, cos_table))
        imag = sum(map(operator.mul, windowed, sin_table))
        # A pure tone under a Hann window puts N/3 times the windowed energy into its bin.
        return 3.0 * (real * real + imag * imag) / (self.size * energy)


def find_markers(samples, rate):
    """The starts (seconds) of silences of about a marker's length between sounding stretches."""
    step = max(1, int(ENVELOPE_S * rate))
    quiet = []
    for begin in range(0, len(samples) - step + 1, step):
        part = samples[begin:begin + step]
        quiet.append(math.sqrt(sum(map(operator.mul, part, part)) / step) < QUIET_RMS)
    markers = []
    index = 0
    while index < len(quiet):
        if not quiet[index] or index == 0 or quiet[index - 1]:
            index += 1
            continue
        end = index
        while end < len(quiet) and quiet[end]:
            end += 1
        length = (end - index) * ENVELOPE_S
        if 0.6 * MARKER_S <= length <= 1.6 * MARKER_S and end < len(quiet):
            markers.append(round(index * ENVELOPE_S, 4))
        index = end
    return markers


def near_marker(begin_s, end_s, markers):
    return any(begin_s < m + MARKER_S + ENVELOPE_S and end_s > m - ENVELOPE_S for m in markers)


def check(path, freq, others, start_frame, frames, skip, from_onset, seconds):
    rate, samples = read_mono(path)
    part = samples[start_frame:] if frames is None else samples[start_frame:start_frame + frames]
    size = int(WINDOW_S * rate)
    goertzel = Goertzel(size, rate)
    windows = []
    for begin in range(0, len(part) - size + 1, size):
        chunk = part[begin:begin + size]
        windowed = goertzel.windowed(chunk)
        energy = sum(map(operator.mul, windowed, windowed))
        rms = math.sqrt(sum(map(operator.mul, chunk, chunk)) / size)
        loud = rms >= QUIET_RMS
        windows.append({"begin": begin / rate, "loud": loud,
                        "holds": loud and goertzel.share(windowed, energy, freq) >= HOLDS,
                        "others": [g for g in others if loud and goertzel.share(windowed, energy, g) >= SHOWS]})
    onset = next((w["begin"] for w in windows if w["holds"]), None)
    shown_first = {"%g" % g: next((w["begin"] for w in windows if g in w["others"]), None) for g in others}
    markers = find_markers(part, rate)
    first = onset if from_onset else skip
    result = {"windows": 0, "counted": 0, "holding": 0, "fraction": 0.0, "others": {"%g" % g: 0 for g in others},
              "first": shown_first, "onset": onset, "markers": markers, "seconds": len(part) / rate}
    if first is None:
        return result
    last = first + seconds if seconds is not None else float("inf")
    for window in windows:
        begin, end = window["begin"], window["begin"] + WINDOW_S
        if begin < first - 1e-9 or end > last + 1e-9:
            continue
        result["windows"] += 1
        for g in window["others"]:
            result["others"]["%g" % g] += 1
        if near_marker(begin, end, markers):
            continue
        result["counted"] += 1
        result["holding"] += 1 if window["holds"] else 0
    if result["counted"]:
        result["fraction"] = result["holding"] / result["counted"]
    return result


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    write = commands.add_parser("write")
    write.add_argument("out")
    write.add_argument("--freq", type=float, required=True)
    write.add_argument("--seconds", type=float, required=True)
    write.add_argument("--rate", type=int, default=48000)
    look = commands.add_parser("check")
    look.add_argument("file")
    look.add_argument("--freq", type=float, required=True)
    look.add_argument("--other", type=float, action="append", default=[])
    look.add_argument("--start-frame", type=int, default=0)
    look.add_argument("--frames", type=int)
    look.add_argument("--skip", type=float, default=0.0)
    look.add_argument("--from-onset", action="store_true")
    look.add_argument("--seconds", type=float)
    args = parser.parse_args(argv)
    if args.command == "write":
        result = write_capture(args.out, args.freq, args.seconds, args.rate)
    else:
        result = check(args.file, args.freq, args.other, args.start_frame, args.frames, args.skip, args.from_onset,
                       args.seconds)
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
