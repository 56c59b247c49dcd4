#!/usr/bin/env python3
"""Shared base of the project's loopback fakes of outside web services.

The conventions are those of urlsdk/tests/fixtures/http_fixture.py: the ephemeral port is
printed as the first line on stdout; every request (method, version, headers, body) is
logged as one JSON line; the fake exits at SIGTERM or, with --watch-stdin, when its
standard input ends.

Common arguments:
  --log FILE       where the JSON lines go
  --script FILE    JSON list of answers, taken in order; the last one repeats.
                   An answer is {"status": 200, "body": "...", "headers": [[n, v]]}
                   or {"drop": true} to close the connection without an answer;
                   "delay_ms" holds the answer back.
  --tls DIR        serve HTTPS with a certificate for 127.0.0.1 from a throw-away CA
                   made by openssl in DIR (DIR/ca.pem is the authority to trust)
  --watch-stdin

A fake adds what it knows of its protocol through the `inspect` hook, whose dictionary is
merged into the logged line. A fake that answers by its own rules passes `answer`, called with
the handler and the body; it then reads its --script file itself (server.script_path), if it
takes one, and may answer with a bytes body. `arguments` adds a fake's own options to the
parser; the parsed options are server.args.
"""

import argparse
import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "urlsdk", "tests", "fixtures"))
import http_fixture  # noqa: E402


def make_certificates(folder):
    """A CA and a server certificate for 127.0.0.1 signed by it; returns (cert, key)."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, pem = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Fake test CA", "-keyout", ca_key, "-out", ca_pem], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                    "-keyout", key, "-out", csr], **quiet)
    with open(ext, "w", encoding="ascii") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", pem], **quiet)
    return pem, key


class Script:
    def __init__(self, path):
        self.lock = threading.Lock()
        with open(path, encoding="utf-8") as f:
            self.answers = json.load(f)

    def next(self):
        with self.lock:
            if len(self.answers) > 1:
                return self.answers.pop(0)
            return self.answers[0] if self.answers else {"status": 200, "body": ""}


class Handler(http_fixture.Handler):
    """The fixture's handler, answering from the script instead of its routes."""

    # The headers and the body leave in separate writes. Under Nagle's algorithm the body
    # waits for the headers' acknowledgement, which a client on a kept-alive connection
    # delays by some 40 ms: every answer would take that long, as no real server's does.
    disable_nagle_algorithm = True

    def do_CONNECT(self):
        self.server.on_connect(self)

    def handle_request(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        entry = {
            "method": self.command,
            "target": self.path,
            "requestline": self.requestline,
            "version": self.request_version,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
            "time": time.monotonic(),
        }
        entry.update(self.server.inspect(self, body))
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
        reply = self.server.answer(self, body)
        time.sleep(reply.get("delay_ms", 0) / 1000.0)
        if reply.get("drop"):
            self.close_connection = True
            self.connection.shutdown(2)
            return
        data = reply.get("body", "")
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.send_response(int(reply.get("status", 200)))
        for name, value in reply.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def serve(description, inspect=None, on_connect=None, answer=None, arguments=None):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--log", required=True)
    # A fake that answers by its own rules may have no script.
    parser.add_argument("--script", required=answer is None)
    parser.add_argument("--tls")
    parser.add_argument("--watch-stdin", action="store_true")
    if arguments is not None:
        arguments(parser)
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.script_path = args.script
    server.args = args
    if answer is None:
        server.script = Script(args.script)
        answer = lambda handler, body: server.script.next()  # noqa: E731
    server.answer = answer
    server.inspect = inspect or (lambda handler, body: {})
    server.on_connect = on_connect or (lambda handler: handler.send_error(405))
    if args.tls:
        cert, key = make_certificates(args.tls)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    if args.watch_stdin:
        def watch():
            sys.stdin.buffer.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()
