"""Raw WebSocket clients of the engine's service "Veldran" on [::1]:29700, for the flood test
(web_interface_limits_end_to_end_test.py) and the flood probe (bench/engine_websocket_flood_bench.sh):
a connection that speaks the upgrade and the frames by hand, a flooder that sends its messages
back to back and reads nothing, and the acknowledgement of a well-behaved subscriber, timed.
"""

import json
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "external_libraries",
                                "ZunoLibs", "Projects", "ZunoSharedLibs", "CommunicationLib", "test"))
from zuno_test_server import CLOSE, PING, PONG, TEXT, RawClient  # noqa: E402

PORT = 29700
CHANNELTYPES = "/api/v1/Veldran/channeltypes"


def client_frame(payload):
    """One final text frame as a client sends it (masked)."""
    return RawClient.frame(TEXT, payload)


def padded_request(kind, event, size):
    """A valid request of the kind for the event, padded with a string member to size bytes."""
    text = json.dumps({"type": kind, "event": event, "pad": ""}, separators=(",", ":"))
    return (text[:-2] + "x" * (size - len(text)) + text[-2:]).encode()


class Connection(RawClient):
    """One WebSocket connection to the service."""

    def __init__(self):
        super().__init__(PORT, path="/")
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
        """The next text message as a JSON object; None when the connection ends."""
        while True:
            try:
                opcode, payload = self.receive()
            except OSError:
                return None
            if opcode == CLOSE:
                return None
            if opcode == TEXT:
                return json.loads(payload)

    def acknowledgement(self, kind, event):
        """Sends the request and reads until its acknowledgement (data messages in between are
        read on the way); the seconds that took."""
        start = time.monotonic()
        self.send(TEXT, json.dumps({"type": kind, "event": event}).encode())
        while True:
            answer = self.reply()
            if answer is None:
                raise ConnectionError("closed before the acknowledgement of " + kind)
            if answer.get("type") in (kind, "error"):
                if answer.get("status") != "ok":
                    raise AssertionError(answer)
                return time.monotonic() - start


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
