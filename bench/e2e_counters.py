"""What one client process spends while a bench runs: thread wake-ups, CPU time and bytes written,
read from /proc, and, traced with strace, its writes, syncs, folder churn and cross-thread wake calls,
or, recorded with perf, what its threads slept on.

Imported by bench/e2e_soak.py (not run by CTest). The /proc figures cost the client nothing; the
traced ones slow it several times over, so a bench prints its speed from untraced runs only.
"""

import os
import re
import signal
import subprocess
import time


def _thread_switches(pid):
    """{thread id: (name, voluntary context switches, CPU seconds)} of the process's live threads."""
    threads = {}
    task_dir = "/proc/%d/task" % pid
    ticks = os.sysconf("SC_CLK_TCK")
    for tid in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, tid, "status")) as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
            with open(os.path.join(task_dir, tid, "stat")) as stat:
                # After the name in parentheses, which may hold spaces: utime and stime are the
                # 12th and 13th fields.
                times = stat.read().rsplit(")", 1)[1].split()[11:13]
        except OSError:
            continue
        cpu = (int(times[0]) + int(times[1])) / ticks
        threads[int(tid)] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]), cpu)
    return threads


def _io(pid):
    with open("/proc/%d/io" % pid) as io:
        return {key: int(value) for key, value in (line.split(":") for line in io)}


class ProcCounters:
    """Taken at start() and at stop(): a thread that blocks and is woken again counts a voluntary
    context switch, so their sum is the process's wake-ups; the main thread's are given apart."""

    def __init__(self, pid):
        self.pid = pid
        self.before = None
        self.after = None

    def start(self):
        self.before = (time.monotonic(), _thread_switches(self.pid), _io(self.pid))

    def stop(self):
        self.after = (time.monotonic(), _thread_switches(self.pid), _io(self.pid))

    def report(self, texts):
        (start, threads_before, io_before), (end, threads_after, io_after) = self.before, self.after
        seconds = max(end - start, 1e-6)
        woken = {tid: count - threads_before.get(tid, (name, 0, 0.0))[1]
                 for tid, (name, count, _) in threads_after.items()}
        # CPU time, unlike the speed, hardly depends on what else the machine runs.
        busy = {tid: cpu - threads_before.get(tid, (name, 0, 0.0))[2]
                for tid, (name, _, cpu) in threads_after.items()}
        main = woken.get(self.pid, 0)
        by_name, cpu_by_name = {}, {}
        for tid, count in woken.items():
            name = threads_after[tid][0]
            by_name[name] = by_name.get(name, 0) + count
            cpu_by_name[name] = cpu_by_name.get(name, 0.0) + busy[tid]
        busiest = sorted(by_name.items(), key=lambda item: -item[1])[:6]
        most_cpu = sorted(cpu_by_name.items(), key=lambda item: -item[1])[:4]
        return {"wakeups_per_text": round(sum(woken.values()) / texts, 1),
                "main_thread_wakeups_per_second": round(main / seconds),
                "wakeups_per_text_by_thread": {name: round(count / texts, 1) for name, count in busiest},
                "cpu_ms_per_text": round(sum(busy.values()) * 1000 / texts, 3),
                "cpu_ms_per_text_by_thread": {name: round(cpu * 1000 / texts, 3) for name, cpu in most_cpu},
                "disk_bytes_written_per_text": round((io_after["write_bytes"] - io_before["write_bytes"]) / texts),
                "write_calls_per_text": round((io_after["syscw"] - io_before["syscw"]) / texts, 1)}


TRACED = "pwrite64,pwritev,pwritev2,fdatasync,fsync,mkdir,mkdirat,unlink,unlinkat,rmdir,futex,write"
LINE = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
UNFINISHED = re.compile(r"^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>(.*)\)\s+=\s+(-?\d+|\?)")
FD_PATH = re.compile(r"^\d+<([^>]*)>")


def _await_output(path, settle_seconds):
    """Until a tracer's output file is there (at most ten seconds), then a settle for it to attach."""
    deadline = time.monotonic() + 10
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(settle_seconds)


def _interrupt(tracer):
    tracer.send_signal(signal.SIGINT)
    tracer.wait(timeout=60)


class SyscallTrace:
    """strace attached to every thread of the process from start() to stop()."""

    def __init__(self, pid, path):
        self.pid = pid
        self.path = path
        self.tracer = None

    def start(self):
        self.tracer = subprocess.Popen(["strace", "-f", "-qq", "-y", "-s", "0", "-e", "trace=" + TRACED,
                                        "-o", self.path, "-p", str(self.pid)], stderr=subprocess.DEVNULL)
        # strace has no ready signal: the trace file appears once it is attached.
        _await_output(self.path, 0.5)

    def stop(self):
        _interrupt(self.tracer)

    def calls(self):
        """(syscall, arguments, result) of every finished call in the trace."""
        pending = {}
        with open(self.path, errors="replace") as trace:
            for line in trace:
                line = line.rstrip("\n")
                match = LINE.match(line)
                if match:
                    yield match.group(2), match.group(3), match.group(4)
                    continue
                match = UNFINISHED.match(line)
                if match:
                    pending[match.group(1)] = match.group(3)
                    continue
                match = RESUMED.match(line)
                if match:
                    yield match.group(2), pending.pop(match.group(1), "") + match.group(3), match.group(4)

    def report(self, texts, container_name="container.bin"):
        figures = {"container_pwrite_calls": 0, "container_pwrite_bytes": 0, "container_commits": 0, "fdatasync": 0,
                   "container_fdatasync": 0, "mkdir": 0, "failed_mkdir": 0, "unlink": 0, "rmdir": 0,
                   "futex_wakes": 0, "eventfd_wakes": 0}
        for name, arguments, result in self.calls():
            value = int(result) if result != "?" else -1
            fd = FD_PATH.match(arguments)
            path = fd.group(1) if fd else ""
            if name.startswith("pwrite") and path.endswith(container_name):
                figures["container_pwrite_calls"] += 1
                figures["container_pwrite_bytes"] += max(value, 0)
                # A commit ends by dropping its journal, which rewrites the trailer's second half
                # alone: the container's only write of 8 bytes.
                if value == 8:
                    figures["container_commits"] += 1
            elif name in ("fdatasync", "fsync"):
                figures["fdatasync"] += 1
                if path.endswith(container_name):
                    figures["container_fdatasync"] += 1
            elif name in ("mkdir", "mkdirat"):
                figures["mkdir" if value == 0 else "failed_mkdir"] += 1
            elif name in ("unlink", "unlinkat"):
                figures["unlink"] += 1
            elif name == "rmdir":
                figures["rmdir"] += 1
            elif name == "futex" and "FUTEX_WAKE" in arguments and value > 0:
                figures["futex_wakes"] += 1
            elif name == "write" and "eventfd" in path:
                figures["eventfd_wakes"] += 1
        per_text = {key + "_per_text": round(value / texts, 2) for key, value in figures.items()}
        per_text["cross_thread_wakeups_per_text"] = round(
            (figures["futex_wakes"] + figures["eventfd_wakes"]) / texts, 1)
        return per_text


SWITCH = re.compile(r"prev_comm=(.*) prev_pid=(\d+) prev_prio=\d+ prev_state=(\S+)")


class SleepTrace:
    """perf's record of the process's context switches from start() to stop(), told apart by what
    the thread slept in: a wait for the disk (uninterruptible: a sync, a discard, a metadata write)
    or a wait for another thread, a socket or a timer (interruptible). The /proc count of voluntary
    switches is the sum of both, so it counts every sync of the container as a wake-up.

    perf records only scheduler tracepoints here, which costs the client little."""

    def __init__(self, pid, path):
        self.pid = pid
        self.path = path
        self.recorder = None

    def start(self):
        self.recorder = subprocess.Popen(["perf", "record", "-q", "-e", "sched:sched_switch", "-p", str(self.pid),
                                          "-o", self.path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # perf has no ready signal either: its output file appears once the events are opened.
        _await_output(self.path, 0.2)

    def stop(self):
        _interrupt(self.recorder)

    def report(self, texts):
        script = subprocess.run(["perf", "script", "-i", self.path, "-F", "trace"], capture_output=True, text=True,
                                check=True).stdout
        disk, woken = {}, {}
        for line in script.splitlines():
            match = SWITCH.search(line)
            if not match:
                continue
            name, state = match.group(1).strip(), match.group(3)
            # R: preempted while runnable, not a sleep.
            if state.startswith("R"):
                continue
            counts = disk if state.startswith("D") else woken
            counts[name] = counts.get(name, 0) + 1

        def per_text(counts):
            return {name: round(count / texts, 2) for name, count in sorted(counts.items(), key=lambda item: -item[1])}

        return {"disk_waits_per_text": round(sum(disk.values()) / texts, 1),
                "disk_waits_per_text_by_thread": per_text(disk),
                "wakeups_per_text_without_disk_waits": round(sum(woken.values()) / texts, 1),
                "wakeups_per_text_without_disk_waits_by_thread": per_text(woken)}
