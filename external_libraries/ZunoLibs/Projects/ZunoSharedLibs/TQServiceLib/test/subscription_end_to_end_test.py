#!/usr/bin/env python3
"""Live WebSocket subscriptions end to end: Debian's python3-websockets against zuno-test-service
on [::1], whose elements are written through the object API from the tool's standard input.

    subscription_end_to_end_test.py SERVICE_BINARY [unittest arguments, e.g. SubscriptionTest.test_x]

Each test starts its own service on a free port of [::1] and stops it by its pid. The test of a
subscribe from another address runs its checks (NamespaceChecks) in a network namespace of its
own, as service_end_to_end_test.py does; started any other way they are skipped.
"""

import asyncio
import json
import os
import sys
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CommunicationLib", "test"))
import service_end_to_end_test  # noqa: E402
from service_end_to_end_test import OTHER_ADDRESS, run_namespace_checks, set_up_other_address  # noqa: E402
from zuno_test_server import CONTINUATION, DEADLINE, TEXT, RawClient, Server  # noqa: E402

RESOURCE = "/api/v1/svc/things"
FIRST = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11"
NOTIFICATION_DEADLINE = 2.0  # seconds from a change to its notification
ACKNOWLEDGEMENT_BOUND = 0.1  # seconds from a subscribe to its acknowledgement beside stuck peers
SHUTDOWN_DEADLINE = 5.0  # seconds for a stop with subscribers connected
EXPAND_MESSAGE = ("Expand is only allowed on elements with the maximum expand level 3. "
                  "For service or resource the expand is restricted to level 0.")


def subscribe(event, **members):
    return json.dumps(dict({"type": "subscribe", "event": event}, **members))


class Client:
    """One WebSocket client of the service (from the given local address); replies are read as
    JSON objects."""

    def __init__(self, service, local_address=None):
        self.url = "ws://[::1]:%d/api/v1/svc" % service.port
        self.options = {"local_addr": (local_address, 0)} if local_address else {}

    async def __aenter__(self):
        self.socket = await websockets.connect(self.url, open_timeout=DEADLINE, **self.options)
        return self

    async def __aexit__(self, *error):
        await self.socket.close()

    async def send(self, text):
        await self.socket.send(text)

    async def receive(self, deadline=DEADLINE):
        return json.loads(await asyncio.wait_for(self.socket.recv(), deadline))

    async def ask(self, text):
        await self.send(text)
        return await self.receive()


def ids(notification):
    return sorted(element["id"] for element in notification["data"])


class SubscriptionTest(unittest.TestCase):
    def setUp(self):
        self.service = Server()
        self.assertEqual("create true", self.create({"id": FIRST, "speed": 5, "label": "first"}))

    def tearDown(self):
        self.service.check_stop(self)

    def create(self, body):
        return self.service.command("create things " + json.dumps(body), "create ")

    def subscriptions(self, expected):
        """The tool's count of subscriptions, once it is the expected one (or after its deadline)."""
        return self.service.command("subscriptions %d" % expected, "subscriptions ")

    def run_client(self, scenario):
        asyncio.run(scenario())

    def test_a_subscribe_is_acknowledged_then_sent_its_data_and_a_created_element_follows_within_two_seconds(self):
        async def scenario():
            async with Client(self.service) as client:
                await client.send(subscribe(RESOURCE, Authorization="Bearer not-for-the-log"))
                self.assertEqual({"type": "subscribe", "event": RESOURCE, "status": "ok"}, await client.receive())
                initial = await client.receive()
                self.assertEqual(("data", RESOURCE, [FIRST]), (initial["type"], initial["event"], ids(initial)))

                # The tool answers once the data thread has stored the element.
                self.assertEqual("create true", self.create({"speed": 7, "label": "second"}))
                created = await client.receive(NOTIFICATION_DEADLINE)
                self.assertEqual("data", created["type"])
                self.assertEqual(["first", "second"], sorted(element["label"] for element in created["data"]))

        self.run_client(scenario)
        self.service.wait_for("New subscription: ")
        self.assertEqual(0, self.service.count("not-for-the-log"))

    def test_requests_that_cannot_be_served_are_answered_with_their_errors(self):
        cases = [
            ("data", json.dumps({"type": "data", "event": RESOURCE}),
             {"type": "error", "code": 400, "event": RESOURCE,
              "message": "The service registry can emit 'data' events but does not receive those."}),
            ("bad JSON", "{not json", {"type": "error", "code": 400, "event": "", "message": "Bad subscription."}),
            ("unknown type", json.dumps({"type": "Subscribe", "event": RESOURCE}),
             {"type": "error", "code": 400, "event": RESOURCE, "message": "Bad subscription."}),
            ("expansion of a resource", subscribe(RESOURCE + "?$expand=1"),
             {"type": "error", "code": 400, "event": RESOURCE + "?$expand=1", "message": EXPAND_MESSAGE}),
            ("unknown target", subscribe("/api/v1/svc/nothing"),
             {"type": "error", "code": 404, "event": "/api/v1/svc/nothing", "message": "No such target for this port."}),
            ("unknown element", subscribe(RESOURCE + "/00000000-0000-4000-8000-000000000000"),
             {"type": "error", "code": 404, "event": RESOURCE + "/00000000-0000-4000-8000-000000000000",
              "message": "No such target for this port."}),
        ]

        async def scenario():
            async with Client(self.service) as client:
                for name, request, reply in cases:
                    with self.subTest(name):
                        self.assertEqual(reply, await client.ask(request))
        self.run_client(scenario)
        self.assertEqual("subscriptions 0", self.subscriptions(0))

    def test_an_unsubscribe_is_acknowledged_once_and_its_repetition_is_not_found(self):
        unsubscribe = json.dumps({"type": "unsubscribe", "event": RESOURCE + "?$fields=speed"})

        async def scenario():
            async with Client(self.service) as client:
                await client.send(subscribe(RESOURCE))
                await client.receive()
                await client.receive()
                self.assertEqual({"type": "unsubscribe", "event": RESOURCE, "status": "ok"}, await client.ask(unsubscribe))
                self.assertEqual({"type": "error", "code": 404, "event": RESOURCE,
                                  "message": "There was no subscription to unsubscribe."}, await client.ask(unsubscribe))
        self.run_client(scenario)

    def test_autosubscribe_follows_the_elements_of_the_collection(self):
        element = "/svc/things/" + FIRST

        async def scenario():
            async with Client(self.service) as client:
                await client.send(subscribe(RESOURCE, autosubscribe=True))
                replies = [await client.receive() for _ in range(4)]
                self.assertEqual([("subscribe", RESOURCE), ("data", RESOURCE), ("subscribe", element),
                                  ("data", element)], [(reply["type"], reply["event"]) for reply in replies])
                self.assertEqual("subscriptions 2", self.subscriptions(2))

                self.assertEqual("create true", self.create({"speed": 9, "label": "second"}))
                replies = [await client.receive(NOTIFICATION_DEADLINE) for _ in range(3)]
                self.assertEqual(["data", "data", "subscribe"], sorted(reply["type"] for reply in replies))
                self.assertEqual("subscriptions 3", self.subscriptions(3))

                await client.send(json.dumps({"type": "unsubscribe", "event": RESOURCE, "autosubscribe": True}))
                replies = [await client.receive() for _ in range(3)]
                self.assertEqual(["unsubscribe"] * 3, [reply["type"] for reply in replies])
                self.assertEqual("subscriptions 0", self.subscriptions(0))
        self.run_client(scenario)

    def test_closing_the_socket_drops_its_subscriptions_and_keeps_those_of_others(self):
        async def scenario():
            async with Client(self.service) as staying:
                await staying.send(subscribe(RESOURCE))
                await staying.receive()
                async with Client(self.service) as leaving:
                    for event in (RESOURCE, RESOURCE + "/" + FIRST):
                        await leaving.send(subscribe(event))
                        await leaving.receive()
                        await leaving.receive()
                    self.assertEqual("subscriptions 3", self.subscriptions(3))
                self.assertEqual("subscriptions 1", self.subscriptions(1))
        self.run_client(scenario)

    def test_a_stop_with_fifty_subscribers_connected_ends_within_five_seconds(self):
        async def scenario():
            clients = [Client(self.service) for _ in range(50)]
            for client in clients:
                await client.__aenter__()
                await client.send(subscribe(RESOURCE))
                await client.receive()
                await client.receive()
            self.assertEqual("subscriptions 50", self.subscriptions(50))
            started = time.monotonic()
            self.service.process.terminate()
            code = await asyncio.get_running_loop().run_in_executor(
                None, lambda: self.service.process.wait(timeout=SHUTDOWN_DEADLINE))
            self.assertEqual(0, code)
            self.assertLess(time.monotonic() - started, SHUTDOWN_DEADLINE)
            for client in clients:
                await client.__aexit__()
        self.run_client(scenario)


class RawPeerTest(unittest.TestCase):
    """Clients no library imitates, speaking the frames by hand beside python3-websockets."""

    def setUp(self):
        self.service = Server()
        self.assertEqual("create true", self.service.command(
            "create things " + json.dumps({"id": FIRST, "speed": 5, "label": "first"}), "create "))

    def tearDown(self):
        self.service.check_stop(self)

    def raw_client(self):
        client = RawClient(self.service.port, path="/api/v1/svc")
        self.assertTrue(client.response.startswith("HTTP/1.1 101"), client.response)
        return client

    def test_a_subscribe_sent_in_three_fragments_is_acknowledged_once(self):
        client = self.raw_client()
        request = subscribe(RESOURCE).encode()
        client.send(TEXT, request[:10], final=False)
        client.send(CONTINUATION, request[10:20], final=False)
        client.send(CONTINUATION, request[20:])
        self.assertEqual({"type": "subscribe", "event": RESOURCE, "status": "ok"}, client.receive_json())
        self.assertEqual([FIRST], ids(client.receive_json()))
        # The next reply answers the next request: no second acknowledgement, no error between.
        client.send(TEXT, json.dumps({"type": "unsubscribe", "event": RESOURCE}).encode())
        self.assertEqual({"type": "unsubscribe", "event": RESOURCE, "status": "ok"}, client.receive_json())
        client.close()

    def test_an_empty_text_frame_is_answered_as_a_bad_subscription_and_the_connection_stays(self):
        client = self.raw_client()
        client.send(TEXT, b"")
        self.assertEqual({"type": "error", "code": 400, "event": "", "message": "Bad subscription."},
                         client.receive_json())
        client.send(TEXT, subscribe(RESOURCE).encode())
        self.assertEqual("subscribe", client.receive_json()["type"])
        client.close()

    def test_thirty_connections_holding_half_a_frame_keep_no_subscriber_waiting(self):
        stuck = [self.raw_client() for _ in range(30)]
        for client in stuck:
            frame = RawClient.frame(TEXT, subscribe(RESOURCE).encode())
            client.socket.sendall(frame[:2 + 4 + 3])  # the header, the mask and 3 bytes
        self.assertEqual("subscriptions 0", self.service.command("subscriptions", "subscriptions "))

        async def scenario():
            async with Client(self.service) as client:
                started = time.monotonic()
                await client.send(subscribe(RESOURCE))
                acknowledgement = await client.receive()
                elapsed = time.monotonic() - started
                self.assertEqual("subscribe", acknowledgement["type"])
                self.assertLess(elapsed, ACKNOWLEDGEMENT_BOUND)
        asyncio.run(scenario())
        for client in stuck:
            client.close()


class OtherAddressTest(unittest.TestCase):
    """Runs NamespaceChecks in a network namespace of its own."""

    def test_a_subscribe_from_an_address_off_this_machine_is_refused(self):
        run_namespace_checks(self, __file__)


class NamespaceChecks(unittest.TestCase):
    """Only inside the test's own namespace, with OTHER_ADDRESS on a veth device."""

    @classmethod
    def setUpClass(cls):
        set_up_other_address(cls)

    def setUp(self):
        self.service = Server()

    def tearDown(self):
        self.service.check_stop(self)

    def test_a_subscribe_is_refused_without_an_authoriser_and_its_credentials_stay_out_of_the_log(self):
        async def scenario():
            async with Client(self.service, OTHER_ADDRESS) as client:
                self.assertEqual({"type": "error", "code": 403, "event": RESOURCE, "message": "access forbidden"},
                                 await client.ask(subscribe(RESOURCE, Authorization="Bearer guessed")))
        asyncio.run(scenario())
        self.assertEqual("subscriptions 0", self.service.command("subscriptions", "subscriptions "))
        self.service.wait_for("Access refused for [%s]:" % OTHER_ADDRESS)
        self.assertEqual(0, self.service.count("Bearer guessed"))


if __name__ == "__main__":
    service_end_to_end_test.main(sys.argv)
