#!/usr/bin/env python3
"""The web interface's WebSocket transport end to end: Debian's python3-websockets and a raw
socket against zuno-test-server on [::1], whose WebSocket service echoes each JSON message.

    websocket_end_to_end_test.py SERVER_BINARY [unittest arguments, e.g. UpgradeTest.test_x]

Each test starts its own server on a free port of [::1] and stops it by its pid.
"""

import asyncio
import json
import socket
import struct
import sys
import time
import unittest

import websockets

import zuno_test_server
from zuno_test_server import CLOSE, DEADLINE, FIN, PING, PONG, TEXT, RawClient, Server

MESSAGE_CAP = 4 * 1024 * 1024  # bytes of one received message


def closed_line(port, reason):
    return 'WebSocket closed [::1]:%d, reason "%s"' % (port, reason)


class ServerTestCase(unittest.TestCase):
    options = ()

    def setUp(self):
        self.server = Server(options=self.options)
        self.url = "ws://[::1]:%d/api/v1/svc" % self.server.port

    def tearDown(self):
        self.server.check_stop(self)

    def run_client(self, client):
        asyncio.run(asyncio.wait_for(client(), DEADLINE))


class UpgradeTest(ServerTestCase):
    def test_the_upgrade_is_answered_with_the_accept_of_the_key(self):
        client = RawClient(self.server.port)
        self.assertTrue(client.response.startswith("HTTP/1.1 101"), client.response)
        self.assertIn("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n", client.response)
        client.close()

    def test_a_ping_is_answered_with_a_pong_of_the_same_payload(self):
        async def client():
            async with websockets.connect(self.url) as ws:
                await asyncio.wait_for(await ws.ping(b"abc"), DEADLINE)
        self.run_client(client)

        raw = RawClient(self.server.port)
        raw.send(PING, b"")
        self.assertEqual((PONG, b""), raw.receive())
        raw.close()

    def test_two_messages_in_one_frame_are_handed_on_as_two(self):
        async def client():
            async with websockets.connect(self.url) as ws:
                await ws.send('{"a":1}\n{"b":2}')
                self.assertEqual(['{"a":1}', '{"b":2}'], [await ws.recv(), await ws.recv()])
        self.run_client(client)

    def test_a_close_is_answered(self):
        async def client():
            async with websockets.connect(self.url) as ws:
                port = ws.local_address[1]
                await ws.close()
                self.assertEqual(1000, ws.close_rcvd.code)
            return port
        port = asyncio.run(asyncio.wait_for(client(), DEADLINE))
        self.server.wait_for(closed_line(port, "normal shutdown"))


class FrameTest(ServerTestCase):
    """What the server takes as a client may send it: messages up to the cap whatever their size
    and however slowly their bytes come, empty ones, and upgrades without a handshake."""

    def test_messages_up_to_the_cap_are_answered_and_one_beyond_it_closes_with_1009(self):
        sizes = [("200 KiB", 200 * 1024, True), ("1 MiB", 1024 * 1024, True),
                 ("4 MiB - 100", MESSAGE_CAP - 100, True), ("4 MiB + 1", MESSAGE_CAP + 1, False)]

        async def client(size, answered):
            async with websockets.connect(self.url, max_size=None) as ws:
                message = "x" * size
                if answered:
                    await ws.send(message)
                    self.assertEqual(message, await ws.recv())
                else:
                    # The server refuses the message as soon as its frame announces its length, and
                    # drops the rest while the connection lingers: the send goes through, and the
                    # client then reads the CLOSE frame.
                    await ws.send(message)
                    with self.assertRaises(websockets.ConnectionClosed):
                        await ws.recv()
                    self.assertEqual(1009, ws.close_code)
        for name, size, answered in sizes:
            with self.subTest(name):
                self.run_client(lambda: client(size, answered))

    def test_a_frame_of_300_kb_sent_in_slow_pieces_is_received(self):
        client = RawClient(self.server.port)
        message = b"y" * 300000
        frame = RawClient.frame(TEXT, message)
        pieces = 10
        step = len(frame) // pieces + 1
        for start in range(0, len(frame), step):
            client.socket.sendall(frame[start:start + step])
            time.sleep(0.05)  # the pace of a slow sender, not a wait for an event
        self.assertEqual((TEXT, message), client.receive())
        client.close()

    def test_an_empty_text_frame_is_a_message_and_the_connection_stays(self):
        client = RawClient(self.server.port)
        client.send(TEXT, b"")
        self.assertEqual((TEXT, b""), client.receive())
        client.send(TEXT, b'{"after":1}')
        self.assertEqual((TEXT, b'{"after":1}'), client.receive())
        # Asked before this side closes: the server then logs the close, as it should.
        self.assertEqual(0, self.server.count("WebSocket closed [::1]:%d" % client.port))
        client.close()

    def test_an_upgrade_without_key_and_version_is_answered_400_at_once_and_closed(self):
        started = time.monotonic()
        client = RawClient(self.server.port, key=None)
        self.assertTrue(client.response.startswith("HTTP/1.1 400"), client.response)
        self.assertEqual(b"", client.socket.recv(1))  # the server closed the connection
        self.assertLess(time.monotonic() - started, 5.0)  # a stall of the keep-alive would be 60 s
        client.close()


class PingSupervisionTest(ServerTestCase):
    options = ("--websocket-ping-timeout", "100")

    def test_a_silent_peer_is_pinged_twice_and_removed_with_pong_timeout(self):
        client = RawClient(self.server.port)
        self.assertEqual([(PING, b""), (PING, b"")], [client.receive(), client.receive()])
        self.assertEqual(CLOSE, client.receive()[0])
        self.server.wait_for(closed_line(client.port, "PONG timeout"))
        client.close()


class SlowPeerTest(ServerTestCase):
    def test_a_peer_that_never_reads_is_dropped_and_the_others_are_served(self):
        stalled = RawClient(self.server.port)

        async def client():
            async with websockets.connect(self.url) as ws:
                await ws.send('{"before":1}')
                self.assertEqual('{"before":1}', await ws.recv())
                stalled.send(TEXT, json.dumps({"flood": 10 * 1024 * 1024}).encode())
                await asyncio.get_running_loop().run_in_executor(
                    None, self.server.wait_for, 'WebSocket closed [::1]:%d, reason' % stalled.port)
                await ws.send('{"after":2}')
                self.assertEqual('{"after":2}', await ws.recv())
                self.assertEqual(1, self.server.count("WebSocket closed"))
        self.run_client(client)
        stalled.close()

    def slot_given_back_at_once(self, wire, reason):
        """Beside 63 open connections from [::1], the address's 64th sends the wire bytes and reads
        nothing: its removal for the reason frees its slot at once, and a new connection from the
        address is admitted within a second of it."""
        held = [RawClient(self.server.port) for _ in range(63)]
        stalled = RawClient(self.server.port)
        try:
            self.assertTrue(all(client.response.startswith("HTTP/1.1 101") for client in held + [stalled]))
            refused = RawClient(self.server.port)
            self.assertEqual("", refused.response, "the address's 65th connection")
            refused.close()

            stalled.socket.sendall(wire)
            self.server.wait_for('WebSocket closed [::1]:%d, reason "%s"' % (stalled.port, reason))
            deadline = time.monotonic() + 1.0
            while True:
                newcomer = RawClient(self.server.port)
                newcomer.close()
                if newcomer.response.startswith("HTTP/1.1 101") or time.monotonic() >= deadline:
                    break
            self.assertTrue(newcomer.response.startswith("HTTP/1.1 101"), newcomer.response)
        finally:
            for client in held + [stalled]:
                client.close()

    def test_an_overflowed_connection_gives_its_address_slot_back_at_once(self):
        """It reads nothing of what it asked for: its send queue overflows."""
        self.slot_given_back_at_once(RawClient.frame(TEXT, json.dumps({"flood": 10 * 1024 * 1024}).encode()),
                                     "send queue overflow")

    def test_a_lingering_connection_holds_no_address_slot(self):
        """It announces a message past the cap and keeps its side open: refused with CLOSE 1009, its
        connection lingers to drop the rest of the message, holding no slot of its address."""
        self.slot_given_back_at_once(struct.pack("!BBQ", FIN | TEXT, 0x80 | 127, MESSAGE_CAP + 1) + bytes(4),
                                     "message too big")

    def test_an_open_websocket_costs_no_cpu_when_idle_after_a_frame(self):
        async def client():
            async with websockets.connect(self.url, ping_interval=None) as ws:
                await ws.send('{"one":"frame"}')
                self.assertEqual('{"one":"frame"}', await ws.recv())
                before = self.server.cpu_seconds()
                await asyncio.sleep(3)  # the measuring window, not a wait for an event
                self.assertLess(self.server.cpu_seconds() - before, 0.1)
        asyncio.run(client())


if __name__ == "__main__":
    zuno_test_server.BINARY = sys.argv.pop(1)
    unittest.main()
