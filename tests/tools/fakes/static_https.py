#!/usr/bin/env python3
"""A static file server on 127.0.0.1, over HTTPS with --tls (fakelib's throw-away CA) or plain
HTTP without it: the engine's signature update source in tests.

  --root FOLDER   the files served; a request's path names a file below it (the query string
                  goes only into the request log). A path that leaves the folder, or a missing
                  file, is answered 404 with the body "File not found.", as the update service
                  answers for a file it does not have.

The port is the first line on stdout; each request is one JSON line in --log (fakelib).
"""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakelib  # noqa: E402

NOT_FOUND = {"status": 404, "body": "File not found."}


def arguments(parser):
    parser.add_argument("--root", required=True)


def answer(handler, body):
    root = os.path.realpath(handler.server.args.root)
    path = urllib.parse.unquote(urllib.parse.urlsplit(handler.path).path)
    target = os.path.realpath(os.path.join(root, path.lstrip("/")))
    if os.path.commonpath([root, target]) != root or not os.path.isfile(target):
        return NOT_FOUND
    with open(target, "rb") as f:
        return {"status": 200, "body": f.read(), "headers": [["Content-Type", "application/octet-stream"]]}


if __name__ == "__main__":
    fakelib.serve(__doc__, answer=answer, arguments=arguments)
