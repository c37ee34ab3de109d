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

The parts below start from the engine at rest (flood.AT_REST through qev-sim: QEV_SIM with the
engine's ARA_SIM_SOCKET), so that nothing changes in the service but what the part does; those
about a large page first create 256 channels of 256-byte names, whose page of 100
(flood.LARGE_PAGE) is one of the largest answers the service gives (54 KB).
kept-data: 1024 subscriptions to the large page, each with a fragment of its own, on 1, 10 and
    50 connections that read what comes; then, on the same engine once those connections have
    closed, 1024 to the channel types on each of 1, 10 and 50 others. The RSS per connection and
    in all, and whether every subscribe was answered (acknowledged or refused). It stops adding
    connections once the RSS passes KEPT_DATA_RSS_CAP_MB (2000) or after KEPT_DATA_SECONDS (120)
    per set, and says how far it got.
tiny-messages: TINY_CONNECTIONS (60) connections each send TINY_FRAMES (300,000) empty text
    frames as fast as they can and read their answers, until every frame is answered or
    TINY_SECONDS (60) passed: the peak RSS, the RSS TINY_AFTER (10) seconds after they closed,
    and the log growth.
many-objects: one client sends a text of the longest size made of empty JSON objects, one a
    line (1,398,101 requests), and reads its answers, while a well-behaved subscriber subscribes
    and unsubscribes: its slowest acknowledgement, the log growth and the peak RSS until every
    object is answered (at most MANY_OBJECTS_SECONDS, 120); then MANY_OBJECTS_CLIENTS (60) such
    clients at once, for at most MANY_OBJECTS_SECONDS: the peak RSS.
one-change: one connection with 1024 subscriptions to the large page reads everything; one POST
    sets a channel's "active" to false: the messages and bytes the connection receives for it
    (until nothing came for 2 s, at most ONE_CHANGE_SECONDS, 150), the engine's CPU time meanwhile,
    and the slowest acknowledgement of a well-behaved subscriber meanwhile.
stop-after-changes: the same connection and 3 changes of the channel's "active", then SIGTERM;
stop-in-storm: 1024 subscriptions to the large page, then the 256 channels are created (each a
    change that every subscription sees), then SIGTERM;
stop-in-notification-storm: the same connection, then a vehicle service's value switches a
    notification on, which every channel shows (256 changes, each seen by every subscription,
    that the engine queues: no client waits for them), and SIGTERM 2 s later.
    For all three: the seconds from SIGTERM to the engine's end (waited for at most
    STOP_SECONDS, 150); the bench script prints the exit code. (A POST is answered once its
    change has reached the subscriptions, so that the first two queue little behind the last
    POST; the third queues a storm.)
"""

import os
import signal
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

    resident_before, log_before = flood.resident_bytes(pid), os.path.getsize(log)
    sampler = flood.Sampler(pid)
    sampler.start()
    subscriber = Subscriber()
    subscriber.start()
    flooders = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--flood", str(connections),
                                 str(seconds)], stdout=subprocess.PIPE, text=True)
    sent = flooders.communicate(timeout=seconds + 60)[0].strip()
    time.sleep(after)
    resident_after = flood.resident_bytes(pid)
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


def probe_subscriptions(pid):
    size = int(os.environ.get("SUBSCRIPTION_EVENT_BYTES", "8192"))
    cap = float(os.environ.get("SUBSCRIPTION_RSS_CAP_MB", "6000")) * MB
    seconds = float(os.environ.get("SUBSCRIPTION_SECONDS", "240"))
    resting = flood.resident_bytes(pid)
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
                if flood.resident_bytes(pid) > cap:
                    stop = "RSS past %.0f MB" % (cap / MB)
                elif time.monotonic() - start > seconds:
                    stop = "%g s past" % seconds
            resident = flood.settled_resident_bytes(pid, 10.0, 1.0)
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
    return flood.settled_resident_bytes(pid)


def probe_cycles(pid):
    size = int(os.environ.get("SUBSCRIPTION_EVENT_BYTES", "8192"))
    count = int(os.environ.get("CYCLE_CONNECTIONS", "3"))
    print("cycles: %d connections open, make %d subscriptions each (events of %d bytes, the same in every cycle) "
          "and close; engine RSS %.1f MB before" % (count, SUBSCRIPTIONS, size, flood.resident_bytes(pid) / MB))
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
            loaded = flood.resident_bytes(pid)
        finally:
            connections.close()
        flood.wait_until_engine_closed_all(DEADLINE)
        closed = flood.settled_resident_bytes(pid)
        trimmed = trimmed_resident_bytes(pid)
        first = first or (closed, trimmed)
        print("  cycle %d: RSS %.1f MB with its subscriptions; once closed %.1f MB (%+.0f %% of the first cycle's), "
              "after a trim for a release of input %.1f MB (%+.0f %%) (target within 10 %%)"
              % (cycle, loaded / MB, closed / MB, 100.0 * (closed - first[0]) / first[0], trimmed / MB,
                 100.0 * (trimmed - first[1]) / first[1]))


def sim(*arguments):
    """One qev-sim command to the engine of the part."""
    subprocess.run([os.environ["QEV_SIM"], "--socket", os.environ["ARA_SIM_SOCKET"]] + list(arguments), check=True,
                   timeout=DEADLINE)


def at_rest_with_channels(count=flood.CHANNELS):
    """The engine at rest (flood.AT_REST) with count channels of the longest names; a REST client
    and the channels' ids."""
    for command in flood.AT_REST:
        sim(*command)
    client = flood.Http()
    return client, client.create_channels(count)


def megabytes(count):
    return "%.1f MB" % (count / MB)


def subscription_sets(pid, label, event, cap, seconds, resting):
    """1024 subscriptions to the event with fragments of their own on each of 1, 10 and 50
    connections (fewer once the RSS passed cap or after seconds), the RSS at each step over
    resting; the connections (a Subscriptions, open)."""
    connections = Subscriptions()
    start = time.monotonic()
    for stage in (1, 10, 50):
        stop = None
        while len(connections) < stage and not stop:
            subscribed = connections.add(flood.distinct_events(event, SUBSCRIPTIONS))
            if len(connections) == 1 or subscribed.ended or subscribed.stalled:
                print("  %s, connection %d: %s" % (label, len(connections), subscribed), flush=True)
            if subscribed.ended or subscribed.stalled:
                stop = "a connection's subscribes were not all answered"
            elif flood.resident_bytes(pid) > cap:
                stop = "RSS past %.0f MB" % (cap / MB)
            elif time.monotonic() - start > seconds:
                stop = "%g s past" % seconds
        resident = flood.settled_resident_bytes(pid, 10.0, 1.0)
        print("  %s, %d connections: RSS %s, %s over the engine before them (target <= 300 MB), %s per "
              "connection (target <= 64 MB); %.0f s so far" % (
                  label, len(connections), megabytes(resident), megabytes(resident - resting),
                  megabytes((resident - resting) / len(connections)), time.monotonic() - start), flush=True)
        if stop:
            print("  %s: stopped at %d connections: %s" % (label, len(connections), stop))
            break
    print("  %s, subscribes: %s" % (label, connections.answered_text()))
    return connections


def probe_kept_data(pid):
    cap = float(os.environ.get("KEPT_DATA_RSS_CAP_MB", "2000")) * MB
    seconds = float(os.environ.get("KEPT_DATA_SECONDS", "120"))
    client = at_rest_with_channels()[0]
    client.close()
    resting = flood.settled_resident_bytes(pid)
    print("kept data: %d subscriptions per connection, each event with a fragment of its own; engine RSS %s at "
          "rest with %d channels of %d-byte names" % (SUBSCRIPTIONS, megabytes(resting), flood.CHANNELS,
                                                       flood.NAME_BYTES))
    connections = subscription_sets(pid, "large page %s" % flood.LARGE_PAGE, flood.LARGE_PAGE, cap, seconds, resting)
    connections.close()
    flood.wait_until_engine_closed_all(DEADLINE)
    closed = flood.settled_resident_bytes(pid)
    print("  the same engine once those connections closed: RSS %s" % megabytes(closed))
    subscription_sets(pid, "channel types %s" % flood.CHANNELTYPES, flood.CHANNELTYPES, cap, seconds,
                      closed).close()


def tiny_messages_for(connections, frames, seconds):
    """The senders of empty text frames, in a process of their own, until every frame is
    answered or seconds passed; prints what they sent and read."""
    frame = flood.client_frame(b"")
    clients = []
    for _ in range(connections):
        connection = flood.Connection()
        clients.append((flood.Flooder(connection, [frame * frames], 1), flood.Drain(connection)))
    # An empty text's answer, its bytes on the wire.
    clients[0][0].connection.send(flood.TEXT, b"")
    answer_bytes = len(flood.RawClient.frame(flood.TEXT, clients[0][0].connection.receive()[1])) - 4
    start = time.monotonic()
    for sender, drain in clients:
        drain.start()
        sender.start()
    while (sum(drain.bytes for _, drain in clients) < connections * frames * answer_bytes
           and time.monotonic() - start < seconds):
        time.sleep(0.2)
    elapsed, answered = time.monotonic() - start, sum(drain.bytes for _, drain in clients) // answer_bytes
    ended = sum(not drain.is_alive() for _, drain in clients)
    sent = sum(sender.bytes for sender, _ in clients)
    for sender, drain in clients:
        sender.stop()
        drain.stop()
        sender.connection.close()
    print("senders: %.1f MB sent (%d frames of %d bytes), %d of %d frames answered after %.1f s; the engine had ended "
          "%d connections" % (sent / MB, sent // len(frame), len(frame), answered, connections * frames, elapsed, ended),
          flush=True)


def probe_tiny_messages(pid, log):
    connections = int(os.environ.get("TINY_CONNECTIONS", "60"))
    frames = int(os.environ.get("TINY_FRAMES", "300000"))
    seconds = float(os.environ.get("TINY_SECONDS", "60"))
    after = float(os.environ.get("TINY_AFTER", "10"))
    for command in flood.AT_REST:
        sim(*command)
    resident_before, log_before = flood.resident_bytes(pid), os.path.getsize(log)
    sampler = flood.Sampler(pid)
    sampler.start()
    senders = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--tiny", str(connections),
                                str(frames), str(seconds)], stdout=subprocess.PIPE, text=True)
    sent = senders.communicate(timeout=seconds + 120)[0].strip()
    flood.wait_until_engine_closed_all(DEADLINE)
    time.sleep(after)
    resident_after = flood.resident_bytes(pid)
    sampler.stopped.set()
    sampler.join()
    print("tiny messages: %d connections of [::1] each send %d empty text frames as fast as they can and read their "
          "answers, until all are answered or %g s passed" % (connections, frames, seconds))
    print(sent)
    print("engine RSS: %s before, peak %s (target <= 300 MB), %s %g s after the senders closed (target <= 64 MB)"
          % (megabytes(resident_before), megabytes(sampler.peak), megabytes(resident_after), after))
    print("log growth: %s (target <= 64 MB)" % megabytes(os.path.getsize(log) - log_before))


def object_floods_for(clients, seconds):
    """Clients each sending flood.OBJECTS_TEXT and reading the answers, in a process of their own,
    until every object is answered or seconds passed; prints how far they got."""
    floods = [flood.ObjectFlood() for _ in range(clients)]
    start = time.monotonic()
    for each in floods:
        each.start()
    while not all(each.done() for each in floods) and time.monotonic() - start < seconds:
        time.sleep(0.2)
    print("clients: %d of %d requests answered after %.1f s (%d clients of %d done; the engine had ended %d)" % (
        sum(each.answered() for each in floods), clients * flood.OBJECTS, time.monotonic() - start,
        sum(each.done() for each in floods), clients, sum(not each.drain.is_alive() for each in floods)), flush=True)
    for each in floods:
        each.close()


def probe_many_objects(pid, log):
    seconds = float(os.environ.get("MANY_OBJECTS_SECONDS", "120"))
    clients = int(os.environ.get("MANY_OBJECTS_CLIENTS", "60"))
    for command in flood.AT_REST:
        sim(*command)
    subscriber = Subscriber(seconds)
    objects = flood.ObjectFlood()
    resident_before, log_before = flood.resident_bytes(pid), os.path.getsize(log)
    sampler = flood.Sampler(pid)
    sampler.start()
    subscriber.start()
    start = time.monotonic()
    objects.start()
    while not objects.done() and time.monotonic() - start < seconds and subscriber.is_alive():
        time.sleep(0.1)
    elapsed, answered = time.monotonic() - start, objects.answered()
    subscriber.stop()
    objects.close()
    sampler.stopped.set()
    sampler.join()
    print("many objects: one client sends a text of %d bytes made of %d empty JSON objects, one a line, and reads "
          "the answers; %d answered after %.1f s%s" % (len(flood.OBJECTS_TEXT), flood.OBJECTS, answered, elapsed,
                                                       "" if answered >= flood.OBJECTS else " (not all)"))
    print("  well-behaved subscriber meanwhile: %s (target <= 1 s)" % subscriber)
    print("  log growth: %s (target <= 4 MB)" % megabytes(os.path.getsize(log) - log_before))
    print("  engine RSS: %s before, peak %s (target <= 300 MB)" % (megabytes(resident_before), megabytes(sampler.peak)))

    flood.wait_until_engine_closed_all(DEADLINE)
    resident_before = flood.settled_resident_bytes(pid)
    sampler = flood.Sampler(pid)
    sampler.start()
    senders = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--objects", str(clients),
                                str(seconds)], stdout=subprocess.PIPE, text=True)
    sent = senders.communicate(timeout=seconds + 120)[0].strip()
    sampler.stopped.set()
    sampler.join()
    print("many objects at once: %d such clients on the same engine, at most %g s; %s" % (clients, seconds, sent))
    print("  engine RSS: %s before, peak %s (target <= 300 MB)" % (megabytes(resident_before), megabytes(sampler.peak)))


def large_page_reader(pid):
    """The engine at rest with the channels, and one connection with 1024 subscriptions to the large
    page whose reader has read everything that came (nothing for 2 s): the REST client, the
    channels' ids and the reader."""
    client, channels = at_rest_with_channels()
    connection = flood.Connection()
    reader = flood.Reader(connection)
    reader.start()
    start = time.monotonic()
    subscribed = flood.subscribe_all(reader, flood.distinct_events(flood.LARGE_PAGE, SUBSCRIPTIONS), DEADLINE)
    reader.quiet_for(2.0, DEADLINE)
    print("one connection with %d subscriptions to %s (%d channels of %d-byte names): %s in %.1f s, %d messages, "
          "%s read; engine RSS %s" % (SUBSCRIPTIONS, flood.LARGE_PAGE, flood.CHANNELS, flood.NAME_BYTES, subscribed,
                                      time.monotonic() - start, reader.messages, megabytes(reader.bytes),
                                      megabytes(flood.resident_bytes(pid))), flush=True)
    return client, channels, reader


def probe_one_change(pid):
    seconds = float(os.environ.get("ONE_CHANGE_SECONDS", "150"))
    client, channels, reader = large_page_reader(pid)
    subscriber = Subscriber(seconds)
    subscriber.start()
    messages, received, cpu = reader.messages, reader.bytes, flood.process_cpu_seconds(pid)
    start = time.monotonic()
    client.set_active(channels[0], False)
    posted = time.monotonic() - start
    quiet = reader.quiet_for(2.0, seconds)
    elapsed = time.monotonic() - start
    cpu = flood.process_cpu_seconds(pid) - cpu
    subscriber.stop()
    print("one change: POST {\"active\":false} to a channel of the page, answered in %.2f s" % posted)
    last = "the last %.1f s after the POST" % (reader.last_byte - start) if reader.last_byte > start else "none"
    print("  the connection received %d messages, %s for it, %s%s" % (
        reader.messages - messages, megabytes(reader.bytes - received), last,
        "" if quiet else " (still receiving after %g s)" % seconds))
    print("  engine CPU time meanwhile: %.2f s (user and system) in %.1f s" % (cpu, elapsed))
    print("  well-behaved subscriber meanwhile: %s (target <= 1 s)" % subscriber)
    reader.stop()
    client.close()


def stop_engine(pid, label):
    """SIGTERM to the engine: the seconds until it ended, for the figures."""
    seconds = float(os.environ.get("STOP_SECONDS", "150"))
    os.kill(pid, signal.SIGTERM)
    ended = flood.seconds_until_ended(pid, seconds)
    if ended is None:
        print("%s: the engine had not ended %g s after SIGTERM (target <= 5 s)" % (label, seconds))
    else:
        print("%s: the engine ended %.1f s after SIGTERM (target <= 5 s)" % (label, ended))


def probe_stop_after_changes(pid):
    client, channels, reader = large_page_reader(pid)
    for active in (False, True, False):
        client.set_active(channels[0], active)
    stop_engine(pid, "SIGTERM right after 3 changes of a channel's \"active\" (%d messages, %s received so far)"
                % (reader.messages, megabytes(reader.bytes)))
    reader.stop()


def probe_stop_in_notification_storm(pid):
    sim("offer", "EmergencyAssist")
    reader = large_page_reader(pid)[2]
    sim("push", "EmergencyAssist", "notifications", '[{"type":1,"value":12}]')
    time.sleep(2.0)
    stop_engine(pid, "SIGTERM 2 s after a notification was switched on for every channel (%d messages, %s "
                     "received so far)" % (reader.messages, megabytes(reader.bytes)))
    reader.stop()


def probe_stop_in_storm(pid):
    for command in flood.AT_REST:
        sim(*command)
    connection = flood.Connection()
    reader = flood.Reader(connection)
    reader.start()
    subscribed = flood.subscribe_all(reader, flood.distinct_events(flood.LARGE_PAGE, SUBSCRIPTIONS), DEADLINE)
    client = flood.Http()
    start = time.monotonic()
    client.create_channels()
    stop_engine(pid, "SIGTERM right after %d channels were created in %.1f s beside %d subscriptions to %s (%s; "
                "%d messages, %s received so far)" % (flood.CHANNELS, time.monotonic() - start, SUBSCRIPTIONS,
                                                      flood.LARGE_PAGE, subscribed, reader.messages,
                                                      megabytes(reader.bytes)))
    reader.stop()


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
    elif part == "kept-data":
        probe_kept_data(pid)
    elif part == "tiny-messages":
        probe_tiny_messages(pid, log)
    elif part == "many-objects":
        probe_many_objects(pid, log)
    elif part == "one-change":
        probe_one_change(pid)
    elif part == "stop-after-changes":
        probe_stop_after_changes(pid)
    elif part == "stop-in-storm":
        probe_stop_in_storm(pid)
    elif part == "stop-in-notification-storm":
        probe_stop_in_notification_storm(pid)
    else:
        sys.exit("unknown part: " + part)


if __name__ == "__main__":
    if sys.argv[1] == "--flood":
        flood_for(int(sys.argv[2]), float(sys.argv[3]))
    elif sys.argv[1] == "--tiny":
        tiny_messages_for(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]))
    elif sys.argv[1] == "--objects":
        object_floods_for(int(sys.argv[2]), float(sys.argv[3]))
    else:
        main()
