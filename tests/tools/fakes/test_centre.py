#!/usr/bin/env python3
"""Loopback stand-in for the resolver centres: speaks the resolver protocol
(a binary request in the body of a POST to any path) and serves the static
files and the DNS-over-HTTP answers the URL library asks for.

Usage: test_centre.py --fixture FILE --log FILE [--bind ADDR]... [--port N]
                      [--files DIR] [--watch-stdin]

Each --bind address (default 127.0.0.1; 127.0.0.1 to 127.0.0.5 give five
centres) listens on the same port; --port 0 (the default) picks a free one.
The first line on stdout is "port N". SIGTERM ends it; with --watch-stdin so
does the end of its standard input, so a test that dies leaves no centre
behind. The fixture is read again whenever its modification time changes
(or it is replaced by another file).

Fixture (JSON; every key optional):
  "client_id": 7, "lifetime": 3600      the ticket's client id; its lifetime
                                        in seconds (also the ticket's expiry
                                        from now)
  "ticket_magic": 322122822             another format magic in the ticket
  "auth_header": "parent: c1\\r\\n"       header text of the Auth answer
  "x_settings": "X-Backoff-Enabled: 1\\r\\n"  the centre's settings text
  "records": {KEY: RECORD}              ClassifyUrl answers by key
  "default_record": RECORD              for any other key (else: the key with
                                        category 0, ttl 3600)
      RECORD: {"full": true, "ids": [3], "key": K (default: the asked key),
               "ttl": 3600, "revision": 0,
               "childs": [{"op": 1, "ids": [], "prefix": "", "port": 80,
                           "path": ""}],
               "rules": [{"op": 1, "type": 1, "ids": [], "pattern": "",
                          "replacement": ""}]}
  "sync_point": "p1"                    GetRozIzuCacheSyncPoint
  "delta": {POINT: {"sync_point": P, "entries": [[KEY, RECLASSIFY]]}}
  "backoff": 0                          back-off value of every op result
  "op_status_by_code": {"64": 513}      the status every op of that code gets
                                        (its text empty, no body)
  "httpdns": {DOMAINS: TEXT}            GET /httpdns?domains=DOMAINS answers
  "files_without_last_modified": true   /files/ answers carry no Last-Modified
                                        and are never 304 (else Last-Modified
                                        is the file's mtime, which the test
                                        sets, and a matching If-Modified-Since
                                        is answered 304)
  "centres": {ADDR: MISBEHAVIOUR}       for requests that reach that address:
      "http_status": 503, "delay_ms": 500, "header_status": 1025,
      "header_text": "busy", "op_status": 516, "op_text": "expired",
      "backoff": 10, "bad_magic": true, "bad_request_id": true,
      "empty_body": true

Log: one JSON line per resolver request: {"centre", "peerport", "version",
"requestline", "headers", "request_id", "ticket", "ops": [{"code", ...fields}]}
(a statistics report, op 64, logs "identity", "interval_min" and "counters"
as [[NAME, VALUE]...] in the order sent),
and one per other request: {"centre", "peerport", "version", "requestline",
"headers"}; a /files/ request's line is written after its answer and adds
"status".

Strings travel with each byte rotated left by one bit (16-bit or 32-bit
big-endian length first); integers are big-endian.
"""

import argparse
import base64
import itertools
import json
import os
import random
import struct
import sys
import threading
import time
import urllib.parse
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "urlsdk", "tests",
                                "fixtures"))
import http_fixture  # noqa: E402  (serves /files/ as the URL library's tests know it)

TICKET_MAGIC = 0x13243546
SETTINGS_BLOCK = bytes(275)  # every list empty, every value 0


def rotl(data):
    return bytes(((b << 1) | (b >> 7)) & 0xFF for b in data)


def rotr(data):
    return bytes(((b >> 1) | (b << 7)) & 0xFF for b in data)


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("short request")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def text16(self):
        return rotr(self.take(self.u16())).decode("latin-1")

    def text32(self):
        return rotr(self.take(self.u32())).decode("latin-1")


def text16(text):
    data = text.encode("latin-1") if isinstance(text, str) else text
    return struct.pack(">H", len(data)) + rotl(data)


def ids(values):
    return struct.pack(">B", len(values)) + b"".join(struct.pack(">H", v) for v in values)


def record_bytes(record, key):
    childs = record.get("childs", [])
    rules = record.get("rules", [])
    out = struct.pack(">BHii", 1 if record.get("full", True) else 0, 0, len(childs), len(rules))
    out += ids(record.get("ids", [0])) + text16(record.get("key", key))
    out += struct.pack(">Ii", record.get("ttl", 3600), record.get("revision", 0))
    for c in childs:
        out += struct.pack(">B", c.get("op", 1)) + ids(c.get("ids", [])) + text16(c.get("prefix", ""))
        out += struct.pack(">H", c.get("port", 80)) + text16(c.get("path", "")) + bytes(4)
    for r in rules:
        out += struct.pack(">BB", r.get("op", 1), r.get("type", 1)) + ids(r.get("ids", []))
        out += text16(r.get("pattern", "")) + text16(r.get("replacement", "")) + bytes(4)
    return out


def parse_request(body):
    """The header and the ops of a resolver request, as logged."""
    r = Reader(body)
    if r.take(2) != b"\x01\x18" or r.u32() != 0x87654321:
        raise ValueError("not a resolver request")
    entry = {"kind": r.u8(), "request_id": r.u32(), "ticket": r.text16(), "engine": r.text16(), "ops": []}
    while True:
        code = r.u8()
        if code == 0:
            return entry
        op = {"code": code}
        if code == 4:
            op["credential"] = r.text16()
            op["local_address"] = r.text16()
        elif code == 22:
            op["digest"] = r.text16()
            op["key"] = r.text16()
            op["url"] = r.text32()
            op["version"] = r.u32()
            op["domain_only"] = r.u8()
        elif code == 25:
            op["sync_point"] = r.text16()
        elif code == 64:
            op["identity"] = r.text16()
            op["interval_min"] = r.u32()
            counters = []
            for _ in range(r.u32()):
                name = r.text16()
                counters.append([name, r.u32()])
            op["counters"] = counters
        elif code not in (8, 24):
            raise ValueError("unknown op %d" % code)
        entry["ops"].append(op)


class Fixture:
    def __init__(self, path):
        self.path = path
        self.mtime = None
        self.data = {}
        self.lock = threading.Lock()

    def get(self):
        with self.lock:
            try:
                st = os.stat(self.path)
            except FileNotFoundError:
                return self.data
            # A fixture replaced by rename is a new file even within the
            # clock's granularity.
            mtime = (st.st_mtime_ns, st.st_ino, st.st_size)
            if mtime != self.mtime:
                with open(self.path, encoding="utf-8") as f:
                    self.data = json.load(f)
                self.mtime = mtime
            return self.data


class Handler(http_fixture.Handler):
    server_version = "centre"

    def log_entry(self, entry):
        # A file is logged once it is sent, and the client may have its next request
        # answered by another thread first: the arrival number keeps the order asked.
        entry.update({"arrival": self.arrival,
                      "centre": self.centre(), "peerport": self.client_address[1], "version": self.request_version,
                      "requestline": self.requestline, "headers": [[k, v] for k, v in self.headers.items()]})
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")

    def centre(self):
        return self.connection.getsockname()[0]

    def handle_request(self):
        self.arrival = next(self.server.arrivals)
        body = self.read_body()
        fixture = self.server.fixture.get()
        target = self.path
        split = urllib.parse.urlsplit(target) if "://" in target else urllib.parse.urlsplit("http://x" + target)
        if split.path.startswith("/files/"):
            status = self.serve_file("files", split.path[len("/files/"):],
                                     not fixture.get("files_without_last_modified", False))
            self.log_entry({"status": status})
            return
        if self.command == "GET" and split.path == "/httpdns":
            self.log_entry({})
            domains = urllib.parse.parse_qs(split.query).get("domains", [""])[0]
            answer = fixture.get("httpdns", {}).get(domains)
            if answer is None:
                self.send(404, b"unknown domains")
            else:
                self.send(200, answer.encode("latin-1"), [("Content-Type", "text/plain")])
            return
        if self.command != "POST":
            self.log_entry({})
            self.send(404, b"not found")
            return
        try:
            request = parse_request(body)
        except ValueError as e:
            self.log_entry({"error": str(e)})
            self.send(400, b"bad request")
            return
        self.log_entry(dict(request))
        misbehaviour = fixture.get("centres", {}).get(self.centre(), {})
        if misbehaviour.get("delay_ms"):
            time.sleep(misbehaviour["delay_ms"] / 1000.0)
        if misbehaviour.get("http_status"):
            self.send(misbehaviour["http_status"], b"")
            return
        if misbehaviour.get("empty_body"):
            self.send(200, b"", [("Content-Type", "application/octet-stream")])
            return
        self.send(200, self.answer(request, fixture, misbehaviour), [("Content-Type", "application/octet-stream")])

    def answer(self, request, fixture, misbehaviour):
        magic = 0x98BADCFE if misbehaviour.get("bad_magic") else 0xFEDCBA98
        request_id = request["request_id"] + (1 if misbehaviour.get("bad_request_id") else 0)
        status = misbehaviour.get("header_status", 0)
        out = struct.pack(">IBIi", magic, 0, request_id & 0xFFFFFFFF, status)
        out += text16(misbehaviour.get("header_text", ""))
        if status != 0:
            return out
        backoff = misbehaviour.get("backoff", fixture.get("backoff", 0))
        for op in request["ops"]:
            op_status = misbehaviour.get("op_status", fixture.get("op_status_by_code", {}).get(str(op["code"]), 0))
            out += struct.pack(">i", op_status) + text16(misbehaviour.get("op_text", ""))
            if op_status != 0:
                continue
            out += struct.pack(">I", backoff) + self.op_body(op, fixture)
        return out

    def op_body(self, op, fixture):
        code = op["code"]
        if code == 4:
            lifetime = fixture.get("lifetime", 3600)
            clear = "%08X;%08X;%d;%08X" % (random.getrandbits(32), fixture.get("ticket_magic", TICKET_MAGIC),
                                           fixture.get("client_id", 7), int(time.time()) + lifetime)
            ticket = base64.b64encode(clear.encode()).decode()
            return text16(ticket) + struct.pack(">I", lifetime) + text16(fixture.get("auth_header", ""))
        if code == 8:
            return SETTINGS_BLOCK + text16(fixture.get("x_settings", ""))
        if code == 22:
            records = fixture.get("records", {})
            record = records.get(op["key"], fixture.get("default_record", {"ids": [0]}))
            return record_bytes(record, op["key"])
        if code == 24:
            return text16(fixture.get("sync_point", ""))
        if code == 25:
            delta = fixture.get("delta", {}).get(op["sync_point"], {"sync_point": op["sync_point"], "entries": []})
            out = text16(delta.get("sync_point", "")) + struct.pack(">I", len(delta.get("entries", [])))
            for key, reclassify in delta.get("entries", []):
                out += text16(key) + struct.pack(">B", 1 if reclassify else 0)
            return out
        return b""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--bind", action="append")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--files", default=".")
    parser.add_argument("--watch-stdin", action="store_true")
    args = parser.parse_args()

    fixture = Fixture(args.fixture)
    log_lock = threading.Lock()
    arrivals = itertools.count()
    port = args.port
    servers = []
    for address in args.bind or ["127.0.0.1"]:
        server = ThreadingHTTPServer((address, port), Handler)
        server.daemon_threads = True
        server.fixture = fixture
        server.files = args.files
        server.log_path = args.log
        server.log_lock = log_lock
        server.arrivals = arrivals
        port = server.server_address[1]
        servers.append(server)
    http_fixture.exit_with_test(args.watch_stdin)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % port, flush=True)
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
