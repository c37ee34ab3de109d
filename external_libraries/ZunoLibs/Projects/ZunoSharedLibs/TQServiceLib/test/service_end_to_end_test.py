#!/usr/bin/env python3
"""A web-interface service end to end: curl against zuno-test-service on [::1], its elements
written through the object API from the tool's standard input.

    service_end_to_end_test.py SERVICE_BINARY [unittest arguments, e.g. ServiceEndToEndTest.test_x]

Each test starts its own service on a free port of [::1] and stops it by its pid. The test of
writes from another address runs in a network namespace of its own (unshare -n) with a second
address on a veth device; it is skipped where no namespace can be made. Its checks
(NamespaceChecks) run only there: started any other way they are skipped, so a run without a
case name touches no network but loopback, and the veth device leaves with them.
"""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CommunicationLib", "test"))
import zuno_test_server  # noqa: E402
from zuno_test_server import Answer, curl, curl_command  # noqa: E402

RESOURCE = "/api/v1/svc/things"
FIRST = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11"
OTHER_ADDRESS = "fd00::1"


class Service(zuno_test_server.Server):
    def url(self, path=RESOURCE):
        return super().url(path)

    def create(self, body):
        return self.command("create things " + json.dumps(body), "create ")

    def labels(self):
        return sorted(element.get("label") for element in curl(self.url()).json()["data"])


class ServiceEndToEndTest(unittest.TestCase):
    def setUp(self):
        self.service = Service()
        self.assertEqual("create true", self.service.create({"id": FIRST, "speed": 5, "label": "first"}))

    def tearDown(self):
        self.service.check_stop(self)

    def test_object_api_writes_show_in_the_answers(self):
        element = self.service.url(RESOURCE + "/" + FIRST)
        self.assertEqual(5, curl(element).json()["data"]["speed"])
        self.assertEqual("update true", self.service.command(
            "update things " + json.dumps({"id": FIRST, "speed": 6}), "update "))
        self.assertEqual(6, curl(element).json()["data"]["speed"])
        self.assertEqual("update false", self.service.command("update things {\"speed\": 7}", "update "))
        self.assertEqual("delete true", self.service.command("delete things " + FIRST, "delete "))
        self.assertEqual(404, curl(element).status)
        self.assertEqual("delete false", self.service.command("delete things " + FIRST, "delete "))

    def test_get_revalidates_with_its_etag_and_head_sends_the_length_without_a_body(self):
        first = curl(self.service.url())
        self.assertEqual(200, first.status)
        self.assertRegex(first.header("ETag"), r"^[0-9]+$")
        again = curl(self.service.url(), "-H", "If-None-Match: " + first.header("ETag"))
        self.assertEqual(304, again.status)
        self.assertEqual(b"", again.body)

        head = curl(self.service.url(), "-I")
        after = curl(self.service.url())
        self.assertEqual(200, head.status)
        self.assertEqual(first.header("ETag"), head.header("ETag"))
        # The answer's timestamp counts milliseconds since the tool started: its digits may grow
        # between two answers, so the announced length lies between the GETs around the HEAD.
        self.assertLessEqual(len(first.body), int(head.header("Content-Length")))
        self.assertGreaterEqual(len(after.body), int(head.header("Content-Length")))
        self.assertEqual(b"", head.body)

    def test_methods_outside_the_four_are_405_and_revalidating_writes_412(self):
        for options in (["-X", "PUT"], ["-X", "PUT", "--data-binary", "{}"], ["-X", "PATCH", "--data-binary", "{}"]):
            answer = curl(self.service.url(), *options)
            self.assertEqual(405, answer.status, options)
            self.assertEqual("method not allowed", answer.json()["message"], options)

        precondition = curl(self.service.url(), "-X", "POST", "-H", "If-None-Match: 1",
                            "-H", "Content-Type: application/json", "--data-binary", '{"label":"new"}')
        self.assertEqual(412, precondition.status)
        self.assertEqual(b"", precondition.body)
        self.assertEqual(["first"], self.service.labels())

    def test_a_preflight_is_answered_by_cors_alone(self):
        answer = curl(self.service.url(), "-X", "OPTIONS", "-H", "Origin: https://hmi.example",
                      "-H", "Access-Control-Request-Method: POST")
        self.assertEqual(200, answer.status)
        self.assertEqual("GET, HEAD, POST, DELETE, OPTIONS, PATCH", answer.header("Access-Control-Allow-Methods"))
        self.assertEqual(b"", answer.body)
        self.assertEqual(0, self.service.count("Request from "))

    def test_an_undecodable_url_is_a_bad_request(self):
        answer = curl(self.service.url("/api/v1/%zz"))
        self.assertEqual(400, answer.status)
        self.assertEqual({"code": 400, "message": "wrong URI syntax", "status": "error"}, answer.json())

    def test_a_write_for_another_api_version_is_404_and_changes_nothing(self):
        for method, target, data in (("POST", RESOURCE, '{"label":"new"}'),
                                     ("DELETE", RESOURCE + "/" + FIRST, None)):
            options = ["-X", method, "-H", "Accept: application/vnd.zuno.v1.3.0+json"]
            if data:
                options += ["-H", "Content-Type: application/json", "--data-binary", data]
            answer = curl(self.service.url(target), *options)
            self.assertEqual(404, answer.status, method)
            self.assertEqual("text/plain", answer.header("Content-Type"), method)
            self.assertEqual({"type": "error", "code": 404, "message": "Requested version not implemented"},
                             answer.json(), method)
        self.assertEqual(["first"], self.service.labels())

        served = curl(self.service.url(), "-X", "POST", "-H", "Accept: application/vnd.zuno.v1.2.0+json",
                      "-H", "Content-Type: application/json", "--data-binary", '{"label":"new"}')
        self.assertEqual(201, served.status)
        self.assertEqual(["first", "new"], self.service.labels())


class StopTest(unittest.TestCase):
    def test_sigterm_answers_a_request_waiting_on_a_stalled_data_thread_with_503_and_exits_0(self):
        service = Service()
        self.assertEqual("stalled", service.command("stall", "stalled"))
        self.assertEqual("filled 8", service.command("fill 8", "filled "))
        waiting = subprocess.Popen(curl_command(service.url()), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            # The request is the ninth message behind the held data thread.
            service.wait_for("Message queue size increased to: 9")
            service.check_stop(self)
            out, _ = waiting.communicate(timeout=30)
        finally:
            if waiting.poll() is None:
                waiting.kill()
                waiting.wait()
        answer = Answer(waiting.returncode, out)
        self.assertEqual(503, answer.status)
        self.assertEqual({"code": 503, "message": "service unavailable", "status": "error"}, answer.json())


def namespace_available():
    try:
        return subprocess.run(["unshare", "-n", "true"], capture_output=True, timeout=30).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


def network_namespace():
    """The network namespace of this process, as the kernel names it ("net:[...]")."""
    return os.readlink("/proc/self/ns/net")


# True only in the process that run_namespace_checks started in a network namespace of its own.
in_own_namespace = False


def run_namespace_checks(test, script):
    """The script's NamespaceChecks, run in a new network namespace; the test fails unless they
    all ran and passed."""
    if not namespace_available():
        test.skipTest("no network namespace can be made here")
    result = subprocess.run(["unshare", "-n", sys.executable, "-B", os.path.abspath(script),
                             zuno_test_server.BINARY, "--in-namespace", network_namespace()],
                            capture_output=True, text=True, timeout=120)
    test.assertEqual(0, result.returncode, result.stdout + result.stderr)
    test.assertNotIn("skipped", result.stderr)


def set_up_other_address(test_class):
    """Loopback up and OTHER_ADDRESS on a veth device, which is removed when the class ends; only
    in the namespace that run_namespace_checks made (elsewhere the class is skipped)."""
    if not in_own_namespace:
        raise unittest.SkipTest("only in the network namespace that OtherAddressTest makes")
    test_class.addClassCleanup(subprocess.run, ["ip", "link", "del", "v0"])  # takes v1 with it
    zuno_test_server.set_up_other_address(OTHER_ADDRESS)


def main(argv):
    """The command line of the end-to-end scripts: SERVICE_BINARY, then unittest's arguments, or
    "--in-namespace" and the namespace of the process that started this one."""
    global in_own_namespace
    zuno_test_server.BINARY = argv.pop(1)
    if len(argv) > 1 and argv[1] == "--in-namespace":
        if len(argv) != 3 or network_namespace() == argv[2]:
            sys.exit("--in-namespace: not in a network namespace of its own")
        in_own_namespace = True
        argv[1:] = ["NamespaceChecks"]
    unittest.main(argv=argv)


class OtherAddressTest(unittest.TestCase):
    """Runs NamespaceChecks in a network namespace of its own."""

    def test_writes_from_an_address_off_this_machine_are_403_and_reads_are_served(self):
        run_namespace_checks(self, __file__)


class NamespaceChecks(unittest.TestCase):
    """Only inside the test's own namespace: loopback up, OTHER_ADDRESS on a veth device."""

    @classmethod
    def setUpClass(cls):
        set_up_other_address(cls)

    def setUp(self):
        self.service = Service()
        self.assertEqual("create true", self.service.create({"id": FIRST, "label": "first"}))

    def tearDown(self):
        self.service.check_stop(self)

    def test_writes_are_refused_and_reads_served(self):
        other = ["--interface", OTHER_ADDRESS]
        for method, target, data in (("POST", RESOURCE, '{"label":"new"}'),
                                     ("DELETE", RESOURCE + "/" + FIRST, None)):
            options = other + ["-X", method, "-H", "Authorization: Bearer guessed"]
            if data:
                options += ["-H", "Content-Type: application/json", "--data-binary", data]
            answer = curl(self.service.url(target), *options)
            self.assertEqual(403, answer.status, method)
            self.assertEqual("access forbidden", answer.json()["message"], method)
        self.service.wait_for("Access refused for [%s]:" % OTHER_ADDRESS, 2)
        self.assertEqual(0, self.service.count("Bearer guessed"))

        read = curl(self.service.url(), *other)
        self.assertEqual(200, read.status)
        self.assertEqual(["first"], sorted(e["label"] for e in read.json()["data"]))

        local = curl(self.service.url(), "-X", "POST", "-H", "Content-Type: application/json",
                     "--data-binary", '{"label":"local"}')
        self.assertEqual(201, local.status)


if __name__ == "__main__":
    main(sys.argv)
