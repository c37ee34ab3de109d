#!/usr/bin/env python3
"""The engine under a WebSocket flood (run by engine_websocket_flood_bench.sh, inside its network
namespace, against a running engine): CONNECTIONS connections of [::1] each send messages of
4 MiB - 100 bytes (a valid subscribe padded with a long string member) back to back for SECONDS
seconds and never read; a well-behaved subscriber on another connection
subscribes and unsubscribes in turn meanwhile. Prints the engine's resident memory (before, at its
peak, and AFTER seconds after the flooders closed), how much its log grew, and the slowest
acknowledgement of the well-behaved subscriber.

    engine_websocket_flood_probe.py ENGINE_PID ENGINE_LOG
    FLOOD_CONNECTIONS=60 FLOOD_SECONDS=20 FLOOD_AFTER=10 engine_websocket_flood_probe.py ...
"""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test"))
import websocket_flood as flood  # noqa: E402

MESSAGE_BYTES = 4 * 1024 * 1024 - 100
MB = 1e6


def resident_bytes(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


class Sampler(threading.Thread):
    """The largest resident size of the process seen every 50 ms."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak = pid, resident_bytes(pid)
        self.stopped = threading.Event()

    def run(self):
        while not self.stopped.wait(0.05):
            self.peak = max(self.peak, resident_bytes(self.pid))


class Subscriber(threading.Thread):
    """Subscribes to the channel types and unsubscribes, in turn, every 250 ms; keeps the seconds
    each acknowledgement took."""

    def __init__(self):
        super().__init__(daemon=True)
        self.connection = flood.Connection()
        self.connection.socket.settimeout(60.0)
        self.seconds = []
        self.failure = None
        self.stopped = threading.Event()

    def run(self):
        try:
            while not self.stopped.wait(0.25):
                for kind in ("subscribe", "unsubscribe"):
                    self.seconds.append(self.connection.acknowledgement(kind, flood.CHANNELTYPES))
        except Exception as error:  # reported with the figures
            self.failure = error


def flood_for(connections, seconds):
    """The flooders, in a process of their own so that their threads cost the subscriber's
    timing nothing; prints what they sent."""
    messages = [flood.client_frame(flood.request_payload("subscribe", flood.CHANNELTYPES, MESSAGE_BYTES))]
    flooders = [flood.Flooder(flood.Connection(), messages) for _ in range(connections)]
    for flooder in flooders:
        flooder.start()
    time.sleep(seconds)
    for flooder in flooders:
        flooder.stop()
        flooder.connection.close()
    print("flooders sent %.0f MB (%d messages whole)" % (sum(f.bytes for f in flooders) / MB,
                                                         sum(f.sent for f in flooders)), flush=True)


def main():
    pid, log = int(sys.argv[1]), sys.argv[2]
    connections = int(os.environ.get("FLOOD_CONNECTIONS", "60"))
    seconds = float(os.environ.get("FLOOD_SECONDS", "20"))
    after = float(os.environ.get("FLOOD_AFTER", "10"))

    resident_before, log_before = resident_bytes(pid), os.path.getsize(log)
    sampler = Sampler(pid)
    sampler.start()
    subscriber = Subscriber()
    subscriber.start()
    flooders = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--flood", str(connections),
                                 str(seconds)], stdout=subprocess.PIPE, text=True)
    sent = flooders.communicate(timeout=seconds + 60)[0].strip()
    time.sleep(after)
    resident_after = resident_bytes(pid)
    sampler.stopped.set()
    sampler.join()
    subscriber.stopped.set()
    subscriber.join(60)
    subscriber.connection.close()

    print("websocket flood: %d connections of [::1], messages of %d bytes, %g s, never read"
          % (connections, MESSAGE_BYTES, seconds))
    print(sent)
    print("engine RSS: %.1f MB before, peak %.1f MB, %.1f MB %g s after the flooders closed (MB = 10^6 bytes)"
          % (resident_before / MB, sampler.peak / MB, resident_after / MB, after))
    print("log growth: %.1f MB" % ((os.path.getsize(log) - log_before) / MB))
    slowest = max(subscriber.seconds) if subscriber.seconds else float("nan")
    print("well-behaved subscriber: %d acknowledgements, slowest %.3f s%s"
          % (len(subscriber.seconds), slowest,
             "; it failed: %s" % subscriber.failure if subscriber.failure else ""))


if __name__ == "__main__":
    if sys.argv[1] == "--flood":
        flood_for(int(sys.argv[2]), float(sys.argv[3]))
    else:
        main()
