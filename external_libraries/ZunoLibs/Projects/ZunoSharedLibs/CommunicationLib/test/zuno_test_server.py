"""A server tool (zuno-test-server, zuno-test-service) as a child process of an end-to-end test.

The test script sets BINARY from its command line. Each Server listens on a free port of [::1];
its log lines are collected as they come, commands go to its standard input, and it is stopped
by its pid. Process is the same for any command: the end-to-end tests of other programs use it.
"""

import json
import os
import socket
import struct
import subprocess
import threading

BINARY = None
DEADLINE = 20.0  # seconds for a server event to show
CONTINUATION, TEXT, CLOSE, PING, PONG = 0x0, 0x1, 0x8, 0x9, 0xA
FIN = 0x80


def set_up_other_address(address):
    """Only in a network namespace of the test's own: the loopback interface up and address on a
    veth device, a client address that is not a loopback address."""
    for command in (["ip", "link", "set", "lo", "up"],
                    ["ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"],
                    ["ip", "link", "set", "v0", "up"],
                    ["ip", "link", "set", "v1", "up"],
                    ["ip", "addr", "add", address + "/64", "dev", "v0", "nodad"]):
        subprocess.run(command, check=True)


def free_port():
    with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
        probe.bind(("::1", 0))
        return probe.getsockname()[1]


class Answer:
    """A curl answer: status, header fields (names in lower case) and raw body."""

    def __init__(self, returncode, stdout):
        self.exit_code = returncode
        head, _, self.body = stdout.partition(b"\r\n\r\n")
        # After a 100 Continue the final header follows.
        while head.startswith(b"HTTP/1.1 100"):
            head, _, self.body = self.body.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        self.status = int(lines[0].split()[1]) if lines and lines[0].startswith("HTTP/") else None
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers[name.strip().lower()] = value.strip()

    def header(self, name):
        return self.headers.get(name.lower())

    def json(self):
        return json.loads(self.body)


def curl_command(url, *options):
    """The curl command line of one exchange that prints the answer's header and body."""
    return ["curl", "-s", "-g", "-i", "--path-as-is", "--max-time", "20"] + list(options) + [url]


def curl(url, *options):
    """One curl exchange."""
    result = subprocess.run(curl_command(url, *options), capture_output=True, timeout=30)
    return Answer(result.returncode, result.stdout)


class Process:
    """A child process with a pipe to its standard input; its output lines are collected as they
    come. It is stopped by its pid."""

    def __init__(self, command, environment=None):
        self.lines = []
        self.changed = threading.Condition()
        self.process = subprocess.Popen(command, env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def stop(self):
        """SIGTERM by pid; the exit code (0 after an orderly end)."""
        self.process.terminate()
        code = self.process.wait(timeout=DEADLINE)
        self.process.stdin.close()
        self.reader.join(timeout=DEADLINE)
        self.process.stdout.close()
        return code


class Server(Process):
    """The tool listening on a free port."""

    def __init__(self, log_level="information", options=()):
        self.port = free_port()
        super().__init__([BINARY, "--port", str(self.port), "--log-level", log_level] + list(options))
        self.wait_for("listening on [::1]:%d" % self.port)

    def count(self, text):
        with self.changed:
            return sum(1 for line in self.lines if text in line)

    def wait_for(self, text, times=1):
        with self.changed:
            if not self.changed.wait_for(lambda: sum(1 for l in self.lines if text in l) >= times, DEADLINE):
                raise AssertionError("server did not log %r %d times; last lines:\n%s"
                                     % (text, times, "\n".join(self.lines[-20:])))

    def command(self, line, answer):
        """Writes one command line and waits for the next line that starts with answer; that line."""
        def answers():
            return [l for l in self.lines if l.startswith(answer)]
        with self.changed:
            seen = len(answers())
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        with self.changed:
            if not self.changed.wait_for(lambda: len(answers()) > seen, DEADLINE):
                raise AssertionError("no answer %r to %r; last lines:\n%s" % (answer, line, "\n".join(self.lines[-20:])))
            return answers()[seen]

    def url(self, path):
        return "http://[::1]:%d%s" % (self.port, path)

    def cpu_seconds(self):
        """User and system CPU time the server process has used so far."""
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rpartition(")")[2].split()
        ticks = int(fields[11]) + int(fields[12])  # utime and stime, after pid, comm and state
        return ticks / float(os.sysconf("SC_CLK_TCK"))

    def check_stop(self, test):
        code = self.stop()
        test.assertEqual(0, code, "server ended with %s; last lines:\n%s" % (code, "\n".join(self.lines[-30:])))


class RawClient:
    """Speaks the upgrade and the frames by hand, for a peer no client library imitates."""

    def __init__(self, port, key="dGhlIHNhbXBsZSBub25jZQ==", path="/api/v1/svc", source=None, receive_buffer=None):
        """receive_buffer: the socket's receive buffer, set before it connects, so that the
        kernel never grows it (nor the window it offers) beyond."""
        self.socket = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.socket.settimeout(DEADLINE)
        if receive_buffer:
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        if source:
            self.socket.bind((source, 0))
        self.socket.connect(("::1", port))
        key_line = "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n" % key if key else ""
        self.socket.sendall(("GET %s HTTP/1.1\r\nHost: [::1]:%d\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\n%s\r\n" % (path, port, key_line)).encode())
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            byte = self.socket.recv(1)
            if not byte:
                break
            head += byte
        self.response = head.decode("latin-1")
        self.port = self.socket.getsockname()[1]

    @staticmethod
    def frame(opcode, payload=b"", final=True):
        """The bytes of one frame, masked as a client must."""
        mask = os.urandom(4)
        first = (FIN if final else 0) | opcode
        length = len(payload)
        if length < 126:
            header = struct.pack("!BB", first, 0x80 | length)
        elif length < 65536:
            header = struct.pack("!BBH", first, 0x80 | 126, length)
        else:
            header = struct.pack("!BBQ", first, 0x80 | 127, length)
        whole = (mask * (length // 4 + 1))[:length]
        masked = (int.from_bytes(payload, "big") ^ int.from_bytes(whole, "big")).to_bytes(length, "big")
        return header + mask + masked

    def send(self, opcode, payload=b"", final=True):
        """One frame (final unless told otherwise)."""
        self.socket.sendall(self.frame(opcode, payload, final))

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

    def receive_json(self):
        """The next text frame as a JSON object."""
        opcode, payload = self.receive()
        assert opcode == TEXT, (opcode, payload[:100])
        return json.loads(payload)

    def close(self):
        self.socket.close()
