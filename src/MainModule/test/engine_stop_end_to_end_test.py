#!/usr/bin/env python3
"""The engine ends within seconds of SIGTERM, exit code 0, whatever its threads still have to do:
here a storm of subscription updates that takes minutes to work off. A display client's
connection holds 256 subscriptions to a page of 100 of 256 channels with names of 256 bytes;
once a notification is shown, each of the 256 channels is written into the service in turn, and
each write is handed to every subscription, which renders its page anew.

    engine_stop_end_to_end_test.py QEV QEV_SIM [unittest arguments]

The script first moves into a network namespace of its own, as
web_interface_limits_end_to_end_test.py does; nothing is sent outside it. Each test starts the
engine there and stops it by its pid.
"""

import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_interface_limits_end_to_end_test as limits  # noqa: E402
import websocket_flood as flood  # noqa: E402

CHANNELS = 256
NAME_BYTES = 256
SUBSCRIPTIONS = 256
PAGE = "/api/v1/Veldran/channels?$limit=100#%d"
# From SIGTERM to the end of the process: the work of a few seconds at most, and then some.
STOP_DEADLINE = 10.0
# For each step of the set-up, generous for a sanitizer build on a busy machine.
SET_UP_DEADLINE = 120.0


def post(path, members):
    body = json.dumps(members).encode()
    answer, _ = limits.exchange(limits.request("POST", limits.SERVICE + path, [
        ("Content-Type", "application/json"), ("Content-Length", str(len(body)))], body))
    return answer.status if answer else None


class EngineStopTest(unittest.TestCase):
    def setUp(self):
        self.engine = limits.Engine()

    def tearDown(self):
        if self.engine.process.poll() is None:
            self.engine.process.kill()
        self.engine.stop()

    def test_sigterm_during_a_storm_of_subscription_updates_ends_the_engine_within_seconds(self):
        # Clamp 15 off: no notification of a missing signal comes 10 s after the start, whose
        # storm would come before the one this test makes when the set-up is slow.
        self.assertEqual(0, self.engine.sim("offer", "ClampControl"))
        self.assertEqual(0, self.engine.sim("push", "ClampControl", "clamps", '[{"type":1,"isSwitchedOn":false}]'))
        answer, _ = limits.exchange(limits.request("GET", limits.SERVICE + "channeltypes"))
        primary = next(kind["uri"] for kind in json.loads(answer.body)["data"] if kind["name"] == "PrimaryDisplay")
        for index in range(CHANNELS):
            name = ("%03d" % index).ljust(NAME_BYTES, "n")
            self.assertEqual(201, post("channels", {"channeltype": primary, "name": name, "active": True}))

        connection = flood.Connection()
        drain = flood.Drain(connection)
        try:
            connection.socket.settimeout(SET_UP_DEADLINE)
            for number in range(SUBSCRIPTIONS):
                connection.send(flood.TEXT, json.dumps({"type": "subscribe", "event": PAGE % number}).encode())
            acknowledged = 0
            while acknowledged < SUBSCRIPTIONS:
                reply = connection.reply()
                self.assertIsNotNone(reply, "closed while subscribing")
                if reply.get("type") != "data":
                    self.assertEqual(("subscribe", "ok"), (reply.get("type"), reply.get("status")), reply)
                    acknowledged += 1
            drain.start()

            since = self.engine.count()
            self.assertEqual(0, self.engine.sim("offer", "EmergencyAssist"))
            self.assertEqual(0, self.engine.sim("push", "EmergencyAssist", "notifications", '[{"type":1,"value":12}]'))
            # 0xA05A is shown on every channel: the first of the 256 writes is under way.
            self.engine.wait_for("Active notification in channel: A05A", SET_UP_DEADLINE, since)

            stopping = time.monotonic()
            self.engine.process.send_signal(signal.SIGTERM)
            try:
                code = self.engine.process.wait(timeout=STOP_DEADLINE)
            except subprocess.TimeoutExpired:
                self.fail("the engine still runs %.0f s after SIGTERM" % STOP_DEADLINE)
            self.assertEqual(0, code, "\n".join(self.engine.lines[-30:]))
            print("SIGTERM to exit: %.2f s" % (time.monotonic() - stopping), file=sys.stderr)
        finally:
            if drain.ident:
                drain.stop()
            connection.close()


if __name__ == "__main__":
    limits.enter_own_network_namespace()
    limits.QEV, limits.QEV_SIM = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main()
