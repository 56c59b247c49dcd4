#!/usr/bin/env python3
"""The account web service at /Service.svc: logs each call's arguments and whether its
Digest matches the one recomputed with the secret in HX_FAKE_DIGEST_SECRET and the time
found in the request."""

import hashlib
import os
import re
import sys
import xml.sax.saxutils

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakelib  # noqa: E402

ARGUMENT = re.compile(r"<action_namespace:(\w+)>([^<]*)</action_namespace:\1>")


def digest(arguments, secret, time):
    text = "1\n" + time + "\n"
    for name in sorted(n for n in arguments if n != "Digest"):
        text += arguments[name] + "/"
    text += "\n" + secret
    return "1:" + time + ":" + hashlib.md5(hashlib.md5(text.encode()).digest()).hexdigest()


def inspect(handler, body):
    arguments = {name: xml.sax.saxutils.unescape(value, {"&quot;": '"', "&apos;": "'"})
                 for name, value in ARGUMENT.findall(body.decode("utf-8", "replace"))}
    entry = {"arguments": arguments}
    sent = arguments.get("Digest", "")
    parts = sent.split(":")
    if len(parts) == 3:
        entry["digest_ok"] = sent == digest(arguments, os.environ.get("HX_FAKE_DIGEST_SECRET", ""), parts[1])
    return entry


if __name__ == "__main__":
    fakelib.serve(__doc__, inspect)
