"""Raw WebSocket clients of the engine's service "Veldran" on [::1]:29700, for the hostile-client
tests (web_interface_limits_end_to_end_test.py) and the probe (bench/engine_websocket_flood_bench.sh):
a connection that speaks the upgrade and the frames by hand, a flooder that sends its messages
back to back and reads nothing, the wire bytes of peers that leave a message unfinished (closing
or falling silent in its middle), and the acknowledgement of a well-behaved subscriber, timed;
a reader that keeps up with any amount of answers and subscribes through it, a client that
sends one text of as many requests as a message can carry, a REST client that creates the
channels of a large page and changes one of them at a steady rate, subscriptions to pages that
share no load, bystanders that time small subscribes beside an attack, and the engine process's
resident size (sampled), CPU time (its own and a thread's) and end.
"""

import datetime
import http.client
import itertools
import json
import os
import random
import re
import select
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "external_libraries",
                                "ZunoLibs", "Projects", "ZunoSharedLibs", "CommunicationLib", "test"))
from zuno_test_server import CLOSE, CONTINUATION, FIN, PING, PONG, TEXT, RawClient, set_up_other_address  # noqa: E402

PORT = 29700
SERVICE = "/api/v1/Veldran/"
CHANNELTYPES = SERVICE + "channeltypes"
# A page of the largest size, whose every subscription answers alike: with CHANNELS channels of
# names of NAME_BYTES, each of its answers is one of the largest the service gives.
LARGE_PAGE = SERVICE + "channels?$limit=100"
CHANNELS = 256
NAME_BYTES = 256
# The engine's longest received message, all its fragments together.
MESSAGE_LIMIT = 4 * 1024 * 1024
# A channel's members as a GET of a channel page answers them; the orders of a "$fields" list of
# them are what makes pages of the same channels into answers of their own.
CHANNEL_MEMBERS = ("active", "busyPrio", "channeltype", "id", "name", "uri")
# The smallest "$limit" that makes a page larger than the default one of 25, and the largest.
PAGE_LIMITS = range(26, 101)
# What the engine logs, at debug level, each time a connection has ended.
BUDGET_LINE = re.compile(r"Websocket inbound budget holds (\d+) bytes after (.*) ended")


def client_frame(payload):
    """One final text frame as a client sends it (masked)."""
    return RawClient.frame(TEXT, payload)


def request_payload(kind, event, size=None, **members):
    """A valid request of the kind for the event with the members; padded with a string member to
    size bytes when size is given."""
    fields = dict(type=kind, event=event, **members)
    if size is None:
        return json.dumps(fields).encode()
    fields["pad"] = ""
    text = json.dumps(fields, separators=(",", ":"))
    return (text[:-2] + "x" * (size - len(text)) + text[-2:]).encode()


def fragment_then_close():
    """One write of a peer that closes in the middle of a message: a non-final text fragment of
    MESSAGE_LIMIT - 16 payload bytes, then a CLOSE frame."""
    return (RawClient.frame(TEXT, b"x" * (MESSAGE_LIMIT - 16), final=False)
            + RawClient.frame(CLOSE, struct.pack("!H", 1000)))


def unfinished_frame(sent):
    """The first sent bytes (header included) of a final text frame of MESSAGE_LIMIT payload bytes:
    a peer that falls silent in the middle of its message."""
    return RawClient.frame(TEXT, b"x" * MESSAGE_LIMIT)[:sent]


def long_event(size, mark):
    """A channel-type event of exactly size bytes whose field list starts with the mark and goes on
    with names of its own: events of different marks differ."""
    event, index = "%s?$fields=%s" % (CHANNELTYPES, mark), 0
    while len(event) < size:
        event += ",f%d" % index
        index += 1
    event = event[:size]
    return event[:-1] + "z" if event.endswith(",") else event


# A warning that only PrimaryDisplay channels show (0xA05A), the qev-sim commands that switch it
# on and off (once the vehicle services are offered), and what a display sees of it: a channel showing it
# (its "activeNotification") and the states of its presentation, in their order.
WARNING_ID = 0xA05A
WARNING_ON = ("push", "EmergencyAssist", "notifications", '[{"type":1,"value":12}]')
WARNING_OFF = ("push", "EmergencyAssist", "notifications", '[{"type":1,"value":0}]')
CHANNEL_TYPES = ("PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD")
SHOWN = "activeNotification"
STARTED = "presentation_started"
MINIMAL = "reached_minimal_presentation_duration"
PRESENTATION_STATES = ("presentation_initialized", STARTED, MINIMAL, "reached_reduced_presentation_duration",
                       "reached_normal_presentation_duration", "presentation_finished")

# qev-sim commands that keep the service still: with clamp 15 off no notification of a missing
# signal comes (10 s and 35 s after the start otherwise), so that nothing changes in the service
# but what a client writes.
AT_REST = (("offer", "ClampControl"), ("push", "ClampControl", "clamps", '[{"type":1,"isSwitchedOn":false}]'))
# A text of the longest size made of empty JSON objects, one a line: as many requests, each
# refused, as a message can carry.
OBJECTS = MESSAGE_LIMIT // 3
OBJECTS_TEXT = b"{}\n" * OBJECTS


def distinct_events(event, count):
    """count subscriptions of the same answer: the event with the fragments #1 to #count."""
    return ["%s#%d" % (event, number) for number in range(1, count + 1)]


def distinct_pages(count, first=0, limits=PAGE_LIMITS):
    """count subscriptions to pages of the channels that no two share a path and query (the
    engine loads an answer once for the subscriptions of equal path and query): a "$limit" of
    limits and an order of CHANNEL_MEMBERS as "$fields" each, the pages numbered first on
    (those of another connection start after these)."""
    orders = list(itertools.permutations(CHANNEL_MEMBERS))
    if first + count > len(limits) * len(orders):
        raise ValueError("only %d distinct pages" % (len(limits) * len(orders)))
    return ["%schannels?$limit=%d&$fields=%s" % (SERVICE, limits[number % len(limits)],
                                                 ",".join(orders[number // len(limits)]))
            for number in range(first, first + count)]


def fragmented(payload):
    """The wire bytes of a text message sent a byte a frame: a text frame without FIN carrying the
    first byte, continuation frames of one byte each, the last with FIN (all masked with one key,
    so that a message of mebibytes is built at once)."""
    key = os.urandom(4)
    masked = payload.translate(bytes(value ^ key[0] for value in range(256)))
    wire = bytearray(7 * len(payload))
    wire[0::7] = bytes([CONTINUATION]) * len(payload)
    wire[0] = TEXT
    wire[-7] |= FIN
    wire[1::7] = b"\x81" * len(payload)
    for index in range(4):
        wire[2 + index::7] = key[index:index + 1] * len(payload)
    wire[6::7] = masked
    return bytes(wire)


class Http:
    """A client of the service's REST interface on one kept-alive connection."""

    def __init__(self, timeout=60.0):
        self.connection = http.client.HTTPConnection("::1", PORT, timeout=timeout)

    def call(self, method, resource, body=None):
        """(status, the answer's JSON or None) of one request; resource is below the service. A
        connection the engine closed while idle is opened again."""
        headers = {"Content-Type": "application/json"} if body is not None else {}
        for attempt in (1, 2):
            try:
                self.connection.request(method, SERVICE + resource, json.dumps(body) if body is not None else None,
                                        headers)
                answer = self.connection.getresponse()
                break
            except (http.client.RemoteDisconnected, BrokenPipeError, ConnectionResetError):
                self.connection.close()
                if attempt == 2:
                    raise
        data = answer.read()
        try:
            return answer.status, json.loads(data)
        except ValueError:
            return answer.status, None

    def create_channels(self, count=CHANNELS, name_bytes=NAME_BYTES, types=None):
        """Creates count channels with distinct names of name_bytes, of the first channel type or,
        given types (channel-type names), of those in turn; their ids in the order of the list,
        read a page of 100 at a time (what the engine answered the POSTs with is asserted: 201
        each)."""
        listed = self.call("GET", "channeltypes")[1]["data"]
        uris = ([next(kind["uri"] for kind in listed if kind["name"] == name) for name in types] if types
                else [listed[0]["uri"]])
        for number in range(count):
            name = ("%04d" % number + "n" * name_bytes)[:name_bytes]
            status, answer = self.call("POST", "channels", {"channeltype": uris[number % len(uris)], "name": name,
                                                            "active": True})
            if status != 201:
                raise AssertionError("POST of channel %d: %s %s" % (number, status, answer))
        ids = []
        while len(ids) < count:
            page = self.call("GET", "channels?$limit=100&$offset=%d" % len(ids))[1]["data"]
            if not page:
                break
            ids += [channel["id"] for channel in page]
        return ids

    def set_active(self, channel, active):
        self.update(channel, active=active)

    def update(self, channel, **members):
        """POSTs the members to the channel ("active" is required with "busyPrio")."""
        status, answer = self.call("POST", "channels/" + channel, members)
        if status != 200:
            raise AssertionError("POST of %s: %s %s" % (members, status, answer))

    def close(self):
        self.connection.close()


def resident_bytes(pid):
    """The process's resident size."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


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


class Sampler(threading.Thread):
    """The largest resident size of the process seen every 50 ms."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak = pid, resident_bytes(pid)
        self.stopped = threading.Event()

    def run(self):
        while not self.stopped.wait(0.05):
            self.peak = max(self.peak, resident_bytes(self.pid))

    def stop(self):
        self.stopped.set()
        self.join()
        return self.peak


def cpu_seconds(stat_path):
    """The user and system CPU time of a /proc stat file (a process's or a thread's)."""
    with open(stat_path) as stat:
        fields = stat.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / float(os.sysconf("SC_CLK_TCK"))


def process_cpu_seconds(pid):
    """The user and system CPU time the process has used so far."""
    return cpu_seconds("/proc/%d/stat" % pid)


def thread_cpu_seconds(pid):
    """The user and system CPU time each thread of the process has used so far, by thread id, as
    (its name, the seconds)."""
    threads = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                threads[int(task)] = (comm.read().strip(), cpu_seconds("/proc/%d/task/%s/stat" % (pid, task)))
        except OSError:  # the thread ended meanwhile
            pass
    return threads


def thread_cpu_spent(before, after, name):
    """The CPU time the threads of the name spent from one thread_cpu_seconds to the other, and
    what was measured: where no thread has the name (an engine that leaves the names as the
    system made them), the one thread that spent the most."""
    spent = {thread: seconds - before.get(thread, (name, 0.0))[1] for thread, (_, seconds) in after.items()}
    named = [thread for thread, (comm, _) in after.items() if comm == name]
    if named:
        return sum(spent[thread] for thread in named), "thread %s" % name
    busiest = max(spent, key=spent.get)
    return spent[busiest], "the busiest thread (%s, no thread is named %s)" % (busiest, name)


def seconds_until_ended(pid, deadline):
    """Waits, at most deadline seconds, until the process (not necessarily a child) has ended;
    the seconds that took, or None."""
    start = time.monotonic()
    try:
        handle = os.pidfd_open(pid)
    except ProcessLookupError:
        return 0.0
    try:
        ended = select.select([handle], [], [], deadline)[0]
        return time.monotonic() - start if ended else None
    finally:
        os.close(handle)


def add_client_addresses(addresses):
    """Only in a network namespace of the caller's own: the addresses on a veth device there,
    client addresses that are not loopback addresses (see set_up_other_address)."""
    set_up_other_address(addresses[0])
    for address in addresses[1:]:
        subprocess.run(["ip", "addr", "add", address + "/64", "dev", "v0", "nodad"], check=True)


def tcp_connections():
    """The TCP connections of this network namespace from the kernel's table, as (local port,
    remote port, state, bytes in the send queue, bytes in the receive queue)."""
    with open("/proc/net/tcp6") as table:
        next(table)
        for row in table:
            fields = row.split()
            local, remote = (int(address.rpartition(":")[2], 16) for address in fields[1:3])
            sending, receiving = (int(queue, 16) for queue in fields[4].split(":"))
            yield local, remote, int(fields[3], 16), sending, receiving


def unread_bytes(connections):
    """The bytes the connections wrote that the engine has not read yet: those in their send
    queues and in the engine's receive queues."""
    ports, unread = {connection.port for connection in connections}, 0
    for local, remote, _, sending, receiving in tcp_connections():
        if local in ports and remote == PORT:
            unread += sending
        elif local == PORT and remote in ports:
            unread += receiving
    return unread


def wait_until_engine_closed_all(deadline):
    """Waits, at most deadline seconds, until the engine holds no connection open (its side of
    each is closed or gone); whether it came to that."""
    established, close_wait = 0x01, 0x08
    end = time.monotonic() + deadline
    while any(local == PORT and state in (established, close_wait) for local, _, state, _, _ in tcp_connections()):
        if time.monotonic() >= end:
            return False
        time.sleep(0.1)
    return True


def wait_while_read(connections, sent, deadline, still=1.0):
    """Waits until the engine has read all the sent bytes the connections wrote, or has read none
    of them for still seconds (it holds them back), at most deadline seconds; the bytes it has
    read."""
    end = time.monotonic() + deadline
    read, since = -1, time.monotonic()
    while True:
        now = sent - unread_bytes(connections)
        if now != read:
            read, since = now, time.monotonic()
        if read >= sent or time.monotonic() - since >= still or time.monotonic() >= end:
            return read
        time.sleep(0.05)


def budget_count(lines):
    """The last count of the inbound budget the engine logged when a connection ended, as
    (bytes, peer address); None when it logged none."""
    found = None
    for line in lines:
        match = BUDGET_LINE.search(line)
        if match:
            found = (int(match.group(1)), match.group(2))
    return found


class Connection(RawClient):
    """One WebSocket connection to the service, from the source address when given, with the
    receive buffer when given (SLOW_READER_BUFFER for a reader that is paced later)."""

    SLOW_READER_BUFFER = 64 * 1024

    def __init__(self, source=None, receive_buffer=None):
        super().__init__(PORT, path="/", source=source, receive_buffer=receive_buffer)
        if not self.response.startswith("HTTP/1.1 101"):
            raise ConnectionError(self.response)

    def receive(self):
        """The next frame as (opcode, payload); PINGs are answered on the way."""
        while True:
            opcode, payload = super().receive()
            if opcode != PING:
                return opcode, payload
            self.send(PONG, payload)

    def reply(self):
        """The next text message as a JSON object; None when the connection ends (socket.timeout
        when nothing came within the socket's time-out)."""
        while True:
            try:
                opcode, payload = self.receive()
            except socket.timeout:
                raise
            except OSError:
                return None
            if opcode == CLOSE:
                return None
            if opcode == TEXT:
                return json.loads(payload)

    def acknowledgement(self, kind, event, size=None, **members):
        """Sends the request (see request_payload) and reads until its acknowledgement (data
        messages in between are read on the way); the seconds that took."""
        start = time.monotonic()
        self.send(TEXT, request_payload(kind, event, size, **members))
        return self.acknowledged(kind, start)

    def acknowledged(self, kind, start):
        """Reads until the acknowledgement of a request of the kind sent at start (monotonic
        time) has come (data messages in between are read on the way); the seconds since start."""
        while True:
            answer = self.reply()
            if answer is None:
                raise ConnectionError("closed before the acknowledgement of " + kind)
            if answer.get("type") in (kind, "error"):
                if answer.get("status") != "ok":
                    raise AssertionError(answer)
                return time.monotonic() - start

    def acknowledged_within(self, deadline, kind, event, size=None, **members):
        """The seconds the acknowledgement took; None when it did not come within deadline
        seconds (its sending included)."""
        self.socket.settimeout(deadline)
        try:
            return self.acknowledgement(kind, event, size, **members)
        except socket.timeout:
            return None

    def sent_within(self, deadline, data):
        """Writes the bytes: whether the engine took them all within deadline seconds."""
        self.socket.settimeout(deadline)
        try:
            self.socket.sendall(data)
            return True
        except socket.timeout:
            return False

    def ended_within(self, deadline):
        """Reads and drops what comes until the engine ends the connection (end of stream or
        reset): whether it did within deadline seconds."""
        self.socket.settimeout(deadline)
        try:
            while self.socket.recv(65536):
                pass
            return True
        except socket.timeout:
            return False
        except OSError:
            return True


class Drain(threading.Thread):
    """Reads and drops what the engine sends on the connection, and sends nothing (not even a
    PONG), until the connection ends or the drain is stopped; counts the bytes."""

    def __init__(self, connection):
        super().__init__(daemon=True)
        self.connection, self.bytes = connection, 0
        self.stopped = threading.Event()

    def run(self):
        self.connection.socket.settimeout(0.2)
        while not self.stopped.is_set():
            try:
                data = self.connection.socket.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if not data:
                return
            self.bytes += len(data)

    def stop(self):
        self.stopped.set()
        self.join()


class Reader(threading.Thread):
    """Reads what the engine sends on the connection as fast as it comes and answers its PINGs,
    until the connection ends or the reader is stopped. It counts the messages and their bytes
    (frame heads included) and keeps the answers to requests (messages not of type "data" of at
    most KEPT bytes; larger ones, the data of large pages, are counted, not kept). Requests go
    through send, which shares the socket with the PONGs. Given the events of kept_data, it
    keeps the last "data" message of each (up to the size of the largest page) with the time it
    came, as (monotonic time, payload) in data. Once paced, it reads only so many bytes at a
    time and then pauses: a slow client."""

    KEPT = 64 * 1024
    KEPT_DATA = 256 * 1024
    EVENT_MEMBER = b'"event":"'

    def __init__(self, connection, kept_data=()):
        super().__init__(daemon=True)
        self.connection = connection
        self.messages, self.bytes, self.answers = 0, 0, []
        self.kept_data, self.data = set(kept_data), {}
        self.ended, self.ended_at = False, None
        self.last_byte = time.monotonic()
        # While paced: the bytes read at a time, the bounds of the pause after them, and the bytes
        # still to read before the next pause.
        self.pacing, self.allowance = None, 0
        self.changed = threading.Condition()
        self.sending = threading.Lock()
        self.stopped = threading.Event()
        # The frame being parsed: its head so far, its payload bytes still to come, its opcode
        # (of the message's first frame), whether it is final, and its payload kept so far.
        self.head, self.remaining, self.opcode, self.final, self.kept = bytearray(), 0, None, True, None
        connection.socket.settimeout(None)

    def send(self, payload, opcode=TEXT):
        with self.sending:
            self.connection.send(opcode, payload)

    def pace(self, chunk, shortest=0.0, longest=0.0):
        """From now on reads chunk bytes, then pauses for shortest to longest seconds (at random),
        and so on; with chunk None, reads as fast as it comes again. A slow reader's connection
        is made with a receive buffer of about a chunk (Connection's SLOW_READER_BUFFER): one the
        kernel has grown to megabytes opens its window again only once a sixteenth of it is read,
        and so takes no byte on the wire for longer than the engine's write time-out."""
        self.allowance, self.pacing = chunk or 0, (chunk, shortest, longest) if chunk else None

    def run(self):
        socket_ = self.connection.socket
        try:
            while not self.stopped.is_set():
                pacing = self.pacing
                if pacing and self.allowance <= 0:
                    self.stopped.wait(random.uniform(pacing[1], pacing[2]))
                    self.allowance = pacing[0]
                    continue
                if not select.select([socket_], [], [], 0.2)[0]:
                    continue
                data = socket_.recv(min(1 << 20, self.allowance) if pacing else 1 << 20)
                self.allowance -= len(data)
                if not data:
                    break
                self.last_byte = time.monotonic()
                self.bytes += len(data)
                self._parse(memoryview(data))
        except OSError:
            pass
        with self.changed:
            self.ended, self.ended_at = True, time.monotonic()
            self.changed.notify_all()

    def _parse(self, data):
        position = 0
        while position < len(data):
            if self.remaining:
                taken = data[position:position + self.remaining]
                if self.kept is not None:
                    self.kept += taken
                position += len(taken)
                self.remaining -= len(taken)
                if not self.remaining:
                    self._frame_done()
                continue
            self.head += data[position:position + 1]
            position += 1
            if len(self.head) < 2:
                continue
            code = self.head[1] & 0x7F
            needed = 2 + {126: 2, 127: 8}.get(code, 0)
            if len(self.head) < needed:
                continue
            length = code if needed == 2 else int.from_bytes(self.head[2:needed], "big")
            final, opcode = self.head[0] & FIN, self.head[0] & 0x0F
            self.head = bytearray()
            limit = self.KEPT_DATA if self.kept_data else self.KEPT
            if opcode != CONTINUATION:
                self.opcode = opcode
                self.kept = bytearray() if length <= limit else None
            elif self.kept is not None and len(self.kept) + length > limit:
                self.kept = None
            self.final, self.remaining = final, length
            if not length:
                self._frame_done()

    def _frame_done(self):
        if not self.final:
            return
        if self.opcode == PING:
            self.send(bytes(self.kept), PONG)
        elif self.opcode == CLOSE:
            self.stopped.set()
        else:
            data_event = self._data_event()
            try:
                answer = json.loads(self.kept) if self.kept is not None and data_event is None else None
            except ValueError:
                answer = None
            with self.changed:
                self.messages += 1
                if data_event in self.kept_data:
                    self.data[data_event] = (time.monotonic(), bytes(self.kept))
                elif answer is not None and answer.get("type") != "data":
                    self.answers.append(answer)
                self.changed.notify_all()

    def _data_event(self):
        """The event of the kept message when it is a "data" message and events' data are kept,
        found without parsing the message: its members come in the order of their names, so that
        the event follows the data."""
        if not self.kept_data or self.kept is None or not self.kept.startswith(b'{"data":'):
            return None
        start = self.kept.rfind(self.EVENT_MEMBER)
        if start < 0:
            return None
        start += len(self.EVENT_MEMBER)
        return self.kept[start:self.kept.index(b'"', start)].decode()

    def wait_for(self, condition, deadline):
        """Waits, at most deadline seconds, until condition() holds (asked under the reader's
        lock) or the connection has ended; whether it holds."""
        with self.changed:
            self.changed.wait_for(lambda: condition() or self.ended, deadline)
            return condition()

    def quiet_for(self, still, deadline):
        """Waits until nothing has come for still seconds from now on (the time of the call or of
        the last byte that came after it, the later), at most deadline seconds; whether it came
        to that (an ended connection is quiet)."""
        start = time.monotonic()
        end = start + deadline
        while time.monotonic() - max(self.last_byte, start) < still:
            if time.monotonic() >= end or self.ended:
                return self.ended
            time.sleep(0.1)
        return True

    def stop(self):
        self.stopped.set()
        self.join()


class Subscribed:
    """What a connection's subscribes got: the acknowledged, the refused and the first refusal's
    code and message; ended when the connection ended, or stalled when no answer came within
    the deadline, before every subscribe was answered."""

    def __init__(self):
        self.acknowledged, self.refused, self.first_refusal = 0, 0, None
        self.ended, self.stalled = False, False

    def answered(self):
        return self.acknowledged + self.refused

    def __str__(self):
        text = "%d acknowledged, %d refused" % (self.acknowledged, self.refused)
        if self.first_refusal:
            text += " (%s)" % self.first_refusal
        return text + ("; the connection ended" if self.ended else "") + ("; then no answer" if self.stalled else "")


def subscribe_all(reader, events, deadline=30.0, window=32):
    """Subscribes the reader's connection to every event, at most window requests ahead of
    their answers, each answer waited for at most deadline seconds (a Subscribed)."""
    result, seen = Subscribed(), [len(reader.answers)]

    def tally():
        for answer in reader.answers[seen[0]:]:
            seen[0] += 1
            if answer.get("type") not in ("subscribe", "error"):
                continue
            if answer.get("status") == "ok":
                result.acknowledged += 1
            else:
                result.refused += 1
                result.first_refusal = result.first_refusal or "%s %s" % (answer.get("code"), answer.get("message"))
        return result.answered()
    sent = 0
    while result.answered() < len(events):
        while sent < len(events) and sent - result.answered() < window:
            reader.send(request_payload("subscribe", events[sent]))
            sent += 1
        answered = result.answered()
        if not reader.wait_for(lambda: tally() > answered, deadline):
            result.ended, result.stalled = reader.ended, not reader.ended
            return result
    return result


class ObjectFlood:
    """A client that sends OBJECTS_TEXT (a Flooder) and reads its answers (a Drain); how many of
    its requests the engine has answered, from the bytes of one answer measured first."""

    def __init__(self):
        self.connection = Connection()
        self.connection.send(TEXT, b"{}")
        _, answer = self.connection.receive()
        self.answer_bytes = len(RawClient.frame(TEXT, answer)) - 4  # the engine's frames are not masked
        self.sender = Flooder(self.connection, [client_frame(OBJECTS_TEXT)], 1)
        self.drain = Drain(self.connection)

    def start(self):
        self.sender.start()
        self.drain.start()

    def answered(self):
        return self.drain.bytes // self.answer_bytes

    def done(self):
        return self.answered() >= OBJECTS

    def close(self):
        self.sender.stop()
        self.drain.stop()
        self.connection.close()


class Flooder(threading.Thread):
    """Sends the wire bytes of its messages in turn on its connection, back to back, and reads
    nothing: count messages, or until stopped (then it may stop inside a message)."""

    def __init__(self, connection, messages, count=None):
        super().__init__(daemon=True)
        self.connection, self.messages, self.count = connection, messages, count
        self.sent = 0  # messages sent whole
        self.bytes = 0
        self.stopped = threading.Event()

    def run(self):
        self.connection.socket.settimeout(0.2)
        while not self.stopped.is_set() and (self.count is None or self.sent < self.count):
            view = memoryview(self.messages[self.sent % len(self.messages)])
            offset = 0
            while offset < len(view):
                if self.stopped.is_set():
                    return
                try:
                    written = self.connection.socket.send(view[offset:])
                except socket.timeout:
                    continue
                except OSError:
                    return
                offset += written
                self.bytes += written
            self.sent += 1

    def stop(self):
        self.stopped.set()
        self.join()


class ClosingPeers:
    """Peers that each write a non-final text fragment of nearly the longest message and a CLOSE
    frame in one write (fragment_then_close), then wait for the engine to end them: at once, or
    in turn, each after the engine ended the one before (waited for at most turn seconds; a peer
    the engine does not end stops the run)."""

    def __init__(self, count, at_once):
        self.count, self.at_once = count, at_once
        self.peers, self.ended = [], []
        # When the last write of a fragment and its CLOSE was taken whole (monotonic time).
        self.last_close = None

    def run(self, deadline, turn=5.0):
        data = fragment_then_close()

        def close_in_the_middle(peer, wait):
            if not peer.sent_within(wait, data):
                return False
            self.last_close = time.monotonic()
            if not peer.ended_within(wait):
                return False
            self.ended.append(peer)
            return True
        if self.at_once:
            self.peers = [Connection() for _ in range(self.count)]
            writers = [threading.Thread(target=close_in_the_middle, args=(peer, deadline), daemon=True)
                       for peer in self.peers]
            for writer in writers:
                writer.start()
            for writer in writers:
                writer.join(deadline)
        else:
            for _ in range(self.count):
                self.peers.append(Connection())
                if not close_in_the_middle(self.peers[-1], turn):
                    break

    def __str__(self):
        return "the engine ended %d of %d peers %s" % (len(self.ended), self.count,
                                                     "at once" if self.at_once else "in turn")

    def close(self):
        for peer in self.peers:
            peer.close()


class SilentPeers:
    """Peers that each send the first sent bytes of one frame of the longest message
    (unfinished_frame) and then nothing. The first reads a periodic subscription meanwhile and
    sends its bytes before the others, waited for until the engine has read them (so that its
    message is the largest unfinished one once the engine holds the others back); the others
    send theirs together."""

    def __init__(self, count, sent):
        self.each, self.sent, self.read = sent, 0, 0
        # When the last of them had sent its bytes (monotonic time).
        self.last_byte = None
        self.peers = [Connection() for _ in range(count)]
        self.reader = self.peers[0]
        self.drain = Drain(self.reader)
        data = unfinished_frame(sent)
        self.senders = [Flooder(peer, [data], 1) for peer in self.peers]

    def run(self, deadline, interval=100):
        """Sends, and then waits, at most deadline seconds, until the engine reads no more of what
        they sent (wait_while_read)."""
        self.reader.acknowledgement("subscribe", CHANNELTYPES, interval=interval)
        self.drain.start()
        self.senders[0].start()
        self.senders[0].join(deadline)
        wait_while_read(self.peers[:1], self.each, deadline)
        for sender in self.senders[1:]:
            sender.start()
        for sender in self.senders[1:]:
            sender.join(deadline)
        self.last_byte = time.monotonic()
        self.sent = sum(sender.bytes for sender in self.senders)
        self.read = wait_while_read(self.peers, self.sent, deadline)

    def __str__(self):
        return "the engine had read %d of the %d bytes they sent; the reader got %d bytes" % (
            self.read, self.sent, self.drain.bytes)

    def close(self):
        for thread in self.senders + [self.drain]:
            if thread.ident:
                thread.stop()
        for peer in self.peers:
            peer.close()


class RestLoop(threading.Thread):
    """A REST client on a connection of its own that takes a step every interval seconds (the next
    at once when one took longer) until stopped, or until a step fails (failure, for the
    figures)."""

    def __init__(self, interval):
        super().__init__(daemon=True)
        self.interval, self.client = interval, Http()
        self.failure = None
        self.stopped = threading.Event()

    def step(self):
        raise NotImplementedError

    def run(self):
        due = time.monotonic()
        try:
            while not self.stopped.wait(max(0.0, due - time.monotonic())):
                due = max(due + self.interval, time.monotonic())
                self.step()
        except Exception as error:  # reported with the figures
            self.failure = error
        finally:
            self.client.close()

    def stop(self):
        self.stopped.set()
        self.join()


class Changes(RestLoop):
    """Sets a channel's "busyPrio" to a new value every interval seconds (a RestLoop); keeps when
    each change was made (time.time() and monotonic time at its POST), when the last one was
    answered and the slowest answer."""

    def __init__(self, channel, interval=0.1):
        super().__init__(interval)
        self.channel = channel
        self.made = []  # (epoch seconds, monotonic seconds) of each POST
        self.answered, self.slowest = None, 0.0

    def step(self):
        self.made.append((time.time(), time.monotonic()))
        self.client.update(self.channel, active=True, busyPrio=len(self.made))
        self.answered = time.monotonic()
        self.slowest = max(self.slowest, self.answered - self.made[-1][1])

    def __str__(self):
        return "%d changes, the slowest POST answered in %.2f s%s" % (
            len(self.made), self.slowest, "; then a POST failed: %s" % self.failure if self.failure else "")


class Bystander(threading.Thread):
    """Another client, timed beside an attack: every period seconds either a small subscribe and
    unsubscribe in turn on a connection of its own or, when fresh, one small subscribe on a new
    connection (closed after it); each waited for at most deadline seconds, an unanswered one
    counted and its connection replaced, as after a refused one. Keeps the seconds each
    acknowledgement took."""

    def __init__(self, period, fresh=False, deadline=10.0, event=CHANNELTYPES):
        super().__init__(daemon=True)
        self.period, self.fresh, self.deadline, self.event = period, fresh, deadline, event
        self.seconds, self.unanswered, self.failure = [], 0, None
        self.refused, self.first_refusal = 0, None
        self.connection = None
        self.stopped = threading.Event()

    def run(self):
        kinds = itertools.cycle(("subscribe",) if self.fresh else ("subscribe", "unsubscribe"))
        try:
            while not self.stopped.wait(self.period):
                start = time.monotonic()
                if self.connection is None:
                    self.connection = Connection()
                left = max(0.001, self.deadline - (time.monotonic() - start))
                try:
                    seconds = self.connection.acknowledged_within(left, next(kinds), self.event)
                    refused = False
                except AssertionError as refusal:
                    seconds, refused = None, True
                    self.refused += 1
                    self.first_refusal = self.first_refusal or "after %.3f s: %s" % (time.monotonic() - start, refusal)
                if seconds is not None:
                    self.seconds.append(time.monotonic() - start)
                elif not refused:
                    self.unanswered += 1
                if seconds is None or self.fresh:
                    self.connection.close()
                    self.connection = None
                    kinds = itertools.cycle(("subscribe",) if self.fresh else ("subscribe", "unsubscribe"))
        except Exception as error:  # reported with the figures
            self.failure = error

    def stop(self):
        self.stopped.set()
        self.join(self.deadline + 5)
        if self.connection is not None:
            self.connection.close()

    def slowest(self):
        return max(self.seconds, default=None)

    def __str__(self):
        return "%s: %d acknowledged, slowest %s, %d unanswered within %g s, %d refused%s%s" % (
            "a new connection's subscribe" if self.fresh else "small subscribes and unsubscribes",
            len(self.seconds), "%.3f s" % self.slowest() if self.seconds else "n/a", self.unanswered, self.deadline,
            self.refused, " (the first: %s)" % self.first_refusal if self.refused else "",
            "; then it failed: %s" % self.failure if self.failure else "")


class ByteTrickle(threading.Thread):
    """Sends one byte of a message's payload every interval seconds on the connection, until
    stopped or the engine ends the connection; counts the bytes."""

    def __init__(self, connection, interval):
        super().__init__(daemon=True)
        self.connection, self.interval = connection, interval
        self.bytes, self.ended = 0, False
        self.stopped = threading.Event()

    def run(self):
        while not self.stopped.wait(self.interval):
            try:
                self.connection.socket.send(b"x")
            except OSError:
                self.ended = True
                return
            self.bytes += 1

    def stop(self):
        self.stopped.set()
        self.join()


class PageReaders:
    """Connections that each subscribe to count pages of the channels of their own
    (distinct_pages) through a Reader that reads everything while they subscribe, the events'
    last data kept when asked (Reader's kept_data)."""

    def __init__(self, connections, count=1024, keep_data=False, deadline=30.0, receive_buffer=None, subscribe=True,
                 limits=PAGE_LIMITS):
        """Without subscribe, the connections are made and subscribed by subscribe, which may run
        on a thread of its own while answered tells how far it got. limits: the pages' "$limit"s
        (distinct_pages)."""
        self.events = [distinct_pages(count, index * count, limits) for index in range(connections)]
        self.keep_data, self.deadline, self.receive_buffer = keep_data, deadline, receive_buffer
        self.readers, self.results, self.ended_by_engine = [], [], None
        if subscribe:
            self.subscribe()

    def subscribe(self):
        """Each connection in turn subscribes to its pages."""
        for events in self.events:
            reader = Reader(Connection(receive_buffer=self.receive_buffer), events if self.keep_data else ())
            reader.start()
            self.readers.append(reader)
            self.results.append(subscribe_all(reader, events, self.deadline))

    def acknowledged(self):
        return sum(result.acknowledged for result in self.results)

    def answered(self):
        """The answers to requests the connections got so far (while subscribe runs: how far it
        got)."""
        return sum(len(reader.answers) for reader in list(self.readers))

    def quiet_for(self, still, deadline):
        return all(reader.quiet_for(still, deadline) for reader in self.readers)

    def pace(self, chunk, shortest, longest):
        for reader in self.readers:
            reader.pace(chunk, shortest, longest)

    def __str__(self):
        return "%d connections: %s; %d ended by the engine, %.1f MB read" % (
            len(self.readers), "; ".join(sorted(set(str(result) for result in self.results))),
            self.ended_by_engine if self.ended_by_engine is not None else sum(reader.ended for reader in self.readers),
            sum(reader.bytes for reader in self.readers) / 1e6)

    def close(self):
        self.ended_by_engine = sum(reader.ended for reader in self.readers)
        for reader in self.readers:
            reader.stopped.set()
        for reader in self.readers:
            reader.join()
            reader.connection.close()


class ChangesBeside:
    """A channel's "busyPrio" changed every 100 ms (Changes) for a while, and meanwhile the
    engine's resident size sampled (Sampler), another client's small subscribes and unsubscribes
    every 0.5 s and a new connection's subscribe every 5 s timed (Bystander, each waited for at
    most deadline seconds)."""

    def __init__(self, pid, channel, deadline=10.0):
        self.sampler = Sampler(pid)
        self.changes = Changes(channel)
        self.small, self.fresh = Bystander(0.5, deadline=deadline), Bystander(5.0, fresh=True, deadline=deadline)
        self.peak = None

    def run(self, seconds):
        """The changes for seconds, the samples and the bystanders throughout; the peak resident
        size."""
        threads = (self.sampler, self.small, self.fresh, self.changes)
        for thread in threads:
            thread.start()
        try:
            self.changes.stopped.wait(seconds)
        finally:
            for thread in reversed(threads):
                thread.stop()
        self.peak = self.sampler.peak
        return self.peak

    def unanswered(self):
        """The bystanders' requests that were not acknowledged: not answered in time, or refused."""
        return self.small.unanswered + self.small.refused + self.fresh.unanswered + self.fresh.refused

    def slowest(self):
        return max(self.small.seconds + self.fresh.seconds, default=0.0)

    def __str__(self):
        return "%s; %s; %s" % (self.changes, self.small, self.fresh)


def warning_sights(data):
    """What the data of an answer (a GET's or a subscription's: one element or a list of them) show
    of the warning: SHOWN for a channel with an active notification, and the presentation state of
    the warning's notification."""
    sights = set()
    for element in data if isinstance(data, list) else [data]:
        if not isinstance(element, dict):
            continue
        if element.get(SHOWN):
            sights.add(SHOWN)
        if element.get("notificationId") == WARNING_ID and element.get("presentationState"):
            sights.add(element["presentationState"])
    return sights


class Sightings:
    """When each sight of the warning (warning_sights) was first seen, as monotonic time, in a
    thread-safe record that can be waited on."""

    def __init__(self):
        self.first, self.changed = {}, threading.Condition()

    def saw(self, data, when):
        with self.changed:
            for sight in warning_sights(data):
                self.first.setdefault(sight, when)
            self.changed.notify_all()

    def wait_for(self, sights, deadline):
        """Waits, at most deadline seconds, until every one of the sights was seen; whether they were."""
        with self.changed:
            return self.changed.wait_for(lambda: all(sight in self.first for sight in sights), deadline)

    def wait_past(self, state, deadline):
        """Waits, at most deadline seconds, until the channel showed the warning and a presentation
        state at or after state was seen (a display may be sent none of the states before it)."""
        later = PRESENTATION_STATES[PRESENTATION_STATES.index(state):]
        with self.changed:
            return self.changed.wait_for(
                lambda: SHOWN in self.first and any(sight in self.first for sight in later), deadline)

    def text(self, since, sights=(SHOWN, STARTED, MINIMAL)):
        """The sights' times after since (monotonic), for the figures; one not seen is "never",
        with the first state seen after it."""
        with self.changed:
            first = dict(self.first)
        parts = []
        for sight in sights:
            if sight in first:
                parts.append("%s %.2f s" % (sight, first[sight] - since))
                continue
            later = min((first[state], state) for state in PRESENTATION_STATES if state in first) if any(
                state in first for state in PRESENTATION_STATES) else None
            parts.append("%s never%s" % (sight, " (first state seen: %s at %.2f s)" % (later[1], later[0] - since)
                                         if later and sight != SHOWN else ""))
        return ", ".join(parts)

    def seconds(self, sight, since):
        """The seconds from since to the sight; None when it was not seen."""
        with self.changed:
            return self.first[sight] - since if sight in self.first else None


class Display(threading.Thread):
    """A display client: one connection subscribed to the notifications with autosubscribe (so that
    each notification's changes come too) and to one channel; every "data" message it receives
    is looked at for the warning as it comes (sightings, a Sightings)."""

    NOTIFICATIONS = SERVICE + "notifications"

    def __init__(self, channel):
        super().__init__(daemon=True)
        self.connection = Connection()
        self.events = (self.NOTIFICATIONS, SERVICE + "channels/" + channel)
        self.sightings, self.data_events = Sightings(), set()
        self.stopped = threading.Event()
        # Sent before the reader runs, which answers PINGs on the same socket.
        for event in self.events:
            self.connection.send(TEXT, request_payload("subscribe", event,
                                                       **({"autosubscribe": True} if event == self.NOTIFICATIONS
                                                          else {})))

    def run(self):
        socket_ = self.connection.socket
        try:
            while not self.stopped.is_set():
                if not select.select([socket_], [], [], 0.2)[0]:
                    continue
                # One frame at a time: a PING is answered here, and nothing waits past the
                # select for a message that may not come (a display sees nothing for minutes
                # while the others subscribe).
                opcode, payload = RawClient.receive(self.connection)
                if opcode == PING:
                    self.connection.send(PONG, payload)
                    continue
                if opcode == CLOSE:
                    break
                if opcode != TEXT:
                    continue
                message = json.loads(payload)
                if message.get("type") == "data":
                    with self.sightings.changed:
                        self.data_events.add(message.get("event"))
                    self.sightings.saw(message.get("data"), time.monotonic())
        except OSError:
            pass
        with self.sightings.changed:
            self.sightings.changed.notify_all()

    def wait_until_updated(self, deadline):
        """Waits, at most deadline seconds, until the data of both subscriptions came; whether it did."""
        with self.sightings.changed:
            return self.sightings.changed.wait_for(lambda: len(self.data_events) >= len(self.events), deadline)

    def stop(self):
        self.stopped.set()
        self.join()
        self.connection.close()


class StatePoller(RestLoop):
    """GETs the warning's notification and a channel every interval seconds (a RestLoop): when each
    sight of the warning (a Sightings) first showed there."""

    def __init__(self, channel, interval=0.05):
        super().__init__(interval)
        self.resources = ("notifications?notificationId=%d" % WARNING_ID, "channels/" + channel)
        self.sightings = Sightings()

    def step(self):
        for resource in self.resources:
            status, answer = self.client.call("GET", resource)
            if status == 200 and answer is not None:
                self.sightings.saw(answer.get("data"), time.monotonic())


LOG_TIME = r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+) "
# The output module's line before it writes the warning into a channel, and its line once it has
# written every channel (and the notification's presentation state) and tells the core.
WARNING_CHANNEL_LINE = re.compile(LOG_TIME + r".*Channel: .*, Active notification in channel: %04X, Presentation "
                                  r"State: (\S+)" % WARNING_ID)
WARNING_WRITTEN_LINE = re.compile(LOG_TIME + r".*Active notification will try to be started = %04X" % WARNING_ID)


def log_seconds(stamp):
    """A log line's time as epoch seconds (the engine logs its local time)."""
    return datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S.%f").timestamp()


class WarningWrites:
    """The output module's first round of writing the warning into the channels, from the engine's
    log lines (those since the switch-on): the epoch seconds of its first and last channel line
    and of the line that follows the writes (None where missing), and how many channels it
    wrote."""

    def __init__(self, lines):
        self.first = self.last = self.written = None
        self.channels, state = 0, None
        for line in lines:
            channel = WARNING_CHANNEL_LINE.search(line)
            if channel and state in (None, channel.group(2)):
                state = channel.group(2)
                self.first = self.first or log_seconds(channel.group(1))
                self.last = log_seconds(channel.group(1))
                self.channels += 1
                continue
            written = WARNING_WRITTEN_LINE.search(line)
            if written and self.first is not None:
                self.written = log_seconds(written.group(1))
                break

    def spread(self):
        """The seconds from the first channel line to the end of the writes (the line after them,
        else the last channel line); None without any."""
        if self.first is None:
            return None
        return (self.written or self.last) - self.first

    def text(self, since):
        """The figures, times after since (epoch seconds)."""
        if self.first is None:
            return "no line of the output module's writes of %04X" % WARNING_ID
        return ("%d channels: the first line %.3f s after the switch-on, the last %.3f s after the first, the writes "
                "done %s" % (self.channels, self.first - since, self.last - self.first,
                             "%.3f s after the first line" % (self.written - self.first) if self.written
                             else "(no line after them)"))
