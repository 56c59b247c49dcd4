#!/usr/bin/env python3
"""A local user that holds plain TCP connections to the service API and never greets.

    hold_connections.py HOST PORT COUNT

Opens COUNT connections, a few at a time so that the service's accept queue keeps up, and
prints "holding N" (N: how many connected) once they are all settled. Then it keeps COUNT open
until it is killed: each connection that the service closes is replaced, at most REPLACE_RATE
a second.
"""
import selectors
import socket
import sys
import time

BATCH = 25
BATCH_PAUSE = 0.02
REPLACE_RATE = 500


def open_connection(host, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect((host, port))
    except BlockingIOError:
        pass
    except OSError:
        s.close()
        return None
    return s


def settle(selector, pending, held, deadline):
    while pending and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=0.05):
            s = key.fileobj
            selector.unregister(s)
            pending.discard(s)
            if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                held.add(s)
                selector.register(s, selectors.EVENT_READ)
            else:
                s.close()


def main():
    host, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    selector = selectors.DefaultSelector()
    pending = set()
    held = set()
    for n in range(count):
        s = open_connection(host, port)
        if s is not None:
            pending.add(s)
            selector.register(s, selectors.EVENT_WRITE)
        if n % BATCH == BATCH - 1:
            time.sleep(BATCH_PAUSE)
    settle(selector, pending, held, time.monotonic() + 10)
    print("holding %d" % len(held), flush=True)

    # A connection the service closed reads as ready with nothing to read.
    missing = 0
    while True:
        started = time.monotonic()
        for key, _ in selector.select(timeout=0.1):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if not data:
                selector.unregister(s)
                s.close()
                missing += 1
        replace = min(missing, int(REPLACE_RATE * 0.1))
        for _ in range(replace):
            fresh = open_connection(host, port)
            if fresh is not None:
                selector.register(fresh, selectors.EVENT_READ)
                missing -= 1
        time.sleep(max(0.0, 0.1 - (time.monotonic() - started)))


if __name__ == "__main__":
    main()
