#!/usr/bin/env python3
"""The engine's cloud peer: answers the cloud file query and the sample upload on 127.0.0.1.

The --script file is a per-test JSON fixture, re-read when it changes, of routes by path:
  {"routes": {"/path": {
      "status": 200,              HTTP status (default 200)
      "delay_ms": 0,              hold the answer back
      "drop_first": false,        close the first request of this route without an answer
      "files": [{"Hash": "hex", "Classification": 1, "IsWanted": true, ...}],
                                  a FilesResponse with these fields (any field, any value)
      "flags": [1, 6, 2],         a FileUploadQueryResponse with these Flags
      "body_hex": "...",          a raw body
      "body_file": "/path",       a raw body read from this file when asked
      "body_zeros": 1048576       a body of this many zero bytes
  }}}
A path without a route answers 200 with an empty body. Request lines with an absolute URI
(the peer used as an HTTP proxy) are routed by their path.

Each request is logged with its body in hex and, where it decodes, the fields of its
X-Vqns-Header (VQNS.Header) and of its body (FilesQuery or FileUploadQuery), decoded by hand
from the protocol-buffer wire format.
"""

import base64
import json
import os
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakelib  # noqa: E402


# ---- wire format ---------------------------------------------------------------------------

def read_varint(data, pos):
    value = shift = 0
    while True:
        if pos >= len(data) or shift > 63:
            raise ValueError("truncated varint")
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def fields(data):
    """(number, value) pairs: varints as ints, length-delimited values as bytes."""
    pos, out = 0, []
    while pos < len(data):
        key, pos = read_varint(data, pos)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, pos = read_varint(data, pos)
        elif wire == 2:
            length, pos = read_varint(data, pos)
            if pos + length > len(data):
                raise ValueError("truncated field")
            value, pos = data[pos:pos + length], pos + length
        else:
            raise ValueError("wire type %d" % wire)
        out.append((number, value))
    return out


def varint(value):
    if value < 0:
        value += 1 << 64
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def key(number, wire):
    return varint(number << 3 | wire)


def delimited(number, data):
    return key(number, 2) + varint(len(data)) + data


def decode_header(data):
    names = {1: "Muid", 2: "Product", 3: "Module", 4: "Fn", 5: "Version"}
    out = {}
    for number, value in fields(data):
        name = names.get(number, str(number))
        out[name] = value.hex() if isinstance(value, bytes) else value
    out["present"] = [number for number, _ in fields(data)]
    return out


def decode_files_query(data):
    files = []
    for number, value in fields(data):
        if number != 1:
            continue
        entry = {"Signatures": []}
        for inner, item in fields(value):
            if inner == 1:
                entry["Hash"] = item.hex()
            elif inner == 2:
                signature = dict(fields(item))
                entry["Signatures"].append({"Type": signature.get(1), "Data": signature.get(2, b"").hex()})
        files.append(entry)
    return {"Files": files}


def decode_upload_query(data):
    return {"Files": [{"Md5": dict(fields(value)).get(1, b"").hex()} for number, value in fields(data) if number == 1]}


VERDICT_FIELDS = ["Hash", "Classification", "IsWanted", "Prevalence", "Stored", "Firstseen", "Category",
                  "Type", "Flags", "DetectionId", "ActionId", "MalwareId", "WinnerTech"]


def encode_files_response(files):
    out = b""
    for verdict in files:
        entry = b""
        for number, name in enumerate(VERDICT_FIELDS, start=1):
            if name not in verdict:
                continue
            value = verdict[name]
            if name == "Hash":
                entry += delimited(number, bytes.fromhex(value))
            else:
                entry += key(number, 0) + varint(int(value))
        out += delimited(1, entry)
    return out


def encode_upload_response(flags):
    return b"".join(delimited(1, key(1, 0) + varint(flag)) for flag in flags)


# ---- routes --------------------------------------------------------------------------------

class Fixture:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.stamp = None
        self.routes = {}
        self.seen = {}

    def route(self, path):
        with self.lock:
            try:
                st = os.stat(self.path)
                stamp = (st.st_mtime_ns, st.st_size)
            except OSError:
                stamp = None
            if stamp != self.stamp:
                self.stamp = stamp
                self.routes = {}
                if stamp is not None:
                    with open(self.path, encoding="utf-8") as f:
                        self.routes = json.load(f).get("routes", {})
            self.seen[path] = self.seen.get(path, 0) + 1
            return self.routes.get(path, {}), self.seen[path]


FIXTURE = None


def path_of(target):
    return urllib.parse.urlsplit(target).path if "://" in target else target.split("?")[0]


def answer(handler, body):
    global FIXTURE
    if FIXTURE is None:
        FIXTURE = Fixture(handler.server.script_path)
    route, count = FIXTURE.route(path_of(handler.path))
    if route.get("drop_first") and count == 1:
        return {"drop": True}
    if "files" in route:
        data = encode_files_response(route["files"])
    elif "flags" in route:
        data = encode_upload_response(route["flags"])
    elif "body_file" in route:
        with open(route["body_file"], "rb") as f:
            data = f.read()
    elif "body_zeros" in route:
        data = bytes(int(route["body_zeros"]))
    else:
        data = bytes.fromhex(route.get("body_hex", ""))
    return {"status": route.get("status", 200), "body": data, "delay_ms": route.get("delay_ms", 0)}


def inspect(handler, body):
    entry = {"path": path_of(handler.path), "body_hex": body.hex(),
             "proxy_authorization": handler.headers.get("Proxy-Authorization")}
    header = handler.headers.get("X-Vqns-Header")
    try:
        if header is not None:
            entry["header"] = decode_header(base64.b64decode(header, validate=True)) if header else {}
        if handler.headers.get("User-Agent", "").endswith("Fenni"):
            entry["files_query"] = decode_files_query(body)
        elif header is not None and "X-Vqns-Type" not in handler.headers:
            entry["upload_query"] = decode_upload_query(body)
    except ValueError as error:
        entry["decode_error"] = str(error)
    return entry


if __name__ == "__main__":
    fakelib.serve(__doc__, inspect, answer=answer)
