#!/usr/bin/env python3
"""The VPN provider's API (platform/vpn/PROVIDER.md): logs every request, accepts only the
test token, and hands out the locations and traffic figures it is given.

  --token T            the one access token it accepts (tok-4d1e)
  --location=C:H:P:F   a location: country C (or "-" for none), host H, port P, fingerprint F
                       (repeatable, in order)
  --traffic L:U        the traffic figures: limit L (-1 unlimited) and used U
  --script FILE        JSON list of scripted answers, each used once, in order, by the first
                       request whose path ends with its "path" (any request without one):
                       {"path": "login", "status": 503, "body": "...", "delay_ms": N,
                        "drop": true, "repeat": N (the body N times)}
"""

import json
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakelib  # noqa: E402

SESSION = "sess-7c21"


def arguments(parser):
    parser.add_argument("--token", default="tok-4d1e")
    parser.add_argument("--location", action="append", default=[])
    parser.add_argument("--traffic", default="1000000:1000")


class Provider:
    def __init__(self):
        self.lock = threading.Lock()
        self.script = None

    def scripted(self, server, path):
        with self.lock:
            if self.script is None:
                self.script = []
                if server.script_path:
                    with open(server.script_path, encoding="utf-8") as f:
                        self.script = json.load(f)
            for i, entry in enumerate(self.script):
                if path.endswith(entry.get("path", "")):
                    return self.script.pop(i)
        return None

    def answer(self, handler, body):
        server = handler.server
        path = handler.path.split("?")[0]
        entry = self.scripted(server, path)
        if entry is not None:
            if "repeat" in entry:
                entry = dict(entry, body=entry.get("body", "x") * int(entry["repeat"]))
            return entry
        args = server.args
        if handler.command == "POST" and path.endswith("/login"):
            try:
                request = json.loads(body.decode("utf-8"))
            except ValueError:
                request = {}
            if request.get("provider") == "tivor" and request.get("access_token") == args.token:
                return ok({"session": SESSION})
            return error(401, 601, "invalid access token")
        if handler.headers.get("Authorization") != "Bearer " + SESSION:
            return error(401, 600, "no session")
        if handler.command == "POST" and path.endswith("/logout"):
            return ok({})
        if handler.command == "GET" and path.endswith("/locations"):
            locations = []
            for text in args.location:
                country, host, port, fingerprint = text.split(":", 3)
                entry = {"host": host, "port": int(port), "fingerprint": fingerprint}
                if country != "-":
                    entry["country"] = country
                locations.append(entry)
            return ok({"locations": locations})
        if handler.command == "GET" and path.endswith("/traffic"):
            limit, used = (int(x) for x in args.traffic.split(":"))
            return ok({"result": "OK", "limit": limit, "used": used})
        return error(404, 404, "no such call")


def ok(body):
    return {"status": 200, "body": json.dumps(body), "headers": [["Content-Type", "application/json"]]}


def error(status, code, message):
    return {"status": status, "body": json.dumps({"code": code, "message": message}),
            "headers": [["Content-Type", "application/json"]]}


if __name__ == "__main__":
    provider = Provider()
    fakelib.serve(__doc__, answer=provider.answer, arguments=arguments)
