#!/usr/bin/env python3
"""Protobuf text of a service-API message to the hex of its encoding, for readable fixtures.

    pbtext.py MsgArgsLogLevels 'LogConfigurationString: "hx_gui:1"'   ->  0a0868785f6775693a31

The text comes from the second argument or, without one, from standard input.
"""
import pathlib
import subprocess
import sys


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    message = sys.argv[1]
    text = sys.argv[2] if len(sys.argv) == 3 else sys.stdin.read()
    schema = pathlib.Path(__file__).resolve().parents[3] / "proto" / "service_api"
    result = subprocess.run(
        ["/usr/bin/protoc", f"--proto_path={schema}", f"--encode=Tivor.ServiceAPI.{message}", "service_api.proto"],
        input=text.encode(), capture_output=True, check=False)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode())
        return 1
    print(result.stdout.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
