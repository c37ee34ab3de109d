"""A display client's WebSocket subscriber for the end-to-end tests: connects to the engine's
service on ws://[::1]:29700/, subscribes to each event (URL path) given on the command line (a
collection with "autosubscribe", so that its elements' changes come too) and prints every
message it receives as one line, until the connection closes or SIGTERM ends it.

    python3 websocket_subscriber.py /api/v1/Veldran/notifications [...]
"""
import asyncio
import json
import signal
import sys

import websockets


async def main(events):
    async with websockets.connect("ws://[::1]:29700/", open_timeout=10) as socket:
        for event in events:
            request = {"type": "subscribe", "event": event}
            if len(event.strip("/").split("/")) == 4:  # /api/v1/<service>/<resource>
                request["autosubscribe"] = True
            await socket.send(json.dumps(request))
        print("subscriber connected", flush=True)
        async for message in socket:
            print("received " + message, flush=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    asyncio.run(main(sys.argv[1:]))
