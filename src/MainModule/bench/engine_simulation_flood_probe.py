#!/usr/bin/env python3
"""The engine under a flood of routine starts through its simulation socket (run by
engine_simulation_flood_bench.sh, inside its network namespace, against an engine it started for
the run alone). Prints its figures beside their targets.

    engine_simulation_flood_probe.py ENGINE_PID ENGINE_LOG SIM_SOCKET QEV_SIM

RAW_WRITERS (2) processes each send routine starts on a connection of their own, the next as
soon as the answer of the last came (three notifications switched each: on, off, on, then off,
on, off), and QEV_SIM_LOOPS (4) shell loops run `qev-sim routine start` with the same, for
FLOOD_SECONDS (20). With FLOOD_KIND=push they push EmergencyAssist's notifications instead (0xA05A
on, then off), once the service is offered. Meanwhile a display client subscribes to the notifications list over a
WebSocket, and a probe switches PROBE_ID on every second and off half a second later on a
connection of its own. Prints:
- the engine's resident size when the flood starts, at its end and at its peak (target: at most
  64 MB more);
- how long after the flood's end the engine used more than 10 % of a core in a 100 ms window
  (target: idle within 3 s);
- the log's bytes per second during the flood;
- for each switch-on of the probe during the flood, the seconds from the core's decision line
  ("NOTIFICATION_VALIDATED ... notificationId=<PROBE_ID>") to the display's first list with it:
  p50, p90 and the largest (target: 0.5 s);
- the routine starts answered (raw writers and loops).
"""

import datetime
import json
import multiprocessing
import os
import re
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test"))
import websocket_flood as flood  # noqa: E402

FLOOD_SECONDS = float(os.environ.get("FLOOD_SECONDS", "20"))
RAW_WRITERS = int(os.environ.get("RAW_WRITERS", "2"))
# "routine": routine starts; "push": EmergencyAssist's notifications switching 0xA05A on and off.
FLOOD_KIND = os.environ.get("FLOOD_KIND", "routine")
QEV_SIM_LOOPS = int(os.environ.get("QEV_SIM_LOOPS", "4"))
# The flood's notifications and the probe's: all of them switched by routine 0x0318.
FLOOD_IDS = (0xA650, 0xA651, 0xA652)
PROBE_ID = 0xA653
# A window of the engine's CPU time above this share of a core counts as busy.
BUSY_SHARE = 0.10
SAMPLE_SECONDS = 0.1
AFTER_SECONDS = 60.0
NOTIFICATIONS = flood.SERVICE + "notifications"
LOG_TIME = r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+) "
PROBE_DECISION = re.compile(LOG_TIME + r".*CORE .*NOTIFICATION_VALIDATED .*notificationId=0x%04x\)" % PROBE_ID)


def routine_start(command_id, entries):
    """The command line of a start of routine 0x0318 with up to three (id, action) entries; those
    left out are 0xFFFF (none), as qev-sim sends them."""
    members = {"v": 1, "cmd": "routineStart", "id": command_id}
    entries = (list(entries) + [(0xFFFF, 0)] * 3)[:3]
    for number, (notification, action) in enumerate(entries, 1):
        members["id%d" % number], members["action%d" % number] = notification, action
    return (json.dumps(members, separators=(",", ":")) + "\n").encode()


def push_line(value):
    """A push of EmergencyAssist's notifications: value 12 switches 0xA05A on, 0 off."""
    return (json.dumps({"v": 1, "cmd": "push", "service": "EmergencyAssist", "field": "notifications",
                        "records": [{"type": 1, "value": value}]}, separators=(",", ":")) + "\n").encode()


class SimConnection:
    """A raw connection to the simulation socket: one command, then its reply."""

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.buffer = b""

    def command(self, line):
        self.socket.sendall(line)
        while b"\n" not in self.buffer:
            data = self.socket.recv(65536)
            if not data:
                raise ConnectionError("the engine closed the simulation connection")
            self.buffer += data
        reply, _, self.buffer = self.buffer.partition(b"\n")
        return json.loads(reply)

    def close(self):
        self.socket.close()


def raw_writer(path, seconds, answered):
    """Sends routine starts back to back for seconds; adds the count answered."""
    connection = SimConnection(path)
    lines = ([routine_start(0, zip(FLOOD_IDS, (1, 0, 1))), routine_start(0, zip(FLOOD_IDS, (0, 1, 0)))]
             if FLOOD_KIND == "routine" else [push_line(12), push_line(0)])
    end, count = time.monotonic() + seconds, 0
    try:
        while time.monotonic() < end:
            if connection.command(lines[count % 2]).get("ok"):
                count += 1
    except (OSError, ConnectionError) as failure:
        print("raw writer: %s after %d commands" % (failure, count), flush=True)
    connection.close()
    with answered.get_lock():
        answered.value += count


class ListDisplay(threading.Thread):
    """A display client subscribed to the notifications list: when each list came (epoch seconds)
    and whether it held the probe."""

    def __init__(self):
        super().__init__(daemon=True)
        self.connection = flood.Connection()
        self.lists, self.stopped = [], threading.Event()
        self.connection.send(flood.TEXT, flood.request_payload("subscribe", NOTIFICATIONS))

    def run(self):
        self.connection.socket.settimeout(0.2)
        while not self.stopped.is_set():
            try:
                message = self.connection.reply()
            except socket.timeout:
                continue
            if message is None:
                break
            if message.get("type") == "data" and message.get("event") == NOTIFICATIONS:
                ids = {item.get("notificationId") for item in message.get("data") or []}
                self.lists.append((time.time(), PROBE_ID in ids))

    def stop(self):
        self.stopped.set()
        self.join()
        self.connection.close()


class Probe(threading.Thread):
    """Switches PROBE_ID on every second and off half a second later."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.connection, self.stopped = SimConnection(path), threading.Event()

    def switch(self, action):
        reply = self.connection.command(routine_start(action, [(PROBE_ID, action)]))
        if not reply.get("ok"):
            print("probe: refused: %s" % reply, flush=True)

    def run(self):
        while not self.stopped.is_set():
            self.switch(1)
            if self.stopped.wait(0.5):
                break
            self.switch(0)
            self.stopped.wait(0.5)
        self.switch(0)

    def stop(self):
        self.stopped.set()
        self.join()
        self.connection.close()


class Sampler(threading.Thread):
    """The engine's resident size and CPU time every SAMPLE_SECONDS: (monotonic, bytes, seconds)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.samples, self.stopped = pid, [], threading.Event()

    def sample(self):
        self.samples.append((time.monotonic(), flood.resident_bytes(self.pid), flood.process_cpu_seconds(self.pid)))

    def run(self):
        while not self.stopped.wait(SAMPLE_SECONDS):
            self.sample()

    def stop(self):
        self.stopped.set()
        self.join()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def log_seconds(stamp):
    return datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S.%f").timestamp()


def latencies(log, offset, start, end, lists):
    """The seconds from each decision on the probe within [start, end] (epoch) to the first list
    with it that came after the decision (None for one not seen)."""
    found = []
    with open(log, errors="replace") as lines:
        lines.seek(offset)
        for line in lines:
            decision = PROBE_DECISION.search(line)
            if not decision:
                continue
            decided = log_seconds(decision.group(1))
            if not start <= decided <= end:
                continue
            # The log's stamps are whole milliseconds, cut: a list may come within the same one.
            seen = next((at for at, held in lists if held and at >= decided - 0.001), None)
            found.append(None if seen is None else max(0.0, seen - decided))
    return found


def main():
    pid, log, path, qev_sim = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    display = ListDisplay()
    display.start()
    probe = Probe(path)
    sampler = Sampler(pid)
    time.sleep(1.0)
    sampler.sample()
    sampler.start()
    answered = multiprocessing.Value("l", 0)
    offset = os.path.getsize(log)
    start_epoch, start = time.time(), time.monotonic()
    writers = [multiprocessing.Process(target=raw_writer, args=(path, FLOOD_SECONDS, answered))
               for _ in range(RAW_WRITERS)]
    for writer in writers:
        writer.start()
    if FLOOD_KIND == "routine":
        on, off = "routine start 0xA650 1 0xA651 0 0xA652 1", "routine start 0xA650 0 0xA651 1 0xA652 0"
    else:
        subprocess.run([qev_sim, "offer", "EmergencyAssist"], check=True)
        on, off = ("push EmergencyAssist notifications '[{\"type\":1,\"value\":%d}]'" % value for value in (12, 0))
    loop = ('end=$((SECONDS + %d)); n=0; while [ $SECONDS -lt $end ]; do "$Q" %s && "$Q" %s && n=$((n + 2)); done; '
            'echo $n' % (int(FLOOD_SECONDS), on, off))
    loops = [subprocess.Popen(["bash", "-c", loop], env=dict(os.environ, Q=qev_sim), stdout=subprocess.PIPE, text=True)
             for _ in range(QEV_SIM_LOOPS)]
    probe.start()
    for writer in writers:
        writer.join()
    looped = sum(int(process.communicate()[0].strip() or 0) for process in loops)
    end_epoch, end = time.time(), time.monotonic()
    log_end = os.path.getsize(log)
    probe.stop()
    # Idle: AFTER_SECONDS at most, or two seconds of quiet.
    while time.monotonic() < end + AFTER_SECONDS:
        time.sleep(0.5)
        recent = [sample for sample in sampler.samples if sample[0] >= time.monotonic() - 2.0]
        if len(recent) > 2 and (recent[-1][2] - recent[0][2]) / (recent[-1][0] - recent[0][0]) < BUSY_SHARE:
            break
    sampler.stop()
    display.stop()
    stopped_epoch = time.time()

    samples = sampler.samples
    before = next(sample for sample in reversed(samples) if sample[0] <= start)[1]
    during = [sample for sample in samples if start <= sample[0] <= end]
    at_end = during[-1][1] if during else before
    peak = max(sample[1] for sample in samples)
    busy_until = end
    for previous, sample in zip(samples, samples[1:]):
        if sample[0] > end and (sample[2] - previous[2]) / (sample[0] - previous[0]) > BUSY_SHARE:
            busy_until = sample[0]
    seconds = end - start
    print("flood: %d raw writers and %d qev-sim loops for %.1f s: %d %s commands answered (%d by the loops), "
          "%.0f a second" % (RAW_WRITERS, QEV_SIM_LOOPS, seconds, answered.value + looped, FLOOD_KIND, looped,
                             (answered.value + looped) / seconds))
    print("  RSS: %.1f MB at the start, %.1f MB at the end (+%.1f MB), peak %.1f MB (+%.1f MB; target <= 64 MB)"
          % (before / 1e6, at_end / 1e6, (at_end - before) / 1e6, peak / 1e6, (peak - before) / 1e6))
    print("  busy after the end: %.1f s (more than %d %% of a core in a %g s window; target <= 3 s)"
          % (busy_until - end, BUSY_SHARE * 100, SAMPLE_SECONDS))
    print("  log: %.2f MB/s during the flood (%.1f MB)" % ((log_end - offset) / seconds / 1e6, (log_end - offset) / 1e6))
    # The probe's switch-ons sent during the flood, whenever the core decided them (an engine that
    # holds the flood decides them late); the last second before the display stopped left out.
    found = latencies(log, offset, start_epoch, stopped_epoch - 1.0, display.lists)
    seen = [value for value in found if value is not None]
    if seen:
        print("  display: %d switch-ons of 0x%04X decided, %d seen; decision to list p50 %.3f s, p90 %.3f s, max "
              "%.3f s (target <= 0.5 s)" % (len(found), PROBE_ID, len(seen), percentile(seen, 0.5),
                                            percentile(seen, 0.9), max(seen)))
    else:
        print("  display: %d switch-ons of 0x%04X decided, none seen" % (len(found), PROBE_ID))


if __name__ == "__main__":
    main()
