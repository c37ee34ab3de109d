#!/usr/bin/env python3
"""One part of the probe of the engine's WebSocket service under hostile clients (run by
engine_websocket_flood_bench.sh, inside its network namespace, against an engine it started for
the part alone). Each part prints its figures beside their targets.

    engine_websocket_flood_probe.py PART ENGINE_PID ENGINE_LOG

flood: CONNECTIONS connections of [::1] each send messages of 4 MiB - 100 bytes (a valid
    subscribe padded with a long string member) back to back for SECONDS seconds and never read;
    a well-behaved subscriber on another connection subscribes and unsubscribes in turn
    meanwhile. Prints the engine's resident memory (before, at its peak, and AFTER seconds after
    the flooders closed), how much its log grew, and the slowest acknowledgement of the
    well-behaved subscriber. FLOOD_CONNECTIONS=60 FLOOD_SECONDS=20 FLOOD_AFTER=10
closing-in-turn, closing-at-once: 20 peers each write a non-final fragment of 4 MiB - 16 bytes
    and a CLOSE frame in one write, one after the other or at once; then another client
    subscribes with a request of a mebibyte, and a new connection with a small one.
silent: 20 peers each send 3.9 MiB of one frame of 4 MiB and then nothing, the first reading a
    periodic subscription meanwhile; then another client subscribes with a request of a
    mebibyte.
    For these three: the acknowledgements of a well-behaved subscriber throughout and of the
    subscribes after the peers, and the count of the engine's inbound budget once every
    connection has ended (the engine logs it at debug level: "n/a" when it logs no such line).
subscriptions: RSS of the engine with 1024 subscriptions on each of 1, 10 and 50 connections,
    each subscription's event a distinct channel-type query of SUBSCRIPTION_EVENT_BYTES (8192)
    bytes; it stops adding connections once the RSS passes SUBSCRIPTION_RSS_CAP_MB (6000) or
    after SUBSCRIPTION_SECONDS (240).
cycles: RSS after each of 3 cycles of CYCLE_CONNECTIONS (3) connections opening, each making
    the same 1024 subscriptions as in the cycle before, and closing: once the RSS is steady, and
    again after the engine has trimmed its heap for a large release of input (16 MiB of
    requests), which shows what the closed subscriptions left behind.
"""

import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test"))
import websocket_flood as flood  # noqa: E402

MESSAGE_BYTES = 4 * 1024 * 1024 - 100
MEBIBYTE = 1024 * 1024
MB = 1e6
PEERS = 20
SILENT_BYTES = int(3.9 * MEBIBYTE)
# Bounds of the waits of the attacks: for peers and the engine's events, and for an
# acknowledgement after the peers (the engine's read time-out is 10 s).
DEADLINE = 30.0
ACKNOWLEDGEMENT_DEADLINE = 40.0
SUBSCRIPTIONS = 1024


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
    each acknowledgement took, and ends at the first that does not come within deadline seconds."""

    def __init__(self, deadline=60.0):
        super().__init__(daemon=True)
        self.connection = flood.Connection()
        self.connection.socket.settimeout(deadline)
        self.deadline = deadline
        self.seconds = []
        self.failure = None
        self.stopped = threading.Event()

    def run(self):
        try:
            while not self.stopped.wait(0.25):
                for kind in ("subscribe", "unsubscribe"):
                    self.seconds.append(self.connection.acknowledgement(kind, flood.CHANNELTYPES))
        except socket.timeout:
            self.failure = "then one not acknowledged within %g s" % self.deadline
        except Exception as error:  # reported with the figures
            self.failure = "it failed: %s" % error

    def stop(self):
        self.stopped.set()
        self.join(self.deadline + 5)
        self.connection.close()

    def __str__(self):
        slowest = max(self.seconds) if self.seconds else float("nan")
        return "%d acknowledgements, slowest %.3f s%s" % (len(self.seconds), slowest,
                                                          "; " + self.failure if self.failure else "")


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


def probe_flood(pid, log):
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
    subscriber.stop()

    print("websocket flood: %d connections of [::1], messages of %d bytes, %g s, never read"
          % (connections, MESSAGE_BYTES, seconds))
    print(sent)
    print("engine RSS: %.1f MB before, peak %.1f MB (target <= 300), %.1f MB %g s after the flooders closed "
          "(target <= 64) (MB = 10^6 bytes)" % (resident_before / MB, sampler.peak / MB, resident_after / MB, after))
    print("log growth: %.1f MB (target <= 64)" % ((os.path.getsize(log) - log_before) / MB))
    print("well-behaved subscriber: %s (target <= 1 s)" % subscriber)


def acknowledgement_text(seconds, deadline, since=""):
    if seconds is None:
        return "none within %g s" % deadline
    return "%.3f s%s" % (seconds, since)


def budget_text(log):
    """The budget's count once every connection has ended, from the engine's last line about it."""
    flood.wait_until_engine_closed_all(DEADLINE)
    time.sleep(0.5)  # the line follows the close
    with open(log, errors="replace") as lines:
        found = flood.budget_count(lines)
    if found is None:
        return "n/a (the engine logged no count)"
    return "%d bytes after %s ended" % found


def probe_closing(log, at_once):
    subscriber = Subscriber(DEADLINE)
    subscriber.start()
    client = flood.Connection()
    peers = flood.ClosingPeers(PEERS, at_once)
    newcomer = None
    try:
        peers.run(DEADLINE)
        large = client.acknowledged_within(ACKNOWLEDGEMENT_DEADLINE, "subscribe", flood.CHANNELTYPES, MEBIBYTE)
        if large is not None and peers.last_close is not None:
            large = time.monotonic() - peers.last_close
        newcomer = flood.Connection()
        small = newcomer.acknowledged_within(DEADLINE, "subscribe", flood.CHANNELTYPES)
    finally:
        subscriber.stop()
        peers.close()
        client.close()
        if newcomer:
            newcomer.close()
    print("closing peers %s: %d peers each write a non-final fragment of %d bytes and a CLOSE frame in one write; %s"
          % ("at once" if at_once else "in turn", PEERS, flood.MESSAGE_LIMIT - 16, peers))
    print("  well-behaved subscriber throughout: %s (target <= 1 s)" % subscriber)
    print("  1 MiB subscribe of another client: %s (target <= 1 s)"
          % acknowledgement_text(large, ACKNOWLEDGEMENT_DEADLINE, " after the last CLOSE"))
    print("  a new connection's subscribe: %s (target <= 1 s)" % acknowledgement_text(small, DEADLINE))
    print("  inbound budget once every connection ended: %s (target 0)" % budget_text(log))


def probe_silent(log):
    subscriber = Subscriber(DEADLINE)
    subscriber.start()
    client = flood.Connection()
    peers = flood.SilentPeers(PEERS, SILENT_BYTES)
    try:
        peers.run(DEADLINE)
        large = client.acknowledged_within(ACKNOWLEDGEMENT_DEADLINE, "subscribe", flood.CHANNELTYPES, MEBIBYTE)
        if large is not None:
            large = time.monotonic() - peers.last_byte
    finally:
        subscriber.stop()
        peers.close()
        client.close()
    print("silent peers: %d peers each send %d bytes of one frame of %d and then nothing, the first reading a "
          "periodic subscription; %s" % (PEERS, SILENT_BYTES, flood.MESSAGE_LIMIT, peers))
    print("  well-behaved subscriber throughout: %s (target <= 1 s)" % subscriber)
    print("  1 MiB subscribe of another client: %s (target <= 12 s)"
          % acknowledgement_text(large, ACKNOWLEDGEMENT_DEADLINE, " after the silent peers' last byte"))
    print("  inbound budget once every connection ended: %s (target 0)" % budget_text(log))


class Subscriptions:
    """Connections, each with a reader (flood.Reader) that reads what comes and answers PINGs,
    and the subscriptions they made."""

    def __init__(self):
        self.connections, self.readers, self.results = [], [], []

    def add(self, events, window=32):
        """A new connection subscribes to every event (flood.subscribe_all); what it got."""
        connection = flood.Connection()
        reader = flood.Reader(connection)
        reader.start()
        self.connections.append(connection)
        self.readers.append(reader)
        self.results.append(flood.subscribe_all(reader, events, DEADLINE, window))
        return self.results[-1]

    def __len__(self):
        return len(self.connections)

    def answered_text(self, per_connection=SUBSCRIPTIONS):
        """Whether every subscribe was answered, for the figures."""
        unanswered = per_connection * len(self.results) - sum(result.answered() for result in self.results)
        return "%d acknowledged, %d refused, %d unanswered (target 0 unanswered)" % (
            sum(result.acknowledged for result in self.results), sum(result.refused for result in self.results),
            unanswered)

    def close(self):
        for reader in self.readers:
            reader.stopped.set()
        for reader, connection in zip(self.readers, self.connections):
            reader.join()
            connection.close()
        self.connections, self.readers = [], []


def events_of(connection_index, size):
    return [flood.long_event(size, "c%ds%d" % (connection_index, index)) for index in range(SUBSCRIPTIONS)]


def settled_resident_bytes(pid, deadline=20.0, still=2.0):
    """The resident size once it has not changed for still seconds (at most deadline seconds)."""
    end = time.monotonic() + deadline
    value, since = resident_bytes(pid), time.monotonic()
    while time.monotonic() < end and time.monotonic() - since < still:
        time.sleep(0.2)
        now = resident_bytes(pid)
        if now != value:
            value, since = now, time.monotonic()
    return value


def probe_subscriptions(pid):
    size = int(os.environ.get("SUBSCRIPTION_EVENT_BYTES", "8192"))
    cap = float(os.environ.get("SUBSCRIPTION_RSS_CAP_MB", "6000")) * MB
    seconds = float(os.environ.get("SUBSCRIPTION_SECONDS", "240"))
    resting = resident_bytes(pid)
    print("subscriptions: %d per connection, each event a distinct channel-type query of %d bytes; engine RSS "
          "%.1f MB before" % (SUBSCRIPTIONS, size, resting / MB))
    connections = Subscriptions()
    start = time.monotonic()
    try:
        for stage in (1, 10, 50):
            stop = None
            while len(connections) < stage and not stop:
                subscribed = connections.add(events_of(len(connections) + 1, size))
                if len(connections) == 1 or subscribed.ended or subscribed.stalled:
                    print("  connection %d: %s" % (len(connections), subscribed))
                if subscribed.ended or subscribed.stalled:
                    return
                if resident_bytes(pid) > cap:
                    stop = "RSS past %.0f MB" % (cap / MB)
                elif time.monotonic() - start > seconds:
                    stop = "%g s past" % seconds
            resident = settled_resident_bytes(pid, 10.0, 1.0)
            target = "<= 64 MB per connection" + (", <= 300 MB in all" if stage == 50 else "")
            print("  %d connections: RSS %.1f MB, %.1f MB per connection over the engine at rest (target %s); "
                  "%.0f s so far" % (len(connections), resident / MB, (resident - resting) / MB / len(connections),
                                     target, time.monotonic() - start))
            if stop:
                print("  stopped at %d connections: %s" % (len(connections), stop))
                return
    finally:
        connections.close()


def trimmed_resident_bytes(pid):
    """The resident size after the engine has trimmed its heap as it does after a large release
    of input: four requests of 4 MiB - 100 bytes on a connection of its own, each acknowledged,
    and the connection closed."""
    connection = flood.Connection()
    try:
        for kind in ("subscribe", "unsubscribe") * 2:
            connection.acknowledgement(kind, flood.CHANNELTYPES, MESSAGE_BYTES)
    finally:
        connection.close()
    flood.wait_until_engine_closed_all(DEADLINE)
    return settled_resident_bytes(pid)


def probe_cycles(pid):
    size = int(os.environ.get("SUBSCRIPTION_EVENT_BYTES", "8192"))
    count = int(os.environ.get("CYCLE_CONNECTIONS", "3"))
    print("cycles: %d connections open, make %d subscriptions each (events of %d bytes, the same in every cycle) "
          "and close; engine RSS %.1f MB before" % (count, SUBSCRIPTIONS, size, resident_bytes(pid) / MB))
    first = None
    for cycle in range(1, 4):
        connections = Subscriptions()
        try:
            for index in range(count):
                subscribed = connections.add(events_of(index + 1, size))
                if cycle == 1 and index == 0 or subscribed.ended or subscribed.stalled:
                    print("  cycle %d, connection %d: %s" % (cycle, index + 1, subscribed))
                if subscribed.ended or subscribed.stalled:
                    return
            loaded = resident_bytes(pid)
        finally:
            connections.close()
        flood.wait_until_engine_closed_all(DEADLINE)
        closed = settled_resident_bytes(pid)
        trimmed = trimmed_resident_bytes(pid)
        first = first or (closed, trimmed)
        print("  cycle %d: RSS %.1f MB with its subscriptions; once closed %.1f MB (%+.0f %% of the first cycle's), "
              "after a trim for a release of input %.1f MB (%+.0f %%) (target within 10 %%)"
              % (cycle, loaded / MB, closed / MB, 100.0 * (closed - first[0]) / first[0], trimmed / MB,
                 100.0 * (trimmed - first[1]) / first[1]))


def main():
    part, pid, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if part == "flood":
        probe_flood(pid, log)
    elif part in ("closing-in-turn", "closing-at-once"):
        probe_closing(log, part == "closing-at-once")
    elif part == "silent":
        probe_silent(log)
    elif part == "subscriptions":
        probe_subscriptions(pid)
    elif part == "cycles":
        probe_cycles(pid)
    else:
        sys.exit("unknown part: " + part)


if __name__ == "__main__":
    if sys.argv[1] == "--flood":
        flood_for(int(sys.argv[2]), float(sys.argv[3]))
    else:
        main()
