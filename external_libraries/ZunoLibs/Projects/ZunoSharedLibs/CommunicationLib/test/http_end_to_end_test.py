#!/usr/bin/env python3
"""The web interface's HTTP transport end to end: curl against zuno-test-server on [::1].

    http_end_to_end_test.py SERVER_BINARY [unittest arguments, e.g. HttpEndToEndTest.test_x]

Each test starts its own server on a free port of [::1] and stops it by its pid.
"""

import gzip
import json
import os
import socket
import sys
import tempfile
import unittest
import zlib

import zuno_test_server
from zuno_test_server import curl

RESOURCE = "/api/v1/svc/res"
QUERY_VALUE_CAP = 8192  # bytes of one search value, as long as a subscription's event may be


class Server(zuno_test_server.Server):
    def url(self, path=RESOURCE):
        return super().url(path)


class HttpEndToEndTest(unittest.TestCase):
    def setUp(self):
        self.server = Server()

    def tearDown(self):
        self.server.check_stop(self)

    def test_get_answers_json_with_a_decimal_etag_that_revalidates(self):
        first = curl(self.server.url())
        self.assertEqual(200, first.status)
        self.assertEqual("application/json; charset=utf-8", first.header("Content-Type"))
        self.assertRegex(first.header("ETag"), r"^[0-9]+$")
        self.assertEqual(["data", "status", "timestamp"], list(first.json()))
        self.assertEqual(2, len(first.json()["data"]))

        again = curl(self.server.url(), "-H", "If-None-Match: " + first.header("ETag"))
        self.assertEqual(304, again.status)
        self.assertEqual(first.header("ETag"), again.header("ETag"))
        self.assertEqual(b"", again.body)

        other = curl(self.server.url(), "-H", "If-None-Match: 12345")
        self.assertEqual(200, other.status)

    def test_head_announces_the_length_of_get_without_a_body(self):
        # Every answer carries a fresh time stamp, whose digits may grow between two answers.
        # Between two GETs of one length, HEAD announces that length too.
        for _ in range(3):
            before = curl(self.server.url())
            head = curl(self.server.url(), "-I")
            after = curl(self.server.url())
            if len(before.body) == len(after.body):
                break
        self.assertEqual(len(before.body), len(after.body))
        self.assertEqual(200, head.status)
        self.assertEqual(str(len(before.body)), head.header("Content-Length"))
        self.assertEqual(before.header("ETag"), head.header("ETag"))
        self.assertEqual(b"", head.body)

    def test_deflate_is_chosen_and_a_coding_of_quality_zero_is_not(self):
        plain = curl(self.server.url())
        coded = curl(self.server.url(), "-H", "Accept-Encoding: gzip, deflate")
        self.assertEqual("deflate", coded.header("Content-Encoding"))
        self.assertEqual(plain.json()["data"], json.loads(zlib.decompress(coded.body))["data"])
        self.assertEqual(plain.header("ETag"), coded.header("ETag"))

        gzipped = curl(self.server.url(), "-H", "Accept-Encoding: gzip")
        self.assertEqual("gzip", gzipped.header("Content-Encoding"))
        self.assertEqual(plain.json()["data"], json.loads(gzip.decompress(gzipped.body))["data"])

        refused = curl(self.server.url(), "-H", "Accept-Encoding: gzip;q=0, deflate;q=0")
        self.assertIsNone(refused.header("Content-Encoding"))
        self.assertEqual(plain.json()["data"], refused.json()["data"])

    def test_a_preflight_is_answered_without_credentials(self):
        answer = curl(self.server.url(), "-X", "OPTIONS", "-H", "Origin: https://hmi.example",
                      "-H", "Access-Control-Request-Method: POST",
                      "-H", "Access-Control-Request-Headers: Content-Type")
        self.assertEqual(200, answer.status)
        self.assertEqual("*", answer.header("Access-Control-Allow-Origin"))
        self.assertEqual("GET, HEAD, POST, DELETE, OPTIONS, PATCH", answer.header("Access-Control-Allow-Methods"))
        self.assertEqual("Content-Type", answer.header("Access-Control-Allow-Headers"))
        self.assertEqual("false", answer.header("Access-Control-Allow-Credentials"))
        self.assertEqual("Location", answer.header("Access-Control-Expose-Headers"))
        self.assertEqual(b"", answer.body)

        simple = curl(self.server.url(), "-H", "Origin: https://hmi.example")
        self.assertEqual("*", simple.header("Access-Control-Allow-Origin"))
        self.assertIsNone(simple.header("Access-Control-Allow-Credentials"))
        self.assertEqual("Location", simple.header("Access-Control-Expose-Headers"))

    def test_methods_outside_get_and_head_cannot_revalidate_and_put_patch_are_not_allowed(self):
        precondition = curl(self.server.url(), "-X", "POST", "-H", "If-None-Match: 1",
                            "-H", "Content-Type: application/json", "--data-binary", "{}")
        self.assertEqual(412, precondition.status)
        self.assertEqual({"code": 412, "message": "precondition failed", "status": "error"}, precondition.json())

        for method in ("PUT", "PATCH"):
            answer = curl(self.server.url(), "-X", method, "--data-binary", "{}")
            self.assertEqual(405, answer.status, method)
            self.assertEqual("method not allowed", answer.json()["message"])

        posted = curl(self.server.url(), "-X", "POST", "-H", "Content-Encoding: gzip",
                      "--data-binary", "@" + self._file(gzip.compress(b'{"name":"new"}')))
        self.assertEqual(200, posted.status)
        self.assertEqual({"name": "new"}, posted.json()["data"])

    def test_undecodable_urls_and_refused_queries_are_bad_requests(self):
        for path in ("/api/v1/%zz", RESOURCE + "?$sortby=a&$sortby=b", RESOURCE + "?$expand=4",
                     RESOURCE + "?$q=" + "a" * (QUERY_VALUE_CAP + 1)):
            answer = curl(self.server.url(path))
            self.assertEqual(400, answer.status, path)
            self.assertEqual({"code": 400, "message": "invalid request", "status": "error"}, answer.json())
        # Search values are literal text: what would be expression syntax is no error.
        for path in (RESOURCE + "?$foo=1&$expand=name,uri", RESOURCE + "?$q=%5Babc", RESOURCE + "?$q=(a%2B)%2B$"):
            self.assertEqual(200, curl(self.server.url(path)).status, path)

    def test_bodies_beyond_one_mebibyte_are_refused_raw_and_inflated(self):
        large = curl(self.server.url(), "-X", "POST", "-H", "Content-Type: application/json",
                     "--data-binary", "@" + self._file(b"x" * (2 * 1024 * 1024)))
        self.assertEqual(413, large.status)
        self.assertEqual({"code": 413, "message": "request entity too large", "status": "error"}, large.json())

        bomb = gzip.compress(b"\0" * (16 * 1024 * 1024))
        self.assertLess(len(bomb), 100 * 1024)
        inflated = curl(self.server.url(), "-X", "POST", "-H", "Content-Encoding: gzip",
                        "--data-binary", "@" + self._file(bomb))
        self.assertEqual(413, inflated.status)
        self.assertEqual(413, inflated.json()["code"])

    def _file(self, data):
        handle, path = tempfile.mkstemp()
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        self.addCleanup(os.remove, path)
        return path


class ConnectionLimitTest(unittest.TestCase):
    def setUp(self):
        # All from [::1]: one client address may hold them all here.
        self.server = Server(log_level="trace", options=["--per-peer-limit", "200"])
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.server.check_stop(self)

    def test_the_201st_connection_is_refused_until_another_closes(self):
        for _ in range(200):
            self.clients.append(socket.create_connection(("::1", self.server.port)))
        self.server.wait_for("New connection from", 200)

        refused = curl(self.server.url())
        self.assertNotEqual(0, refused.exit_code)
        self.assertIsNone(refused.status)
        self.server.wait_for("Socket limit reached, no connections accepted anymore.")

        removed = self.server.count("ClientConnectionManager::removeConnection")
        self.clients.pop().close()
        self.server.wait_for("ClientConnectionManager::removeConnection", removed + 1)
        self.assertEqual(200, curl(self.server.url()).status)


if __name__ == "__main__":
    zuno_test_server.BINARY = sys.argv.pop(1)
    unittest.main()
