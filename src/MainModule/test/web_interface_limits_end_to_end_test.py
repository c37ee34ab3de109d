#!/usr/bin/env python3
"""The engine's web interface under slow, large and malformed HTTP requests and WebSocket
messages, sent as a hostile client sends them: raw sockets against the service "Veldran" on
[::1]:29700, a display client's WebSocket subscriber (websocket_subscriber.py, on Debian's
python3-websockets) beside them (WebInterfaceLimitsTest); what a WebSocket client can make
the engine hold or spend (WebSocketCostTest); how soon a display client sees a warning while
other clients keep the engine busy (DisplayLatencyTest); and whether what a display shows through
its subscriptions equals what GETs answer after each change (ListSubscriptionTest, DisplayViewTest).

    web_interface_limits_end_to_end_test.py QEV QEV_SIM SUBSCRIBER [unittest arguments]

The script first moves into a network namespace of its own (unshare -n as root, unshare -rn
otherwise), brings its loopback interface up and puts OTHER_ADDRESS on a veth device there: a
client address that is not loopback. Nothing is sent outside that namespace. Each test starts
the engine there and stops it by its pid; the interpreter running the script runs the subscriber.
"""

import gzip
import asyncio
import json
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "external_libraries",
                                "ZunoLibs", "Projects", "ZunoSharedLibs", "CommunicationLib", "test"))
import zuno_test_server  # noqa: E402
import websocket_flood as flood  # noqa: E402
from zuno_test_server import CLOSE  # noqa: E402

NAMESPACE_MARK = "QEV_WEB_LIMITS_TEST_NAMESPACE"
OTHER_ADDRESS = "fd00::1"
PORT = 29700
SERVICE = "/api/v1/Veldran/"
DEADLINE = 30.0  # seconds for an engine event to show
MEBIBYTE = 1024 * 1024
# Hostile peers that leave a message of nearly the longest size unfinished, together more than
# the engine holds of received messages.
PEERS = 20
SILENT_BYTES = int(3.9 * MEBIBYTE)
# The engine's read time-out (10 s) for an unfinished message, and then some.
SILENT_DEADLINE = 40.0
QEV = QEV_SIM = SUBSCRIBER = None


def enter_own_network_namespace():
    if os.environ.get(NAMESPACE_MARK) != "1":
        flags = "-n" if os.geteuid() == 0 else "-rn"
        environment = dict(os.environ, **{NAMESPACE_MARK: "1"})
        os.execvpe("unshare", ["unshare", flags, "--", sys.executable, "-B"] + sys.argv, environment)
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        sys.exit("not in a network namespace of our own: %s" % interfaces)
    zuno_test_server.set_up_other_address(OTHER_ADDRESS)


class Process(zuno_test_server.Process):
    """A child process, waited for line by line from a given line on."""

    def wait_for(self, text, deadline=DEADLINE, since=0):
        """The first line from index since on that contains text; an AssertionError at the deadline."""
        with self.changed:
            found = []

            def seen():
                found[:] = [line for line in self.lines[since:] if text in line][:1]
                return found
            if not self.changed.wait_for(seen, deadline):
                raise AssertionError("no line with %r; last lines:\n%s" % (text, "\n".join(self.lines[-20:])))
            return found[0]

    def count(self):
        with self.changed:
            return len(self.lines)


class Engine(Process):
    """The engine with a simulation channel of its own, in the environment with the given
    variables."""

    def __init__(self, **environment):
        self.directory = tempfile.mkdtemp(prefix="qev-e2e-")
        self.socket = os.path.join(self.directory, "sim.sock")
        super().__init__([QEV], dict(os.environ, ARA_SIM_SOCKET=self.socket, **environment))
        try:
            self.wait_for("Time needed to start: ")
        except AssertionError:
            self.stop()
            raise

    def sim(self, *arguments):
        return subprocess.run([QEV_SIM, "--socket", self.socket] + list(arguments), capture_output=True,
                              timeout=DEADLINE).returncode

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.process.pid))

    def stop(self):
        """SIGTERM; the exit code. An engine that has not ended by the deadline is killed, so
        that no test leaves one behind."""
        try:
            return super().stop()
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the engine had not ended %g s after SIGTERM: killed; last lines:\n%s"
                                 % (DEADLINE, "\n".join(self.lines[-30:])))
        finally:
            shutil.rmtree(self.directory, ignore_errors=True)


def connect(source=None):
    client = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    if source:
        client.bind((source, 0))
    client.settimeout(10)
    client.connect(("::1", PORT))
    return client


def request(method, path, fields=(), body=b"", version="HTTP/1.1"):
    head = "%s %s %s\r\nHost: [::1]:%d\r\n" % (method, path, version, PORT)
    head += "".join("%s: %s\r\n" % field for field in fields)
    return (head + "\r\n").encode("latin-1") + body


class Answer:
    def __init__(self, status, head, body):
        self.status, self.head, self.body = status, head, body


def receive(client):
    """The next answer on the connection, None when it closes (or is reset) before one came."""
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = client.recv(65536)
            if not chunk:
                return None
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value)
        while len(body) < length:
            chunk = client.recv(65536)
            if not chunk:
                return None
            body += chunk
        return Answer(int(lines[0].split()[1]), head.decode("latin-1"), body)
    except (ConnectionResetError, socket.timeout):
        return None


def closed_by_server(client, deadline=5.0):
    """True when the server ends the connection (end of stream or reset) within the deadline."""
    client.settimeout(deadline)
    try:
        return client.recv(65536) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def send(client, data):
    """False when the server has closed the connection already."""
    try:
        client.sendall(data)
        return True
    except OSError:
        return False


def exchange(data, source=None):
    """One request on a connection of its own: the answer (None for none) and the seconds it took."""
    start = time.monotonic()
    with connect(source) as client:
        answer = receive(client) if send(client, data) else None
    return answer, time.monotonic() - start


class Trickler(threading.Thread):
    """Sends a POST body of 100 declared bytes a byte at a time, on one connection after the
    other, until stopped; keeps the status each connection was answered with."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stopped = threading.Event()
        self.started = threading.Event()
        self.statuses = []
        self.changed = threading.Condition()

    def run(self):
        while not self.stopped.is_set():
            with connect() as client:
                client.sendall(request("POST", SERVICE + "channels", [("Content-Type", "application/json"),
                                                                       ("Content-Length", "100")]))
                self.started.set()
                client.setblocking(False)
                while not self.stopped.wait(0.3):
                    readable, _, _ = select.select([client], [], [], 0)
                    if readable:
                        break
                    try:
                        client.send(b" ")
                    except OSError:
                        break
                client.setblocking(True)
                client.settimeout(5)
                answer = receive(client)
                with self.changed:
                    self.statuses.append(answer.status if answer else None)
                    self.changed.notify_all()

    def wait_for_answer(self, deadline):
        with self.changed:
            self.changed.wait_for(lambda: self.statuses, deadline)
            return list(self.statuses)


class EngineTestCase(unittest.TestCase):
    """A test against an engine of its own, started in the environment() and stopped after
    the test: it must end with exit code 0."""

    def environment(self):
        return {}

    def setUp(self):
        self.engine = Engine(**self.environment())
        # Also where the rest of a set-up fails, which tearDown does not follow.
        self.addCleanup(lambda: self.engine.process.poll() is None and self.engine.stop())

    def tearDown(self):
        code = self.engine.stop()
        self.assertEqual(0, code, "the engine ended with %s; last lines:\n%s" % (code, "\n".join(self.engine.lines[-30:])))


class WebInterfaceLimitsTest(EngineTestCase):

    def get(self, resource="channeltypes", source=None):
        return exchange(request("GET", SERVICE + resource), source)

    def test_a_trickled_body_holds_up_no_other_request_nor_a_subscriber(self):
        self.assertEqual(0, self.engine.sim("offer", "--all"))
        trickler = Trickler()
        trickler.start()
        subscriber = None
        try:
            self.assertTrue(trickler.started.wait(DEADLINE))
            durations = []
            for _ in range(100):
                answer, seconds = self.get()
                self.assertEqual(200, answer.status if answer else None)
                durations.append(seconds)
            self.assertLess(max(durations), 1.0, "slowest of 100 GETs beside the trickled body")

            subscriber = Process([sys.executable, "-B", SUBSCRIBER, SERVICE + "notifications"])
            subscriber.wait_for('"event":"/api/v1/Veldran/notifications","status":"ok","type":"subscribe"')
            subscriber.wait_for('{"data":[')
            since = subscriber.count()
            start = time.monotonic()
            self.assertEqual(0, self.engine.sim("push", "EmergencyAssist", "notifications", '[{"type":1,"value":12}]'))
            subscriber.wait_for('"notificationId":41050', since=since)
            self.assertLess(time.monotonic() - start, 1.0, "switch-on to the subscriber beside the trickled body")

            # The trickled body itself was not waited for past its time-out.
            self.assertEqual([408], trickler.wait_for_answer(DEADLINE)[:1])
        finally:
            trickler.stopped.set()
            trickler.join(DEADLINE)
            if subscriber:
                subscriber.stop()

    def test_a_write_from_another_address_is_403_without_its_body_being_waited_for(self):
        with connect(OTHER_ADDRESS) as client:
            start = time.monotonic()
            client.sendall(request("POST", SERVICE + "channels", [("Content-Type", "application/json"),
                                                                   ("Content-Length", "100")], b"{"))
            answer = receive(client)
            self.assertLess(time.monotonic() - start, 1.0)
            self.assertEqual(403, answer.status if answer else None)
            self.assertTrue(closed_by_server(client))

    def test_a_declared_body_over_a_mebibyte_is_413_at_once(self):
        answer, seconds = exchange(request("POST", SERVICE + "channels", [("Content-Type", "application/json"),
                                                                           ("Content-Length", str(2 * 1024 * 1024))],
                                           b"{" * 10))
        self.assertEqual(413, answer.status if answer else None)
        self.assertLess(seconds, 1.0)

    def test_connections_trickling_heads_from_one_address_leave_the_others_served(self):
        self.assertEqual(200, self.get()[0].status)
        resting = self.engine.threads()
        flood = []

        def flood_with(count):
            """Opens count connections from the flooding address, each sending a byte of a head;
            how many of them stay open (the others are closed at once)."""
            opened = []
            for _ in range(count):
                client = connect(OTHER_ADDRESS)
                send(client, b"G")
                opened.append(client)
            flood.extend(opened)
            pending = list(opened)
            deadline = time.monotonic() + 2.0
            while pending and time.monotonic() < deadline:
                readable, _, _ = select.select(pending, [], [], max(0.0, deadline - time.monotonic()))
                for client in readable:
                    self.assertTrue(closed_by_server(client, 0))
                    pending.remove(client)
            return len(pending)
        try:
            start = time.monotonic()
            held = flood_with(200)
            if time.monotonic() - start < 5.0:
                self.assertEqual(64, held, "connections of one address held open")
            # Its heads are due 10 s after their start: while the flood lasts, the address is
            # kept at its limit, so that its next connection is refused.
            self.assertLessEqual(held, 64)
            while held < 64:
                held += flood_with(1)
            self.assertEqual(0, flood_with(1))
            busy = self.engine.threads()

            answer, seconds = self.get()
            self.assertEqual(200, answer.status if answer else None)
            self.assertLess(seconds, 1.0, "a GET from another address beside the flood")
            answer, seconds = self.get(source=OTHER_ADDRESS)
            self.assertIsNone(answer, "a GET from the flooding address is refused")
            self.assertLess(seconds, 1.0)
        finally:
            for client in flood:
                client.close()
        deadline = time.monotonic() + DEADLINE
        while self.engine.threads() > resting and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertLessEqual(self.engine.threads(), resting,
                             "threads: %d at rest, %d during the flood" % (resting, busy))

    def test_malformed_requests_are_answered_with_their_status_before_any_work(self):
        def post(fields, body=b""):
            return request("POST", SERVICE + "channels", [("Content-Type", "application/json")] + fields, body)
        cases = [
            (request("GET", SERVICE + "channeltypes", version="HTTP/1.0"), 200),
            (request("GET", SERVICE + "channeltypes", version="HTTP/9.9"), 505),
            (b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505),
            (request("GET", SERVICE + "channeltypes", version="HTTP/1."), 400),
            (post([("Content-Length", "abc")]), 400),
            (post([("Content-Length", "18446744073709551616")]), 400),
            (post([("Content-Length", "2, 2")], b"{}"), 400),
            (post([("Content-Length", "-1")]), 400),
            (post([("Content-Length", "2"), ("Content-Length", "2")], b"{}"), 400),
            (post([("Transfer-Encoding", "chunked"), ("Content-Length", "5")], b"0\r\n\r\n"), 400),
            (post([("Transfer-Encoding", "gzip")], b"{}"), 501),
            (post([("Transfer-Encoding", "chunked")], b"zz\r\n{}\r\n0\r\n\r\n"), 400),
            (post([("Content-Encoding", "gzip"), ("Content-Length", "10")], b"not gzip!!"), 400),
            (post([("Content-Encoding", "deflate"), ("Content-Length", "10")], b"not zlib!!"), 400),
        ]
        for data, status in cases:
            with connect() as client:
                client.sendall(data)
                answer = receive(client)
                self.assertEqual(status, answer.status if answer else None, data[:60])
                if status != 200:
                    self.assertTrue(closed_by_server(client), data[-40:])
        self.assertEqual([], json.loads(self.get("channels")[0].body)["data"])

    def test_a_channel_name_of_a_megabyte_is_refused_with_400(self):
        channel_type = json.loads(self.get()[0].body)["data"][0]["uri"]

        def create(name, coding=None):
            body = ('{"channeltype":"%s","name":"%s","active":true}' % (channel_type, name)).encode()
            fields = [("Content-Type", "application/json")]
            if coding:
                body = gzip.compress(body)
                fields.append(("Content-Encoding", coding))
            fields.append(("Content-Length", str(len(body))))
            return exchange(request("POST", SERVICE + "channels", fields, body))[0]
        for coding in (None, "gzip"):
            answer = create("n" * 1000000, coding)
            self.assertEqual(400, answer.status if answer else None, coding)
        self.engine.wait_for('POST refused: a text of "name" is longer than 256 bytes')
        self.assertEqual(201, create("n" * 256).status)
        self.assertEqual(["n" * 256], [channel["name"] for channel in json.loads(self.get("channels")[0].body)["data"]])

    def websocket_errors(self):
        """The engine's warnings and errors about WebSocket connections, for a failure's message."""
        return "\n".join(line[:200] for line in self.engine.lines
                         if ("Warning: " in line or "Error: " in line) and "ebsocket" in line)

    def test_a_subscribe_is_acknowledged_while_connections_of_one_address_flood_large_messages(self):
        """Sixteen connections send 8 MiB each in requests of a mebibyte and read nothing: twice what
        the engine holds of received messages. While they are held back, another client's subscribe
        is acknowledged; once they read, every request they sent has its acknowledgement."""
        count, size = 8, 1024 * 1024 - 100
        kinds = ("subscribe", "unsubscribe")
        messages = [flood.client_frame(flood.request_payload(kind, flood.CHANNELTYPES, size)) for kind in kinds]
        flooders = [flood.Flooder(flood.Connection(), messages, count) for _ in range(16)]
        subscriber = flood.Connection()
        try:
            lines = self.engine.count()
            for flooder in flooders:
                flooder.start()
            deadline = time.monotonic() + DEADLINE
            while sum(flooder.bytes for flooder in flooders) < 64 * 1024 * 1024 and time.monotonic() < deadline:
                time.sleep(0.05)
            seconds = subscriber.acknowledgement("subscribe", flood.CHANNELTYPES)
            holding = sum(flooder.is_alive() for flooder in flooders)
            self.assertLess(seconds, 10.0, "the subscribe beside the flood")
            self.assertGreater(holding, 0, "the flood held while the subscribe was acknowledged")

            for flooder in flooders:
                flooder.join(DEADLINE)
                self.assertEqual(count, flooder.sent, self.websocket_errors())
            for flooder in flooders:
                flooder.connection.socket.settimeout(DEADLINE)
                acknowledged = []
                while len(acknowledged) < count:
                    answer = flooder.connection.reply()
                    self.assertIsNotNone(answer, "acknowledgements %s; %s" % (acknowledged, self.websocket_errors()))
                    if answer.get("type") != "data":
                        acknowledged.append((answer.get("type"), answer.get("status")))
                self.assertEqual([(kinds[i % 2], "ok") for i in range(count)], acknowledged)
            # Each request shows in the log with its first KiB at most: in one line, not in a
            # thousand pieces.
            padded = sum("x" * 100 in line for line in self.engine.lines[lines:])
            self.assertLessEqual(padded, 16 * count)
        finally:
            for flooder in flooders:
                flooder.stop()
                flooder.connection.close()
            subscriber.close()

    def test_a_subscribe_with_a_too_long_event_is_refused_and_its_connection_served_on(self):
        """An event one byte past 8 KiB is a bad subscription (400); the same connection then
        subscribes with an event of 8 KiB and with a short one."""
        def event(size):
            head = flood.CHANNELTYPES + "?$fields=k"
            return head + "x" * (size - len(head))

        def answer(connection, kind, subscribed):
            connection.send(flood.TEXT, json.dumps({"type": kind, "event": subscribed}).encode())
            while True:
                reply = connection.reply()
                self.assertIsNotNone(reply, "closed; %s" % self.websocket_errors())
                if reply.get("type") != "data":
                    return reply.get("type"), reply.get("code"), reply.get("message"), reply.get("status")

        connection = flood.Connection()
        connection.socket.settimeout(DEADLINE)
        try:
            self.assertEqual(("error", 400, "Bad subscription.", None), answer(connection, "subscribe", event(8193)))
            self.assertEqual(("subscribe", None, None, "ok"), answer(connection, "subscribe", event(8192)))
            self.assertEqual(("subscribe", None, None, "ok"), answer(connection, "subscribe", flood.CHANNELTYPES))
        finally:
            connection.close()

    def test_a_client_that_writes_a_whole_message_past_4_mib_before_it_reads_gets_close_1009(self):
        """A client that writes all of a message and only then reads, as npm ws does: the engine
        refuses the message as soon as its frame announces more than 4 MiB and drops the rest of it
        while the connection lingers, so that the write goes through and the client then reads
        CLOSE 1009 and the end of the stream (today's engine resets the connection under the write:
        a broken pipe)."""
        connection = flood.Connection()
        connection.socket.settimeout(DEADLINE)
        try:
            connection.socket.sendall(flood.client_frame(b"x" * (flood.MESSAGE_LIMIT + 1)))
            self.assertEqual((CLOSE, struct.pack("!H", 1009)), connection.receive())
            self.assertEqual(b"", connection.socket.recv(1))
        finally:
            connection.close()
        self.engine.wait_for("sent a message of more than %d bytes. Removing connection." % flood.MESSAGE_LIMIT)

    def test_a_search_value_as_long_as_an_event_may_be_is_subscribed_and_answered_as_a_get(self):
        """An event of 8 KiB made of a path and one search value (today's engine refuses a query
        past 1060 bytes with 400 "Subscription can not be added" and an error line): acknowledged,
        its data is what a GET of the same URL answers, and the engine logs no fault of its own."""
        path = "channeltypes?name="
        names = ["PrimaryDisplay"]
        while len(SERVICE + path + ",".join(names)) < 8192 - 8:
            names.insert(0, "n%06d" % len(names))
        query = path + ",".join(names)
        query += "," + "x" * (8192 - len(SERVICE + query) - 1)
        self.assertEqual(8192, len(SERVICE + query))
        answer, _ = self.get(query)
        self.assertEqual(200, answer.status if answer else None)
        expected = json.loads(answer.body)["data"]
        self.assertEqual(["PrimaryDisplay"], [kind["name"] for kind in expected])

        connection = flood.Connection()
        connection.socket.settimeout(DEADLINE)
        try:
            connection.acknowledgement("subscribe", SERVICE + query)
            data = connection.reply()
        finally:
            connection.close()
        self.assertEqual(("data", expected), (data.get("type"), data.get("data")))
        self.assertEqual([], [line for line in self.engine.lines if "invalid characteristic" in line])

    # A connection's subscriptions to pages of the channels past their end, and how long another
    # client changes a channel beside them as fast as it can.
    OUT_OF_RANGE_PAGES = 8
    CHANGING = 3.0

    def test_the_lines_that_subscriptions_to_pages_out_of_range_make_stay_within_their_connections_limit(self):
        """Each load of a page past the end of the channels logs "Paging offset value N outside of
        range": the loads of a connection's subscriptions, at every change of a channel, log at most
        its limit of 5 lines a second and the count of the rest, which comes at its close (today's
        engine logs every load, about 10,000 lines a second for 1024 such subscriptions)."""
        client = flood.Http()
        channel = client.create_channels(count=2, name_bytes=16)[0]
        reader = flood.Reader(flood.Connection())
        reader.start()
        try:
            events = [SERVICE + "channels?$offset=%d" % (500 + page) for page in range(self.OUT_OF_RANGE_PAGES)]
            result = flood.subscribe_all(reader, events, DEADLINE)
            self.assertEqual(len(events), result.acknowledged, str(result))
            since = self.engine.count()
            start = time.monotonic()
            changes = 0
            while time.monotonic() - start < self.CHANGING:
                client.update(channel, active=changes % 2 == 1)
                changes += 1
        finally:
            reader.stop()
            reader.connection.close()
            client.close()
        self.engine.wait_for("log lines about the WebSocket connection of", since=since)
        seconds = time.monotonic() - start
        with self.engine.changed:
            lines = self.engine.lines[since:]
        paging = [line for line in lines if "Paging offset value " in line]
        left_out = [int(re.search(r"Left out (\d+) log lines about the WebSocket connection of", line).group(1))
                    for line in lines if "log lines about the WebSocket connection of" in line]
        bound = 5 * (int(seconds) + 2)
        self.assertLessEqual(len(paging), bound, "%d lines in %.1f s of %d changes (%d left out)"
                             % (len(paging), seconds, changes, sum(left_out)))
        self.assertGreater(sum(left_out), len(paging), "the loads were held back, not missing")

    # The longest another client's subscribe may wait beside clients that repeat a search of
    # many wildcard values: such a GET takes about 0.02 s with AddressSanitizer, so this leaves
    # room for shared cores; today's engine takes 1.1 s a GET.
    SEARCH_BESIDE_BOUND = 0.5

    def test_a_subscribe_is_acknowledged_within_half_a_second_while_clients_repeat_a_search_of_many_wildcard_values(self):
        """Four clients repeat a GET of 256 channels (names of 256 bytes, each with a "0" and none
        ending with it) searching "%0,%0,...", a value of 8 KiB: equal values count once and a text
        is matched in one pass, so that the list answers what one value does at about the cost of a
        plain value of its length, and another client's subscribes and unsubscribes are
        acknowledged within SEARCH_BESIDE_BOUND each while the GETs go on (today's engine matches
        each of the 2,731 values on its own: 1.1 s a GET with AddressSanitizer, and a subscribe
        waits for the one under way)."""
        client = flood.Http()
        client.create_channels()
        client.close()
        values = ["%0"] * ((8192 + 1) // len("%0,"))
        search = "channels?$q=" + ",".join(values).replace("%", "%25")
        one, _ = self.get("channels?$q=%250")
        answer, _ = self.get(search)
        self.assertEqual((200, 200), (one.status, answer.status if answer else None))
        self.assertEqual(json.loads(one.body)["data"], json.loads(answer.body)["data"])

        stopped = threading.Event()
        answered = threading.Condition()
        statuses = []

        def repeat():
            while not stopped.is_set():
                got, _ = self.get(search)
                with answered:
                    statuses.append(got.status if got else None)
                    answered.notify_all()
        repeaters = [threading.Thread(target=repeat, daemon=True) for _ in range(4)]
        subscriber = flood.Connection()
        subscriber.socket.settimeout(self.SEARCH_BESIDE_BOUND)
        seconds, late = [], None
        try:
            for repeater in repeaters:
                repeater.start()
            with answered:
                self.assertTrue(answered.wait_for(lambda: statuses, DEADLINE), "no GET of the search answered")
                since = len(statuses)
            # Until the clients have been answered twice each meanwhile, and at least ten times.
            while len(seconds) < 10 or len(statuses) < since + 2 * len(repeaters):
                kind = ("subscribe", "unsubscribe")[len(seconds) % 2]
                try:
                    seconds.append(subscriber.acknowledgement(kind, flood.CHANNELTYPES))
                except socket.timeout:
                    late = kind
                    break
        finally:
            stopped.set()
            for repeater in repeaters:
                repeater.join(DEADLINE)
            subscriber.close()
        figures = "%d acknowledgements, slowest %.3f s; %d GETs of the search answered, %d of them meanwhile" % (
            len(seconds), max(seconds, default=float("nan")), len(statuses), len(statuses) - since)
        self.assertIsNone(late, "a %s not acknowledged within %g s: %s" % (late, self.SEARCH_BESIDE_BOUND, figures))
        self.assertEqual({200}, set(statuses), figures)

    def subscribes_after_peers_close_in_the_middle_of_a_message(self, at_once):
        """PEERS peers each write a non-final fragment of nearly the longest message and a CLOSE
        frame in one write: what they held ends with their connections, so that another client's
        subscribe of a mebibyte and a new connection's subscribe are acknowledged afterwards."""
        client = flood.Connection()
        peers = flood.ClosingPeers(PEERS, at_once)
        newcomer = None
        try:
            peers.run(DEADLINE)
            self.assertIsNotNone(client.acknowledged_within(DEADLINE, "subscribe", flood.CHANNELTYPES, MEBIBYTE),
                                 "a subscribe of a mebibyte after the closing peers (%s); %s"
                                 % (peers, self.websocket_errors()))
            newcomer = flood.Connection()
            self.assertIsNotNone(newcomer.acknowledged_within(DEADLINE, "subscribe", flood.CHANNELTYPES),
                                 "a new connection's subscribe after the closing peers (%s); %s"
                                 % (peers, self.websocket_errors()))
        finally:
            peers.close()
            client.close()
            if newcomer:
                newcomer.close()

    def test_subscribes_are_acknowledged_after_peers_one_after_another_close_in_the_middle_of_a_message(self):
        self.subscribes_after_peers_close_in_the_middle_of_a_message(at_once=False)

    def test_subscribes_are_acknowledged_after_peers_at_once_close_in_the_middle_of_a_message(self):
        self.subscribes_after_peers_close_in_the_middle_of_a_message(at_once=True)

    def test_a_large_subscribe_is_acknowledged_after_peers_fall_silent_in_the_middle_of_a_message(self):
        """PEERS peers each send SILENT_BYTES of one frame of the longest message and then nothing,
        the first of them reading a periodic subscription (see websocket_flood.SilentPeers):
        their messages are not waited for past the read time-out, whether or not the engine held
        their reading back, and another client's subscribe of a mebibyte is acknowledged."""
        client = flood.Connection()
        peers = flood.SilentPeers(PEERS, SILENT_BYTES)
        try:
            peers.run(DEADLINE)
            seconds = client.acknowledged_within(SILENT_DEADLINE, "subscribe", flood.CHANNELTYPES, MEBIBYTE)
            self.assertIsNotNone(seconds, "a subscribe of a mebibyte after the silent peers' last byte (%s); %s"
                                 % (peers, self.websocket_errors()))
        finally:
            peers.close()
            client.close()

class WebSocketCostTest(EngineTestCase):
    """What a WebSocket client can make the engine hold or spend, against the engine at rest
    (flood.AT_REST), so that nothing changes in the service but what the test does.

    Where the engine is built with AddressSanitizer, its quarantine of freed memory is kept to
    1 MB for these tests: the default quarantine (256 MB) keeps freed blocks resident, so that
    what the engine has let go of would count as what it holds."""

    # The longest a small subscribe may wait for its acknowledgement beside a text of many
    # requests: twice the engine's target of 1 s, for AddressSanitizer on two cores shared
    # with other tests. Today's engine handles the whole text before it (25 to 53 s in
    # Release, about 100 s with AddressSanitizer).
    ACKNOWLEDGEMENT_BOUND = 2.0
    # How long the subscribes are sampled while the text is handled.
    SAMPLED = 10.0
    SUBSCRIPTIONS = 1024
    KEPT_BOUND = 64 * 1000 * 1000
    # How long a channel changes beside a slow reader of many pages: the first changes, which
    # find every page changed, and steady ones after them.
    CHANGE_SECONDS = 15.0

    def environment(self):
        return {"ASAN_OPTIONS": ":".join(option for option in (os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=1")
                                         if option)}

    def setUp(self):
        super().setUp()
        for command in flood.AT_REST:
            self.assertEqual(0, self.engine.sim(*command), command)

    def settled_resident_bytes(self):
        return flood.settled_resident_bytes(self.engine.process.pid, DEADLINE, 1.0)

    def test_1024_subscriptions_to_a_large_page_keep_at_most_64_mb(self):
        """One connection's 1024 subscriptions to a page of 100 channels of 256-byte names (an
        answer of 54 KB), each with a fragment of its own, cost the engine at most 64 MB of memory
        over what it held before them: a subscription keeps what it needs to tell a change, not
        its last answer (today's engine: about 330 MB in Release, 500 MB with AddressSanitizer).
        The cost of 1024 subscriptions to the channel types (answers of 0.7 KB) is shown beside
        it."""
        client = flood.Http()
        client.create_channels()
        client.close()
        readers = []

        def subscribed(event):
            """1024 subscriptions to the event on a new connection that reads what comes; what
            they cost (the resident size's growth)."""
            before = self.settled_resident_bytes()
            readers.append(flood.Reader(flood.Connection()))
            readers[-1].start()
            result = flood.subscribe_all(readers[-1], flood.distinct_events(event, self.SUBSCRIPTIONS), DEADLINE)
            self.assertEqual(self.SUBSCRIPTIONS, result.acknowledged, "subscribes to %s: %s" % (event, result))
            readers[-1].quiet_for(1.0, DEADLINE)
            return self.settled_resident_bytes() - before
        try:
            light = subscribed(flood.CHANNELTYPES)
            heavy = subscribed(flood.LARGE_PAGE)
        finally:
            for reader in readers:
                reader.stop()
                reader.connection.close()
        self.assertLessEqual(heavy, self.KEPT_BOUND,
                             "1024 subscriptions to %s (%d channels of %d-byte names): %.1f MB over the engine "
                             "before them (bound %.0f MB); 1024 to %s: %.1f MB"
                             % (flood.LARGE_PAGE, flood.CHANNELS, flood.NAME_BYTES, heavy / 1e6,
                                self.KEPT_BOUND / 1e6, flood.CHANNELTYPES, light / 1e6))

    def test_small_subscribes_are_acknowledged_within_2_s_while_another_client_sends_a_text_of_many_objects(self):
        """While the engine handles a text of 4 MiB made of empty JSON objects, one a line (1,398,101
        requests, each refused), from a client that reads its answers, another client's small
        subscribes and unsubscribes are acknowledged within ACKNOWLEDGEMENT_BOUND each: the
        engine takes the requests of a message in turns with other clients', not the whole
        message at once. They are sampled for SAMPLED seconds of the text's handling."""
        objects = flood.ObjectFlood()
        subscriber = flood.Connection()
        subscriber.socket.settimeout(self.ACKNOWLEDGEMENT_BOUND)
        seconds, during, late = [], 0, None

        def figures():
            return ("%d acknowledgements, slowest %.3f s; %d of %d objects answered; the text's client %s"
                    % (len(seconds), max(seconds, default=float("nan")), objects.answered(), flood.OBJECTS,
                       "reading" if objects.drain.is_alive() else "ended"))
        try:
            objects.start()
            deadline = time.monotonic() + DEADLINE
            while not objects.answered() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertGreater(objects.answered(), 0, "the text's first objects answered")
            end = time.monotonic() + self.SAMPLED
            while time.monotonic() < end and not objects.done() and not late:
                kind = ("subscribe", "unsubscribe")[len(seconds) % 2]
                try:
                    seconds.append(subscriber.acknowledgement(kind, flood.CHANNELTYPES))
                except socket.timeout:
                    late = kind
                if not late and not objects.done() and objects.drain.is_alive():
                    during += 1
                time.sleep(0.1)
            self.assertIsNone(late, "a %s not acknowledged within %g s beside the text of many objects: %s"
                              % (late, self.ACKNOWLEDGEMENT_BOUND, figures()))
            self.assertGreater(during, 0, "no subscribe was acknowledged while the text was handled: " + figures())
            self.assertLessEqual(max(seconds), self.ACKNOWLEDGEMENT_BOUND, figures())
        finally:
            objects.close()
            subscriber.close()

    def slow_reader_of_distinct_pages_while_a_channel_changes(self):
        """One connection subscribes SUBSCRIPTIONS times, each to a page of the channels of its
        own (flood.distinct_pages: no two share a load), reading everything meanwhile; then it
        reads 64 KiB every 2 to 5 s while a channel on every page changes every 100 ms for
        CHANGE_SECONDS, taking bytes often enough that the engine's write time-out keeps it. What
        that cost (the peak resident size over the engine before the changes) and the
        acknowledgements of other clients meanwhile (flood.ChangesBeside), with the readers for
        the figures."""
        client = flood.Http()
        channels = client.create_channels()
        client.close()
        readers = flood.PageReaders(1, self.SUBSCRIPTIONS, deadline=DEADLINE,
                                    receive_buffer=flood.Connection.SLOW_READER_BUFFER)
        try:
            self.assertEqual(self.SUBSCRIPTIONS, readers.acknowledged(), str(readers))
            readers.quiet_for(1.0, DEADLINE)
            before = self.settled_resident_bytes()
            readers.pace(64 * 1024, 2.0, 5.0)
            beside = flood.ChangesBeside(self.engine.process.pid, channels[0])
            beside.run(self.CHANGE_SECONDS)
        finally:
            readers.close()
        return beside.peak - before, beside, readers

    def test_a_slow_reader_of_1024_distinct_pages_costs_at_most_64_mb_while_a_channel_on_them_changes(self):
        """A change marks the slow reader's subscriptions; their answers are loaded as the reader
        has room for them, not all at once and held (today's engine: about 250 MB more in Release
        at the first changes, 355 to 370 MB with AddressSanitizer)."""
        growth, beside, readers = self.slow_reader_of_distinct_pages_while_a_channel_changes()
        self.assertLessEqual(growth, self.KEPT_BOUND,
                             "peak %.1f MB over the engine before the changes (bound %.0f MB); %s; the reader: %s"
                             % (growth / 1e6, self.KEPT_BOUND / 1e6, beside, readers))

    def test_subscribes_are_acknowledged_within_2_s_beside_a_slow_reader_of_1024_distinct_pages_that_change(self):
        """Another client's small subscribes and a new connection's subscribe wait for one load at
        most, not for every page of the slow reader (today's engine: up to 2.7 s in Release; with
        AddressSanitizer small subscribes refused with 503 after 5 s, a new connection's up to
        4.3 s)."""
        growth, beside, readers = self.slow_reader_of_distinct_pages_while_a_channel_changes()
        figures = "%s; the reader: %s; peak %.1f MB over the engine before the changes" % (beside, readers,
                                                                                           growth / 1e6)
        self.assertEqual(0, beside.unanswered(), figures)
        self.assertLessEqual(beside.slowest(), self.ACKNOWLEDGEMENT_BOUND, figures)


class DisplayLatencyTest(EngineTestCase):
    """How soon a display client sees what the engine decides while other WebSocket clients keep
    it busy: the vehicle services are offered, clamp 15 is off (flood.AT_REST), and the channels
    are of the four channel types in turn."""

    # The longest from a warning's switch-on to a display's update of the channel that shows it
    # and of the warning's presentation: one and a half times the target in Release (0.5 s), for
    # AddressSanitizer on two cores shared with other tests (about 0.1 s here). An engine that
    # serves the display's marks in turn with the marks of the other connections' pages, a load
    # of a page of 100 channels each, shows it after about 1.5 s.
    SHOWN_BOUND = 0.75
    CONNECTIONS = 56
    PAGES = 16
    CHANNELS = 100
    # Pages of all the channels (two limits: 16 pages on each of 56 connections, no two alike).
    PAGE_LIMITS = (99, 100)
    # How long a channel on every page changes before the switch-on, so that every page is marked.
    CHANGE_SECONDS = 3.0

    def setUp(self):
        super().setUp()
        for command in (("offer", "--all"),) + flood.AT_REST:
            self.assertEqual(0, self.engine.sim(*command), command)

    def test_a_display_sees_a_warning_within_0_75_s_while_the_pages_of_56_connections_are_marked(self):
        """CONNECTIONS connections, each with PAGES subscriptions to pages of the channels of their
        own (flood.distinct_pages: a load each) and reading everything, while a channel on every
        page changes every 100 ms; then the warning is switched on: the display, subscribed to
        the notifications with autosubscribe and to a PrimaryDisplay channel, sees the channel show
        it and the warning's presentation start within SHOWN_BOUND. What the engine wrote goes
        ahead of the marks of the pages, and the output module's writes wait for none of them."""
        client = flood.Http()
        channels = client.create_channels(self.CHANNELS, types=flood.CHANNEL_TYPES)
        client.close()
        display = flood.Display(channels[0])
        display.start()
        readers = changes = None
        try:
            self.assertTrue(display.wait_until_updated(DEADLINE), "the display's subscriptions got no data")
            readers = flood.PageReaders(self.CONNECTIONS, self.PAGES, deadline=DEADLINE, limits=self.PAGE_LIMITS)
            self.assertEqual(self.CONNECTIONS * self.PAGES, readers.acknowledged(), str(readers))
            changes = flood.Changes(channels[1])
            changes.start()
            changes.stopped.wait(self.CHANGE_SECONDS)
            lines, since = self.engine.count(), time.monotonic()
            self.assertEqual(0, self.engine.sim(*flood.WARNING_ON))
            display.sightings.wait_for([flood.SHOWN, flood.STARTED], DEADLINE)
            figures = "the display saw %s; the output module's writes: %s; %s; the readers: %s" % (
                display.sightings.text(since), flood.WarningWrites(self.engine.lines[lines:]).text(
                    time.time() - (time.monotonic() - since)), changes, readers)
            for sight in (flood.SHOWN, flood.STARTED):
                seconds = display.sightings.seconds(sight, since)
                self.assertIsNotNone(seconds, figures)
                self.assertLessEqual(seconds, self.SHOWN_BOUND, figures)
        finally:
            if changes is not None:
                changes.stop()
            if readers is not None:
                readers.close()
            display.stop()

class Subscriber(threading.Thread):
    """A display client on Debian's python3-websockets: one connection that sends its requests and
    hands every message to seen(message), which keeps what the client shows of each subscription
    in views (one per key); views is guarded by changed, notified after each message."""

    def __init__(self, requests):
        super().__init__(daemon=True)
        self.requests = requests
        self.views, self.changed = {}, threading.Condition()
        self.loop, self.socket, self.failure = asyncio.new_event_loop(), None, None

    def run(self):
        try:
            self.loop.run_until_complete(self.receive())
        except Exception as failure:  # reported by wait_for, which would wait in vain
            self.failure = failure
        finally:
            self.loop.close()
        with self.changed:
            self.changed.notify_all()

    async def receive(self):
        async with websockets.connect("ws://[::1]:%d/" % PORT, open_timeout=10) as socket:
            self.socket = socket
            for request in self.requests:
                await socket.send(json.dumps(request))
            async for message in socket:
                with self.changed:
                    self.seen(json.loads(message))
                    self.changed.notify_all()

    def seen(self, message):
        """Called under changed with each message as it comes."""
        raise NotImplementedError

    def wait_for(self, condition, deadline):
        """Waits until condition(views) holds, at most deadline seconds; whether it did."""
        with self.changed:
            return self.changed.wait_for(lambda: condition(self.views) or self.failure is not None, deadline) \
                and self.failure is None

    def stop(self):
        """Closes the connection, unless it has ended already, and waits for the thread."""
        if self.socket is not None:
            try:
                asyncio.run_coroutine_threadsafe(self.socket.close(), self.loop)
            except RuntimeError:  # the loop has ended and closed
                pass
        if self.ident is not None:
            self.join(DEADLINE)


class ListSubscriber(Subscriber):
    """One subscription to each query (below the service, without autosubscribe); the view of each
    is the ids of the last list it got."""

    def __init__(self, queries):
        events = {SERVICE + query: query for query in queries}
        super().__init__([{"type": "subscribe", "event": event} for event in events])
        self.events = events

    def seen(self, message):
        if message.get("type") == "data" and message.get("event") in self.events:
            self.views[self.events[message["event"]]] = ids(message["data"])


def ids(data):
    """The ids of a list's items in their order (a page's data is the list itself)."""
    return [item.get("id") for item in data]


class FollowingTestCase(EngineTestCase):
    """A display client's subscriptions (self.subscriber, a Subscriber that the test makes) against
    what GETs of the same resources answer (answers(), keyed as the subscriber's views), with the
    vehicle services offered and clamp 15 off (flood.AT_REST), so that nothing changes in the
    service but what the test does."""

    # A display sees its views follow within this of the GET answering the step (well under
    # 0.1 s here, with AddressSanitizer too; an engine that missed the change never does).
    FOLLOWED_BOUND = 1.0

    def setUp(self):
        super().setUp()
        for command in (("offer", "--all"),) + flood.AT_REST:
            self.assertEqual(0, self.engine.sim(*command), command)
        self.http = flood.Http()
        self.subscriber = None

    def tearDown(self):
        if self.subscriber is not None:
            self.subscriber.stop()
        self.http.close()
        super().tearDown()

    def answers(self):
        raise NotImplementedError

    def follow(self, name, shown):
        """Waits until a GET shows what the step did (shown = (key, test): test(answers()[key])),
        then until the subscriber's views equal answers(), asked again every 50 ms, for at most
        FOLLOWED_BOUND after that: (the seconds it took, None), or else (None, {key: (view,
        answer)}) of the views that equalled none of the answers meanwhile (of those that differed
        from the last answers, when each equalled one but never all at once: a view that followed
        may differ from answers asked just before a change it shows)."""
        key, test = shown
        deadline = time.monotonic() + DEADLINE
        while not test(self.answers()[key]):
            self.assertLess(time.monotonic(), deadline, "%s: a GET of %s never showed it" % (name, key))
            time.sleep(0.02)
        since, followed = time.monotonic(), set()
        while True:
            answered = self.answers()
            if self.subscriber.wait_for(lambda views: views == answered, 0.05):
                return time.monotonic() - since, None
            with self.subscriber.changed:
                views = dict(self.subscriber.views)
            followed.update(key for key, answer in answered.items() if views.get(key) == answer)
            if time.monotonic() - since > self.FOLLOWED_BOUND:
                differing = {key: (views.get(key), answer) for key, answer in answered.items()
                             if views.get(key) != answer}
                return None, {key: pair for key, pair in differing.items() if key not in followed} or differing


class ListSubscriptionTest(FollowingTestCase):
    """A display's subscriptions to lists of channels and notifications follow their queries: the
    items that come into a search, leave it or move by the sort key are sent, whatever member
    "$fields" shows; after each step every list equals what a GET of its query answers."""

    QUERIES = ("channels?$q=5", "channels?$fields=name&busyPrio=5", "channels?$fields=name&$q=5",
               "channels?$fields=name&$sortby=-busyPrio", "channels?$fields=active&busyPrio=5,7&$sortby=busyPrio",
               "notifications?$fields=notificationId&presentationState=presentation_started",
               "notifications?$q=presentation_started", "notifications?$fields=name&$q=%25started%25",
               "notifications?$fields=presentationState&notificationId=%d" % flood.WARNING_ID)

    def setUp(self):
        super().setUp()
        self.subscriber = ListSubscriber(self.QUERIES)

    def answers(self):
        """What a GET of each query answers: its list of ids."""
        lists = {}
        for query in self.QUERIES:
            status, answer = self.http.call("GET", query)
            self.assertEqual(200, status, (query, answer))
            lists[query] = ids(answer["data"])
        return lists

    def step(self, name, shown):
        """follow(), failing where a list did not follow: the seconds it took."""
        seconds, wrong = self.follow(name, shown)
        if wrong:
            self.fail("%s: after %.2f s the lists (subscribed, GET) %s" % (name, self.FOLLOWED_BOUND, wrong))
        return seconds

    def test_every_list_equals_a_get_of_its_query_after_each_step(self):
        """Three channels whose busyPrio moves them into, out of and along the lists, and a
        warning switched on (its presentation starts, then reaches its minimal time) and off."""
        channels = self.http.create_channels(3, name_bytes=8)
        self.subscriber.start()
        self.assertTrue(self.subscriber.wait_for(lambda lists: len(lists) == len(self.QUERIES), DEADLINE),
                        "the subscriptions got no data: %s" % self.subscriber.failure)
        first, second, third = channels
        took = {"subscribed": self.step("subscribed", ("channels?$q=5", lambda shown: shown == []))}
        steps = (
            ("first to 5", lambda: self.http.update(first, active=True, busyPrio=5),
             ("channels?$q=5", lambda shown: shown == [first])),
            ("second to 7", lambda: self.http.update(second, active=True, busyPrio=7),
             ("channels?$fields=name&$sortby=-busyPrio", lambda shown: shown[:2] == [second, first])),
            ("third to 5", lambda: self.http.update(third, active=True, busyPrio=5),
             ("channels?$q=5", lambda shown: sorted(shown) == sorted([first, third]))),
            ("first to 0", lambda: self.http.update(first, active=True, busyPrio=0),
             ("channels?$q=5", lambda shown: shown == [third])),
            ("second to 3", lambda: self.http.update(second, active=True, busyPrio=3),
             ("channels?$fields=name&$sortby=-busyPrio", lambda shown: shown[:2] == [third, second])),
            ("warning on", lambda: self.assertEqual(0, self.engine.sim(*flood.WARNING_ON)),
             ("notifications?$q=presentation_started", lambda shown: len(shown) == 1)),
            ("warning past its minimal time", lambda: None,
             ("notifications?$q=presentation_started", lambda shown: shown == [])),
            ("warning off", lambda: self.assertEqual(0, self.engine.sim(*flood.WARNING_OFF)),
             (self.QUERIES[-1], lambda shown: shown == [])))
        for name, action, shown in steps:
            action()
            took[name] = self.step(name, shown)
        print("seconds from a GET showing a step to every list showing it: %s" % ", ".join(
            "%s %.3f" % pair for pair in took.items()), file=sys.stderr)


def element_key(event):
    """An element subscription's event as a display compares it: its path and its query's members
    in their order, decoded."""
    path, _, query = event.partition("?")
    return path, tuple(urllib.parse.parse_qsl(query, keep_blank_values=True))


class DisplayViews(Subscriber):
    """A display client with lists subscribed with "autosubscribe" and element subscriptions of its
    own on one connection (the resources below the service, each a key of views). Its view of
    each, as a display builds it from the messages it gets:

    - An element subscription of its own: the data of its last "data" message of that event.
    - A list: the data of its last "data" message of the list's event, each item with the members
      of the element the list follows it by laid over its own, while the client follows that
      element. The list follows an item by the element subscription whose event is the item's
      "uri" with the "$fields" and "$expand" of the list's query (compared as element_key does;
      "/Veldran/channels/<id>?$fields=name,busyPrio" for ".../channels?$fields=name,busyPrio"),
      and the client follows it with the data of its last "data" message from the first one on,
      until an "unsubscribe" message names its event: that takes the element subscription back,
      and the item shows the list's members again. An "unsubscribe" whose event has no query
      names every element subscription of its path, as a client's unsubscribe does. Nothing else
      tells a display that an element subscription has ended: one taken back without its
      "unsubscribe" keeps its last data in the view, which then differs from a GET once the
      element changes (a list without a "paging" member is not sent again when only its items'
      members change)."""

    def __init__(self, lists, elements):
        events = {SERVICE + query: query for query in lists}
        own = {SERVICE + resource: resource for resource in elements}
        super().__init__([{"type": "subscribe", "event": event, "autosubscribe": True} for event in events]
                         + [{"type": "subscribe", "event": event} for event in own])
        self.lists, self.elements = events, own
        # The element query by which each list follows its items.
        self.follows = {query: tuple(pair for pair in element_key(query)[1] if pair[0] in ("$fields", "$expand"))
                        for query in lists}
        self.listed, self.followed, self.errors = {}, {}, []

    def seen(self, message):
        kind, event = message.get("type"), message.get("event", "")
        if kind == "data" and event in self.lists:
            self.listed[self.lists[event]] = message["data"]
        elif kind == "data" and event in self.elements:
            self.views[self.elements[event]] = message["data"]
        elif kind == "data":
            self.followed[element_key(event)] = message["data"]
        elif kind == "unsubscribe":
            path, query = element_key(event)
            self.followed = {key: data for key, data in self.followed.items()
                             if key[0] != path or (query and key[1] != query)}
        elif kind == "error":
            self.errors.append(message)
        for query, items in self.listed.items():
            self.views[query] = [dict(item, **self.followed.get((item.get("uri"), self.follows[query]), {}))
                                 for item in items]


def differences(view, answer):
    """What a view shows unlike a GET's answer, for a failure's message: member by member for an
    element, item by item (by name) for a list of the same items."""
    if isinstance(view, dict) and isinstance(answer, dict):
        return {member: (view.get(member), answer.get(member)) for member in sorted(set(view) | set(answer))
                if view.get(member) != answer.get(member)}
    if isinstance(view, list) and isinstance(answer, list) and ids(view) == ids(answer):
        return {item.get("name", item.get("id")): differences(item, other)
                for item, other in zip(view, answer) if item != other}
    return view, answer


class DisplayViewTest(FollowingTestCase):
    """What a display shows through lists with "autosubscribe" beside element subscriptions of its
    own on one connection (DisplayViews says how a view is built from the messages): after each
    step every view equals what a GET of its resource answers.

    Two lists of one collection, the second a search of the first's, follow the same items by
    element subscriptions of their own: one leaving the search is taken back for the second list
    alone. An element subscription with a search shows what a GET of its URL answers (the
    element, whatever the search), whatever a write's body holds."""

    CHANNELS = ("channels?$fields=name,busyPrio", "channels?$fields=name&busyPrio=5")
    NOTIFICATIONS = ("notifications?$fields=name,presentationState",
                     "notifications?$fields=name&presentationState=" + flood.STARTED)

    def setUp(self):
        super().setUp()
        # The channel that the steps write, and one beside it in the lists that nothing writes.
        self.channel = self.http.create_channels(2, name_bytes=8, types=("PrimaryDisplay",))[0]
        self.name = self.http.call("GET", "channels/" + self.channel)[1]["data"]["name"]
        # The channel as the client follows it itself, and with searches.
        self.elements = ("channels/" + self.channel, "channels/%s?busyPrio=5" % self.channel,
                         "channels/%s?$q=%s" % (self.channel, self.name))
        self.subscriber = DisplayViews(self.CHANNELS + self.NOTIFICATIONS, self.elements)

    def answers(self):
        """What a GET of each view's resource answers: its data."""
        answered = {}
        for resource in self.CHANNELS + self.NOTIFICATIONS + self.elements:
            status, answer = self.http.call("GET", resource)
            self.assertEqual(200, status, (resource, answer))
            answered[resource] = answer["data"]
        return answered

    def presentation(self, states):
        """A test of the first notification list's answer: its items' presentation states are states."""
        return self.NOTIFICATIONS[0], lambda shown: [item.get("presentationState") for item in shown] == states

    def written(self, **members):
        """A test of the channel's answer: it holds the members as written."""
        return self.elements[0], lambda shown: all(shown.get(member) == value for member, value in members.items())

    def write(self, **members):
        """A step that writes the members to the channel, shown once a GET of it holds them."""
        return ("channel %s" % json.dumps(members), lambda: self.http.update(self.channel, **members),
                self.written(**members))

    def confirm(self):
        """Confirms the warning as its user does (accepted once past its minimal presentation time)."""
        warning = self.http.call("GET", self.NOTIFICATIONS[0])[1]["data"][0]["id"]
        status, answer = self.http.call("POST", "notifications/" + warning, {"confirmedByUser": True})
        self.assertEqual(200, status, answer)

    def messages_until_answered(self, connection, number):
        """(type, event) of every message the connection gets before the answer to an unsubscribe of
        nothing (404): what the engine wrote for the requests sent before it, and updates."""
        marker = SERVICE + "channeltypes#nothing%d" % number
        connection.send(flood.TEXT, flood.request_payload("unsubscribe", marker))
        seen = []
        while True:
            message = connection.reply()
            self.assertIsNotNone(message, "the connection ended after %s" % seen)
            if message.get("event") == marker:
                return seen
            seen.append((message.get("type"), message.get("event")))

    def test_a_lists_element_event_that_the_display_subscribed_itself_is_counted_and_never_taken_back(self):
        """The display subscribes the channel itself with the very element event that the first
        channel list makes for it ("/Veldran/channels/<id>?$fields=name,busyPrio") and without a
        query, then that list with "autosubscribe": the list counts the first as the channel's
        element subscription (one acknowledgement of its event), and its unsubscribe with
        "autosubscribe" is answered first and then takes back, with its event, only the element
        subscription it made (of the other channel); both of the client's own go on showing the
        channel's writes (today's engine: the event is acknowledged twice, and the unsubscribe
        ends the client's own and the list's, those without their query, before its answer)."""
        uri = self.http.call("GET", "channels/" + self.channel)[1]["data"]["uri"]
        followed = [item["uri"] + "?$fields=name,busyPrio"
                    for item in self.http.call("GET", self.CHANNELS[0])[1]["data"]]
        own = (uri + "?$fields=name,busyPrio", SERVICE + "channels/" + self.channel)
        listed = SERVICE + self.CHANNELS[0]
        made = [event for event in followed if event != own[0]]
        connection = flood.Connection()
        connection.socket.settimeout(DEADLINE)
        try:
            for event in own:
                connection.send(flood.TEXT, flood.request_payload("subscribe", event))
            connection.send(flood.TEXT, flood.request_payload("subscribe", listed, autosubscribe=True))
            self.assertEqual([("subscribe", event) for event in own + (listed,) + tuple(made)],
                             [seen for seen in self.messages_until_answered(connection, 1) if seen[0] == "subscribe"])

            connection.send(flood.TEXT, flood.request_payload("unsubscribe", listed, autosubscribe=True))
            self.assertEqual([("unsubscribe", SERVICE + "channels")] + [("unsubscribe", event) for event in made],
                             [seen for seen in self.messages_until_answered(connection, 2) if seen[0] == "unsubscribe"])

            self.http.update(self.channel, active=True, busyPrio=6)
            shown = {}
            while set(shown) != set(own) or any(data.get("busyPrio") != 6 for data in shown.values()):
                message = connection.reply()
                self.assertIsNotNone(message, "the connection ended; shown %s" % shown)
                if message.get("type") == "data" and message.get("event") in own:
                    shown[message["event"]] = message["data"]
        finally:
            connection.close()

    def test_every_view_of_a_display_equals_a_get_after_each_step(self):
        """The channel's busyPrio moves it into the search of the second channel list, out of it,
        along and back (5, 6, 7, 5); it is made inactive and active again at 0. Then the warning,
        which both PrimaryDisplay channels show, is switched on (in the search of the second
        notification list), reaches its minimal presentation time (out of it), is confirmed and
        switched off. Each step is run whatever the one before showed, and the test fails at the
        end with every step and view that equalled no GET (today's engine: the first channel
        list's element subscription of the channel, taken back with the second list's without an
        "unsubscribe", keeps busyPrio 5 at 6 and at 0, until the first list subscribes it anew at
        a later write of busyPrio; the first notification list's keeps presentation_started past
        the minimal time; the channel's subscription with "busyPrio=5" misses the writes that do
        not set busyPrio 5, the engine's writes of what the channel shows among them, and the one
        with "$q=<name>" every write)."""
        self.subscriber.start()
        everything = len(self.CHANNELS + self.NOTIFICATIONS + self.elements)
        self.assertTrue(self.subscriber.wait_for(lambda views: len(views) == everything, DEADLINE),
                        "the subscriptions got no data: %s" % self.subscriber.failure)
        steps = (("subscribed", lambda: None, self.presentation([])),
                 self.write(active=True, busyPrio=5), self.write(active=True, busyPrio=6),
                 self.write(active=True, busyPrio=7), self.write(active=True, busyPrio=5),
                 self.write(active=False), self.write(active=True, busyPrio=0),
                 ("warning on", lambda: self.assertEqual(0, self.engine.sim(*flood.WARNING_ON)),
                  (self.NOTIFICATIONS[1], lambda shown: len(shown) == 1)),
                 ("warning past its minimal time", lambda: None, self.presentation([flood.MINIMAL])),
                 ("warning confirmed", self.confirm, self.presentation([flood.PRESENTATION_STATES[-1]])),
                 ("warning off", lambda: self.assertEqual(0, self.engine.sim(*flood.WARNING_OFF)),
                  self.presentation([])))
        took, wrong, before = {}, [], {}
        for number, (name, action, shown) in enumerate(steps):
            name = "%d %s" % (number, name)
            action()
            took[name], differed = self.follow(name, shown)
            shows = {key.replace(self.channel, "<channel>"): str(differences(view, answer))
                     for key, (view, answer) in (differed or {}).items()}
            wrong += ["%s: %s shows %s" % (name, key, text) for key, text in shows.items()
                      if before.get(key) != text]
            before = shows
        with self.subscriber.changed:
            errors = list(self.subscriber.errors)
        if wrong:
            self.fail("views that equalled no GET within %.2f s of one showing the step, as {member: (view, GET)} "
                      "(a view that shows the same as at the step before is left out):\n%s\nerrors the connection "
                      "got: %s" % (self.FOLLOWED_BOUND, "\n".join(wrong), errors))
        self.assertEqual([], errors)
        print("seconds from a GET showing a step to every view showing it: %s" % ", ".join(
            "%s %.3f" % pair for pair in took.items()), file=sys.stderr)


if __name__ == "__main__":
    enter_own_network_namespace()
    QEV, QEV_SIM, SUBSCRIBER = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
