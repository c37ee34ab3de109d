#!/usr/bin/env python3
"""The web interface's WebSocket transport end to end: Debian's python3-websockets and a raw
socket against zuno-test-server on [::1], whose WebSocket service echoes each JSON message.

    websocket_end_to_end_test.py SERVER_BINARY [unittest arguments, e.g. UpgradeTest.test_x]

Each test starts its own server on a free port of [::1] and stops it by its pid.
"""

import asyncio
import json
import os
import socket
import struct
import sys
import unittest

import websockets

import zuno_test_server
from zuno_test_server import DEADLINE, Server

TEXT, CLOSE, PING, PONG = 0x1, 0x8, 0x9, 0xA


class RawClient:
    """Speaks the upgrade and the frames by hand, for a peer no client library imitates."""

    def __init__(self, port, key="dGhlIHNhbXBsZSBub25jZQ=="):
        self.socket = socket.create_connection(("::1", port), timeout=DEADLINE)
        self.socket.sendall(("GET /api/v1/svc HTTP/1.1\r\nHost: [::1]:%d\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                             % (port, key)).encode())
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            byte = self.socket.recv(1)
            if not byte:
                break
            head += byte
        self.response = head.decode("latin-1")
        self.port = self.socket.getsockname()[1]

    def send(self, opcode, payload=b""):
        """One final frame, masked as a client must."""
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            header = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 65536:
            header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        self.socket.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        """The next frame as (opcode, payload); the server's frames are not masked."""
        first, second = self._exactly(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack("!H", self._exactly(2))[0]
        elif length == 127:
            length = struct.unpack("!Q", self._exactly(8))[0]
        return first & 0x0F, self._exactly(length)

    def _exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.socket.recv(count - len(data))
            if not chunk:
                raise ConnectionError("connection closed")
            data += chunk
        return data

    def close(self):
        self.socket.close()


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
