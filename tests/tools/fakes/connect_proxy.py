#!/usr/bin/env python3
"""A CONNECT proxy: logs each CONNECT request (with its headers) and tunnels the bytes to
the target; any other request is answered from the script."""

import json
import os
import select
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakelib  # noqa: E402


def tunnel(handler):
    entry = {"method": "CONNECT", "target": handler.path,
             "headers": [[k, v] for k, v in handler.headers.items()]}
    with handler.server.log_lock:
        with open(handler.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")
    host, _, port = handler.path.rpartition(":")
    try:
        upstream = socket.create_connection((host, int(port)), timeout=30)
    except OSError:
        handler.send_error(502)
        return
    handler.send_response(200, "Connection established")
    handler.end_headers()
    handler.wfile.flush()
    client = handler.connection
    with upstream:
        while True:
            ready, _, _ = select.select([client, upstream], [], [], 30)
            if not ready:
                break
            for source in ready:
                data = source.recv(65536)
                if not data:
                    handler.close_connection = True
                    return
                (upstream if source is client else client).sendall(data)
    handler.close_connection = True


if __name__ == "__main__":
    fakelib.serve(__doc__, on_connect=tunnel)
