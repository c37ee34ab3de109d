#!/usr/bin/env python3
"""Registration at the local service registry end to end: zuno-registration-tool against
zuno-fake-service-registry on [::1]:80, with curl as the registry's other client.

    registry_end_to_end_test.py REGISTRY_BINARY TOOL_BINARY [unittest arguments]

The script first moves into a network namespace of its own (unshare -n as root, unshare -rn
otherwise) and brings its loopback interface up (ip link set lo up); the registry's port 80 is
never opened on the host's network. Each test starts both programs and stops them by their pid.
"""

import json
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CommunicationLib", "test"))
import zuno_test_server  # noqa: E402

NAMESPACE_MARK = "QEV_REGISTRY_TEST_NAMESPACE"
zuno_test_server.DEADLINE = 40.0  # seconds: a probe cycle is 10 s, the retry limit 5 s more
REGISTRY = None
TOOL = None


def enter_own_network_namespace():
    if os.environ.get(NAMESPACE_MARK) != "1":
        flags = "-n" if os.geteuid() == 0 else "-rn"
        environment = dict(os.environ, **{NAMESPACE_MARK: "1"})
        os.execvpe("unshare", ["unshare", flags, "--", sys.executable, "-B"] + sys.argv, environment)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        sys.exit("not in a network namespace of our own: %s" % interfaces)


class Program(zuno_test_server.Server):
    """A tool as a child process with a pipe to its standard input; its output lines are
    collected as they come."""

    def __init__(self, command, ready):
        zuno_test_server.Process.__init__(self, command)
        self.wait_for(ready)

    def snapshot(self):
        with self.changed:
            return list(self.lines)


def registry_list():
    """The registry's entries as curl gets them."""
    result = subprocess.run(["curl", "-s", "-g", "--max-time", "20", "http://[::1]:80/"], capture_output=True,
                            timeout=30, check=True)
    return json.loads(result.stdout)["data"]


class RegistrationEndToEndTest(unittest.TestCase):
    def setUp(self):
        self.registry = Program([REGISTRY], "listening on [::1]:80")
        self.tool = Program([TOOL, "--log-level", "trace"], "services ")

    def tearDown(self):
        for program in (self.tool, self.registry):
            if program.process.poll() is None:
                program.stop()

    def requests(self):
        return [json.loads(line[len("request "):]) for line in self.registry.snapshot() if line.startswith("request ")]

    def requests_of(self, method):
        return [request for request in self.requests() if request["method"] == method]

    def service_lists(self):
        return [json.loads(line[len("services "):]) for line in self.tool.snapshot() if line.startswith("services ")]

    def command(self, text):
        self.registry.process.stdin.write(text + "\n")
        self.registry.process.stdin.flush()
        self.registry.wait_for("done " + text)

    def stop_tool_and_check_removal(self, services):
        removed_before = len(self.requests_of("DELETE"))
        self.tool.check_stop(self)
        self.assertEqual(1, self.tool.count("unregistered"))
        self.registry.wait_for('"method":"DELETE"', times=removed_before + len(services))
        removals = self.requests_of("DELETE")[-len(services):]
        self.assertEqual(sorted("/" + id for id in services.values()), sorted(r["target"] for r in removals))
        for removal in removals:
            self.assertEqual("HTTP/1.1", removal["version"])
            self.assertEqual("0", removal["headers"].get("Content-Length"))
            self.assertEqual("", removal["body"])
            self.assertEqual(200, removal["status"])
        self.assertEqual([], registry_list())

    def test_each_service_is_put_as_a_chunked_line_of_json_and_sigterm_removes_it(self):
        services = self.service_lists()[-1]
        self.assertEqual(["Tavik", "Veldran"], sorted(services))
        # The registry's lines come on a pipe of their own: the tool's line may be read first.
        self.registry.wait_for('"method":"PUT"', times=2)
        puts = self.requests_of("PUT")
        self.assertEqual(["/Tavik", "/Veldran"], sorted(put["target"] for put in puts))
        for put in puts:
            name = put["target"][1:]
            self.assertEqual("HTTP/1.1", put["version"])
            self.assertEqual("chunked", put["headers"].get("Transfer-Encoding"))
            self.assertNotIn("Content-Type", put["headers"])
            self.assertTrue(put["body"].endswith("\n"))
            self.assertEqual(1, put["body"].count("\n"), "one line of JSON")
            record = json.loads(put["body"])
            self.assertEqual((name, 29700, ["1.2.0"]), (record["name"], record["port"], record["versions"]))
            self.assertEqual(201, put["status"])
            self.assertEqual("/" + services[name], put["location"], "the service list shows the id from Location")
        self.assertEqual(sorted(services.values()), sorted(entry["id"] for entry in registry_list()))
        self.stop_tool_and_check_removal(services)

    def test_an_entry_the_registry_lost_is_registered_again_within_one_probe_cycle(self):
        first = self.service_lists()[-1]
        monitored = first["Tavik"]  # the first service in name order
        before = len(self.tool.snapshot())
        self.command("drop " + monitored)
        self.tool.wait_for("services ", times=2)
        lines = self.tool.snapshot()
        again = next(i for i in range(before, len(lines)) if lines[i].startswith("services "))
        checks = sum(1 for line in lines[before:again] if "SRServiceMonitor::onCheckInterval" in line)
        self.assertLessEqual(checks, 1, "registered again by the check that found the entry gone")
        self.assertIn("Service with id %s not found in service registry." % monitored, "\n".join(lines[before:again]))

        second = self.service_lists()[-1]
        self.assertEqual(sorted(first), sorted(second))
        for name in first:
            self.assertNotEqual(first[name], second[name])
        self.assertEqual(sorted(second.values()), sorted(entry["id"] for entry in registry_list()),
                         "the registry holds each service once")
        self.stop_tool_and_check_removal(second)

    def test_a_registry_answering_503_causes_no_registration(self):
        services = self.service_lists()[-1]
        self.command("fail * * 503")
        self.tool.wait_for("Service registry not reachable anymore.")
        self.command("clear")
        self.tool.wait_for("Service registry is available again.")
        self.assertEqual(2, len(self.requests_of("PUT")))

        monitored = services["Tavik"]
        self.command("fail HEAD /%s 503" % monitored)
        self.tool.wait_for("Service check for %s result: 503" % monitored)
        self.command("clear")
        self.assertEqual(2, len(self.requests_of("PUT")))
        self.assertEqual(0, self.tool.count("not found in service registry"))
        self.assertEqual(1, len(self.service_lists()))
        self.stop_tool_and_check_removal(services)


if __name__ == "__main__":
    enter_own_network_namespace()
    REGISTRY, TOOL = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
