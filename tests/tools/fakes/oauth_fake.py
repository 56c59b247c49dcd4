#!/usr/bin/env python3
"""The token web service: logs each form post with its decoded fields, in order."""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakelib  # noqa: E402


def inspect(handler, body):
    return {"form": urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True)}


if __name__ == "__main__":
    fakelib.serve(__doc__, inspect)
