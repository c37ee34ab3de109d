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
The parts below change a channel on the large page: its "busyPrio" (with "active", which a POST
to a channel needs) every 100 ms, the next POST at once when one took longer (flood.Changes), so
that a slow engine makes fewer changes; they print how many it made.
distinct-slow-1, distinct-slow-10 (the bench script's distinct-slow): 1 or 10 connections each
    subscribe 1024 times to a page of the channels of its own (flood.distinct_pages: a "$limit"
    of 26 to 100 and an order of a channel's six members as "$fields", so that no two
    subscriptions share a load), reading everything meanwhile; then each reads 64 KiB every 2 to
    5 s, while the first channel, which is on every page, changes every 100 ms for
    DISTINCT_SECONDS (60). Meanwhile another client subscribes and unsubscribes the channel
    types every 0.5 s, and every 5 s a new connection subscribes to them once (flood.Bystander,
    each waited for at most 10 s). The peak RSS (targets: 1 connection 64 MB over the RSS before
    the changes, 10 connections 300 MB in all), the RSS 15 s after the changes, the slowest
    acknowledgements and any unanswered or refused (target <= 1 s each, none), and the
    connections the engine removed.
distinct-fast: one such connection reads everything while the channel changes every 100 ms for
    DISTINCT_SECONDS (60); 10 s after the last change each subscription's last "data" message is
    compared with a GET of its path and query (target: all equal), and the time the last of them
    came after the last change is printed.
large-behind-small: one connection holds a subscription to the large page and 1000 to the last
    channel (off that page, "channels/<id>#<n>"); after subscribing it reads LARGE_BEHIND_SMALL_RATE
    (65536) bytes a second.
    The last channel changes every 100 ms; 5 s after those changes began, the first channel
    (on the page) changes once. How long after that change the page's update was sent, by its
    "timestamp" (the engine's milliseconds from a base of its own, set against the epoch by a
    small subscription's data on an idle connection first), and when it came to the client
    (target: sent within 5 s). It waits LARGE_BEHIND_SMALL_SECONDS (60), then reads fast for at
    most 30 s more, with the element's changes stopped; the connections the engine removed.
churn: connections from 4 addresses (fd00::1 to fd00::4 on a veth device in the bench's
    namespace), CHURN_THREADS (16) at a time from each, each send 6 unsubscribes of a channel
    that does not exist (an event of CHURN_EVENT_BYTES, 1024: the engine logs a request's first
    KiB) in one write, read their refusals (at most 5 s; with CHURN_ANSWERS=0 they send a CLOSE
    frame in the same write instead) and close, a new one taking each one's place, for
    CHURN_SECONDS (60): the log growth (target <= 16 MB) and another client's small subscribes
    and a new connection's subscribe meanwhile (flood.Bystander; target <= 1 s each, none
    unanswered).
trickling: as silent, then the peers go on with one byte more of their messages every 5 s (half
    of them) or 9 s (the others); another client's subscribe of a mebibyte (target: acknowledged
    within 12 s of its sending).
engine-output-subscribing, engine-output-changing (the bench script's engine-output): the road from
    a warning's switch-on to a display, beside busy clients. The vehicle services are offered
    (clamp 15 off, as flood.AT_REST), and 256 channels exist, every fourth a PrimaryDisplay (64);
    a display client (flood.Display) subscribes to the notifications with autosubscribe and to the
    first PrimaryDisplay channel, and a REST client GETs the warning's notification and that
    channel every 50 ms (flood.StatePoller). ENGINE_OUTPUT_CONNECTIONS (10) connections subscribe
    to 1024 distinct pages each
    (as in distinct-slow), reading everything, then read 16 KiB every 2 to 5 s; a channel on every
    page (not a PrimaryDisplay) changes every 100 ms once they have subscribed. 0xA05A is
    switched on (flood.WARNING_ON) while the last connection subscribes (half of its subscribes
    answered; -subscribing, without the changes) or ENGINE_OUTPUT_AFTER (20) s into the changes
    (-changing). When the display saw the channel's activeNotification,
    presentation_started and reached_minimal_presentation_duration after the switch-on, and when
    GET showed them (targets: the first two within 0.5 s, the third within 1.5 s), waited for at
    most ENGINE_OUTPUT_SECONDS (30); and the output module's writes of the warning into the 64
    channels from its log (flood.WarningWrites: its lines "Channel: ..., Active notification in
    channel: A05A", each before a write, to its line "Active notification will try to be started"
    after the last; target <= 0.1 s).
fragments: a subscribe of 1 MiB, then one of 4 MiB - 100 bytes, each sent a byte a frame (a text
    frame without FIN with the first byte, then continuation frames of one byte, the last with
    FIN: 7 bytes on the wire per byte) on a connection of its own, each for at most
    FRAGMENT_SECONDS (60) and then stopped (the payload rate reached is printed, on average and
    over the last 10 s); the CPU time of the engine's reactor thread ("WSCMSockRct"; the busiest
    thread where no thread has that name) per MiB sent (target <= 2 s), whether each was
    acknowledged (target: each), and another client's small subscribes meanwhile (target <= 1 s
    each, none unanswered).
"""

import datetime
import json
import os
import re
import signal
import socket
import struct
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


def at_rest_with_channels(count=flood.CHANNELS, types=None):
    """The engine at rest (flood.AT_REST) with count channels of the longest names (of the types
    in turn, given types); a REST client and the channels' ids."""
    for command in flood.AT_REST:
        sim(*command)
    client = flood.Http()
    return client, client.create_channels(count, types=types)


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


KIBIBYTE = 1024


def distinct_seconds():
    return float(os.environ.get("DISTINCT_SECONDS", "60"))


def probe_distinct_slow(pid, log, connections):
    seconds, after = distinct_seconds(), 15.0
    channels = at_rest_with_channels()[1]
    offset = os.path.getsize(log)
    resting = flood.settled_resident_bytes(pid)
    start = time.monotonic()
    readers = flood.PageReaders(connections, SUBSCRIPTIONS, deadline=DEADLINE,
                                receive_buffer=flood.Connection.SLOW_READER_BUFFER)
    readers.quiet_for(2.0, DEADLINE)
    subscribed = time.monotonic() - start
    before = flood.settled_resident_bytes(pid)
    readers.pace(64 * KIBIBYTE, 2.0, 5.0)
    beside = flood.ChangesBeside(pid, channels[0])
    try:
        peak = beside.run(seconds)
        time.sleep(after)
        later = flood.resident_bytes(pid)
    finally:
        readers.close()
    print("distinct pages, slow reader: %d connection%s of %d subscriptions each to a page of its own (%s...), "
          "subscribed in %.1f s reading everything, then reading 64 KiB every 2 to 5 s; a channel on every page "
          "changes every 100 ms for %g s" % (connections, "s" if connections > 1 else "", SUBSCRIPTIONS,
                                             readers.events[0][0], subscribed, seconds))
    print("  readers: %s; %s" % (readers, removals_text(log, offset, beside.changes.made[0][0],
                                                        [reader.connection.port for reader in readers.readers])))
    target = ("peak <= %s (64 MB over the RSS before the changes)" % megabytes(before + 64 * MB) if connections == 1
              else "peak <= 300 MB in all")
    print("  engine RSS: %s at rest with the channels, %s before the changes, peak %s (%s over the RSS before the "
          "changes) (target %s), %s %g s after the changes" % (
              megabytes(resting), megabytes(before), megabytes(peak), megabytes(peak - before), target,
              megabytes(later), after))
    print("  changes: %s" % beside.changes)
    for bystander in (beside.small, beside.fresh):
        print("  %s (target <= 1 s each, none unanswered)" % bystander)


def probe_distinct_fast(pid):
    seconds, settle = distinct_seconds(), 10.0
    client, channels = at_rest_with_channels()
    start = time.monotonic()
    readers = flood.PageReaders(1, SUBSCRIPTIONS, keep_data=True, deadline=DEADLINE)
    reader, events = readers.readers[0], readers.events[0]
    reader.quiet_for(2.0, DEADLINE)
    print("distinct pages, fast reader: one connection of %d subscriptions each to a page of its own, subscribed in "
          "%.1f s (%s); it reads everything; a channel on every page changes every 100 ms for %g s"
          % (SUBSCRIPTIONS, time.monotonic() - start, readers.results[0], seconds), flush=True)
    changes = flood.Changes(channels[0])
    try:
        changes.start()
        changes.stopped.wait(seconds)
        changes.stop()
        last_change = changes.made[-1][1]
        time.sleep(max(0.0, last_change + settle - time.monotonic()))
        with reader.changed:
            last = dict(reader.data)
        matching, missing, differing = 0, 0, []
        for event in events:
            if event not in last:
                missing += 1
                continue
            status, answer = client.call("GET", event[len(flood.SERVICE):])
            if status == 200 and json.loads(last[event][1]).get("data") == answer.get("data"):
                matching += 1
            else:
                differing.append(event)
        arrived = max(arrival for arrival, _ in last.values()) - last_change if last else float("nan")
        quiet = reader.quiet_for(2.0, 60.0)
        print("  changes: %s in %.1f s, the last POST answered %.2f s after it was sent"
              % (changes, changes.made[-1][1] - changes.made[0][1], changes.answered - last_change))
        print("  %g s after the last change: %d of %d subscriptions' last messages equal a GET of their URL, %d "
              "differ, %d got no data message (target all equal)" % (settle, matching, len(events), len(differing),
                                                                      missing))
        print("  the last message then kept had come %.2f s after the last change; the connection %s (%d messages, "
              "%s read in all; the engine %s it)" % (
                  arrived, "was quiet 2 s later" if quiet else "was still receiving 60 s later", reader.messages,
                  megabytes(reader.bytes), "had ended" if reader.ended else "had not ended"))
        if differing:
            print("  first differing: %s" % differing[0])
    finally:
        readers.close()
        client.close()


def engine_clock():
    """The epoch time in ms at the engine's zero of "timestamp" (which counts ms from a base the
    engine sets at its start): the least difference of 3 data messages of a small subscription on
    an idle connection, each read as it came."""
    connection = flood.Connection()
    connection.socket.settimeout(DEADLINE)
    differences = []
    try:
        for _ in range(3):
            connection.acknowledgement("subscribe", flood.CHANNELTYPES)
            answer = connection.reply()
            differences.append(time.time() * 1000.0 - answer["timestamp"])
            connection.acknowledgement("unsubscribe", flood.CHANNELTYPES)
    finally:
        connection.close()
    return min(differences)


REMOVAL = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+) .*\]:(\d+) .*Removing connection")


def removals_text(log, offset, since, ports):
    """The connections the engine removed, from the offset of its log on: how many, how many of
    them of the ports (the readers' local ports), and the first of those, its time after since
    (epoch seconds)."""
    found = []
    with open(log, errors="replace") as lines:
        lines.seek(offset)
        for line in lines:
            match = REMOVAL.search(line)
            if match:
                found.append((datetime.datetime.strptime(match.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp(),
                              int(match.group(2)), line.strip()))
    theirs = [removal for removal in found if removal[1] in ports]
    text = "the engine removed %d connections, %d of them the readers'" % (len(found), len(theirs))
    if theirs:
        text += " (the first %.1f s after the changes began: %s)" % (
            theirs[0][0] - since, theirs[0][2][theirs[0][2].find("Websocket"):][:120])
    return text


def probe_large_behind_small(pid, log):
    seconds, warm_up, elements = float(os.environ.get("LARGE_BEHIND_SMALL_SECONDS", "60")), 5.0, 1000
    rate = int(os.environ.get("LARGE_BEHIND_SMALL_RATE", str(64 * KIBIBYTE)))
    client, channels = at_rest_with_channels()
    # The element is off the large page (its first 100 channels), the channel changed once on it.
    element, on_page = channels[-1], channels[0]
    connection = flood.Connection(receive_buffer=flood.Connection.SLOW_READER_BUFFER)
    reader = flood.Reader(connection, [flood.LARGE_PAGE])
    reader.start()
    events = [flood.LARGE_PAGE] + flood.distinct_events(flood.SERVICE + "channels/" + element, elements)
    subscribed = flood.subscribe_all(reader, events, DEADLINE)
    reader.quiet_for(2.0, DEADLINE)
    offset = os.path.getsize(log)
    answer_bytes = len(reader.data.get(flood.LARGE_PAGE, (0.0, b""))[1])
    reader.pace(rate, 1.0, 1.0)
    changes = flood.Changes(element)
    try:
        zero = engine_clock()
        changes.start()
        changes.stopped.wait(warm_up)
        changed_at, changed_since = time.time(), time.monotonic()
        client.update(on_page, active=True, busyPrio=1000000)

        def large_came():
            return reader.data.get(flood.LARGE_PAGE, (0.0,))[0] > changed_since
        came = reader.wait_for(large_came, seconds)
        if not came:
            # The engine may have sent it and the reader not read it yet, or it may wait for room:
            # read fast now, the element's changes going on.
            reader.pace(None)
            reader.wait_for(large_came, DEADLINE)
        changes.stop()
        arrival, payload = reader.data.get(flood.LARGE_PAGE, (0.0, b"{}"))
        print("large behind small: one connection reading %d bytes a second holds a subscription to %s (an answer "
              "of %d bytes) and %d to a channel off that page (channels/<id>#<n>), which changes every 100 ms (%s); %g "
              "s after those changes began, a channel on the page changes once" % (
                  rate, flood.LARGE_PAGE, answer_bytes, elements, changes, warm_up))
        print("  subscribes: %s" % subscribed)
        if arrival > changed_since:
            stamp = json.loads(payload).get("timestamp")
            sent = ("%.2f s after its change by its \"timestamp\"" % ((zero + stamp) / 1000.0 - changed_at)
                    if stamp is not None else "n/a")
            print("  the large page's update: sent %s (target <= 5 s); it arrived %.2f s after its change%s" % (
                sent, arrival - changed_since, "" if came else " (the reader reading fast from %g s after it on)"
                % seconds))
        else:
            print("  the large page's update: not received within %g s of its change, nor within %g s more of "
                  "reading fast (target: sent within 5 s)" % (seconds, DEADLINE))
        print("  the connection: %d messages, %s read; %s; %s" % (
            reader.messages, megabytes(reader.bytes),
            "ended %.1f s after the change" % (reader.ended_at - changed_since) if reader.ended else "open",
            removals_text(log, offset, changes.made[0][0], [connection.port])))
    finally:
        if changes.ident:
            changes.stop()
        reader.stop()
        connection.close()
        client.close()


def probe_engine_output(pid, log, while_subscribing):
    seconds = float(os.environ.get("ENGINE_OUTPUT_SECONDS", "30"))
    after = float(os.environ.get("ENGINE_OUTPUT_AFTER", "20"))
    connections, chunk = int(os.environ.get("ENGINE_OUTPUT_CONNECTIONS", "10")), 16 * KIBIBYTE
    sim("offer", "--all")
    client, channels = at_rest_with_channels(types=flood.CHANNEL_TYPES)
    client.close()
    shown, changed = channels[0], channels[1]
    display = flood.Display(shown)
    display.start()
    poller = flood.StatePoller(shown)
    # A paced reader's receive buffer about its chunk (see flood.Reader.pace).
    readers = flood.PageReaders(connections, SUBSCRIPTIONS, deadline=DEADLINE, receive_buffer=chunk, subscribe=False)
    subscribing = threading.Thread(target=readers.subscribe, daemon=True)
    changes = flood.Changes(changed)
    try:
        if not display.wait_until_updated(DEADLINE):
            print("engine output: the display got no data within %g s" % DEADLINE)
            return
        poller.start()
        start = time.monotonic()
        subscribing.start()
        if while_subscribing:
            threshold = (connections - 0.5) * SUBSCRIPTIONS
            while readers.answered() < threshold and subscribing.is_alive():
                time.sleep(0.05)
            moment = "while the last of %d connections subscribes (%d subscribes answered in %.1f s)" % (
                connections, readers.answered(), time.monotonic() - start)
        else:
            subscribing.join()
            readers.quiet_for(2.0, DEADLINE)
            subscribed = time.monotonic() - start
            readers.pace(chunk, 2.0, 5.0)
            changes.start()
            changes.stopped.wait(after)
            moment = ("%.1f s into the changes, the connections subscribed (in %.1f s) and reading %d KiB every 2 to 5 "
                      "s" % (time.monotonic() - changes.made[0][1], subscribed, chunk // KIBIBYTE))
        offset = os.path.getsize(log)
        switched_at, since = time.time(), time.monotonic()
        sim(*flood.WARNING_ON)
        switched = time.monotonic() - since
        display.sightings.wait_past(flood.MINIMAL, seconds)
        poller.sightings.wait_past(flood.MINIMAL, max(0.0, since + seconds - time.monotonic()))
        subscribing.join()
        with open(log, errors="replace") as lines:
            lines.seek(offset)
            writes = flood.WarningWrites(lines)
        print("engine output: 0x%04X switched on %s (qev-sim returned after %.2f s); %d channels, %d of them "
              "PrimaryDisplay; a display subscribes to %s with autosubscribe and to %s; %d connections subscribe to "
              "%d distinct pages each (%s...)%s" % (
                  flood.WARNING_ID, moment, switched, len(channels), len(channels[::len(flood.CHANNEL_TYPES)]),
                  display.events[0], display.events[1], connections, SUBSCRIPTIONS, readers.events[0][0],
                  "" if while_subscribing else "; a channel on every page changes every 100 ms"), flush=True)
        print("  the display saw: %s (targets: the first two <= 0.5 s, the third <= 1.5 s)"
              % display.sightings.text(since))
        print("  GET showed: %s%s" % (poller.sightings.text(since),
                                       "; then a GET failed: %s" % poller.failure if poller.failure else ""))
        print("  the output module's writes of the warning: %s (target: written within 0.1 s of the first line)"
              % writes.text(switched_at))
        print("  readers: %s; %s" % (readers, removals_text(log, offset, switched_at,
                                                            [reader.connection.port for reader in readers.readers])))
        if changes.ident:
            print("  changes: %s" % changes)
    finally:
        if changes.ident:
            changes.stop()
        if poller.ident:
            poller.stop()
        if subscribing.ident:
            subscribing.join()
        readers.close()
        display.stop()


CHURN_ADDRESSES = ["fd00::%d" % number for number in range(1, 5)]
CHURN_REFUSED = 6


def churn_for(seconds, threads_per_address, answers, event_bytes):
    """Connections from the CHURN_ADDRESSES, threads_per_address at a time from each: each sends
    CHURN_REFUSED unsubscribes of a channel that does not exist (an event of event_bytes) in one
    write, with answers reads
    their refusals (at most 5 s), else a CLOSE frame in the same write, and closes; a new one takes
    its place, for seconds. In a process of its own so that its threads cost the bystanders'
    timing nothing. Prints what they did."""
    event = flood.SERVICE + "channels/" + "0" * (event_bytes - len(flood.SERVICE + "channels/"))
    data = flood.client_frame(flood.request_payload("unsubscribe", event)) * CHURN_REFUSED
    if not answers:
        data += flood.RawClient.frame(flood.CLOSE, struct.pack("!H", 1000))
    counts = {"connections": 0, "refused": 0, "failed": 0}
    lock = threading.Lock()
    end = time.monotonic() + seconds

    def churn(address):
        while time.monotonic() < end:
            refused = 0
            try:
                connection = flood.Connection(address)
            except (OSError, ConnectionError):
                with lock:
                    counts["failed"] += 1
                continue
            try:
                connection.socket.settimeout(5.0)
                connection.socket.sendall(data)
                while answers and refused < CHURN_REFUSED:
                    answer = connection.reply()
                    if answer is None:
                        break
                    refused += answer.get("type") == "error"
            except OSError:
                pass
            finally:
                connection.close()
            with lock:
                counts["connections"] += 1
                counts["refused"] += refused
    churners = [threading.Thread(target=churn, args=(address,), daemon=True)
                for address in CHURN_ADDRESSES for _ in range(threads_per_address)]
    for churner in churners:
        churner.start()
    for churner in churners:
        churner.join()
    print("churn: %d connections from %d addresses (%d at a time from each), %s, %d connections not opened, in %g s"
          % (counts["connections"], len(CHURN_ADDRESSES), threads_per_address,
             "%d refused unsubscribes answered" % counts["refused"] if answers else "none waiting for its answers",
             counts["failed"], seconds), flush=True)


def probe_churn(pid, log):
    seconds = float(os.environ.get("CHURN_SECONDS", "60"))
    threads = int(os.environ.get("CHURN_THREADS", "16"))
    answers = os.environ.get("CHURN_ANSWERS", "1")
    event_bytes = os.environ.get("CHURN_EVENT_BYTES", "1024")
    flood.add_client_addresses(CHURN_ADDRESSES)
    for command in flood.AT_REST:
        sim(*command)
    log_before = os.path.getsize(log)
    small, fresh = flood.Bystander(0.5), flood.Bystander(5.0, fresh=True)
    small.start()
    fresh.start()
    churners = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--churn", str(seconds),
                                 str(threads), answers, event_bytes], stdout=subprocess.PIPE, text=True)
    churned = churners.communicate(timeout=seconds + 60)[0].strip()
    small.stop()
    fresh.stop()
    print("connection churn: connections from %d addresses each send %d refused unsubscribes and close, a new one "
          "taking each one's place, for %g s" % (len(CHURN_ADDRESSES), CHURN_REFUSED, seconds))
    print("  " + churned)
    print("  log growth: %s (target <= 16 MB)" % megabytes(os.path.getsize(log) - log_before))
    for bystander in (small, fresh):
        print("  %s (target <= 1 s each, none unanswered)" % bystander)


def probe_trickling():
    client = flood.Connection()
    peers = flood.SilentPeers(PEERS, SILENT_BYTES)
    trickles = []
    try:
        peers.run(DEADLINE)
        trickles = [flood.ByteTrickle(peer, 5.0 if index % 2 == 0 else 9.0) for index, peer in enumerate(peers.peers)]
        for trickle in trickles:
            trickle.start()
        start = time.monotonic()
        large = client.acknowledged_within(ACKNOWLEDGEMENT_DEADLINE, "subscribe", flood.CHANNELTYPES, MEBIBYTE)
        since_bulk = time.monotonic() - peers.last_byte
    finally:
        for trickle in trickles:
            trickle.stop()
        peers.close()
        client.close()
    print("trickling peers: %d peers each send %d bytes of one frame of %d, then one byte more every 5 s (half of "
          "them) or 9 s (the others); %s" % (PEERS, SILENT_BYTES, flood.MESSAGE_LIMIT, peers))
    print("  the trickles sent %d bytes; the engine ended %d of the %d peers meanwhile" % (
        sum(trickle.bytes for trickle in trickles), sum(trickle.ended for trickle in trickles), PEERS))
    print("  1 MiB subscribe of another client: %s (target <= 12 s)" % acknowledgement_text(
        large, ACKNOWLEDGEMENT_DEADLINE, " after it was sent, %.1f s after the peers' last bulk byte" % since_bulk))


REACTOR = "WSCMSockRct"


def fragments_of(pid, size, seconds):
    """A subscribe of size bytes sent a byte a frame (flood.fragmented) on a connection of its own,
    for at most seconds, and its acknowledgement waited for the rest of them; prints the figures."""
    wire = flood.fragmented(flood.request_payload("subscribe", flood.CHANNELTYPES, size))
    connection = flood.Connection()
    sender = flood.Flooder(connection, [wire], 1)
    threads, start = flood.thread_cpu_seconds(pid), time.monotonic()
    samples = [(start, 0)]
    sender.start()
    while sender.is_alive() and time.monotonic() - start < seconds:
        sender.join(1.0)
        samples.append((time.monotonic(), sender.bytes))
    sent = sender.sent == 1
    sender.stop()
    acknowledged = None
    if sent:
        connection.socket.settimeout(max(1.0, seconds - (time.monotonic() - start)))
        try:
            acknowledged = connection.acknowledged("subscribe", start)
        except (socket.timeout, ConnectionError, AssertionError) as error:
            acknowledged = error
    elapsed = time.monotonic() - start
    cpu, measured = flood.thread_cpu_spent(threads, flood.thread_cpu_seconds(pid), REACTOR)
    connection.close()
    payload = sender.bytes // 7
    recent = [sample for sample in samples if sample[0] >= samples[-1][0] - 10.0]
    print("  %d bytes (%s on the wire, %d frames): %s" % (
        size, megabytes(len(wire)), len(wire) // 7,
        "sent whole in %.1f s" % (samples[-1][0] - start) if sent else
        "stopped after %.1f s with %d payload bytes sent (%.1f %%)" % (elapsed, payload, 100.0 * payload / size)))
    print("    rate: %.0f payload bytes/s on average, %.0f over the last 10 s" % (
        payload / max(elapsed, 1e-9),
        (recent[-1][1] - recent[0][1]) / 7 / max(recent[-1][0] - recent[0][0], 1e-9)))
    if isinstance(acknowledged, float):
        acknowledged_text = "acknowledged %.2f s after its first byte" % acknowledged
    elif acknowledged is None:
        acknowledged_text = "not acknowledged (not sent whole)"
    else:
        acknowledged_text = "not acknowledged: %s" % acknowledged
    print("    %s; the reactor's CPU meanwhile (%s) %.2f s, %.2f s per MiB sent (target <= 2 s per MiB, "
          "acknowledged)" % (acknowledged_text, measured, cpu, cpu / max(payload / MEBIBYTE, 1e-9)), flush=True)


def probe_fragments(pid):
    seconds = float(os.environ.get("FRAGMENT_SECONDS", "60"))
    for command in flood.AT_REST:
        sim(*command)
    small = flood.Bystander(0.5)
    small.start()
    print("fragments: subscribes sent a byte a frame (a text frame without FIN, then continuation frames), each for at "
          "most %g s" % seconds, flush=True)
    try:
        for size in (MEBIBYTE, MESSAGE_BYTES):
            fragments_of(pid, size, seconds)
    finally:
        small.stop()
    print("  meanwhile %s (target <= 1 s each, none unanswered)" % small)


# Each part by its name, called with the engine's pid and the path of its log.
PARTS = {
    "flood": probe_flood,
    "closing-in-turn": lambda pid, log: probe_closing(log, at_once=False),
    "closing-at-once": lambda pid, log: probe_closing(log, at_once=True),
    "silent": lambda pid, log: probe_silent(log),
    "subscriptions": lambda pid, log: probe_subscriptions(pid),
    "cycles": lambda pid, log: probe_cycles(pid),
    "kept-data": lambda pid, log: probe_kept_data(pid),
    "tiny-messages": probe_tiny_messages,
    "many-objects": probe_many_objects,
    "one-change": lambda pid, log: probe_one_change(pid),
    "stop-after-changes": lambda pid, log: probe_stop_after_changes(pid),
    "stop-in-storm": lambda pid, log: probe_stop_in_storm(pid),
    "stop-in-notification-storm": lambda pid, log: probe_stop_in_notification_storm(pid),
    "distinct-slow-1": lambda pid, log: probe_distinct_slow(pid, log, 1),
    "distinct-slow-10": lambda pid, log: probe_distinct_slow(pid, log, 10),
    "distinct-fast": lambda pid, log: probe_distinct_fast(pid),
    "large-behind-small": probe_large_behind_small,
    "churn": probe_churn,
    "trickling": lambda pid, log: probe_trickling(),
    "fragments": lambda pid, log: probe_fragments(pid),
    "engine-output-subscribing": lambda pid, log: probe_engine_output(pid, log, while_subscribing=True),
    "engine-output-changing": lambda pid, log: probe_engine_output(pid, log, while_subscribing=False),
}


def main():
    part, pid, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if part not in PARTS:
        sys.exit("unknown part: " + part)
    PARTS[part](pid, log)


if __name__ == "__main__":
    if sys.argv[1] == "--flood":
        flood_for(int(sys.argv[2]), float(sys.argv[3]))
    elif sys.argv[1] == "--tiny":
        tiny_messages_for(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]))
    elif sys.argv[1] == "--objects":
        object_floods_for(int(sys.argv[2]), float(sys.argv[3]))
    elif sys.argv[1] == "--churn":
        churn_for(float(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1", int(sys.argv[5]))
    else:
        main()
