#!/bin/bash
# Makes archives with the system's own tools for the library's tests, in the folder given.
# Every archive holds files whose bytes the tests can regenerate: data.txt, noise.bin.
set -euo pipefail
dir=$1
cd "$dir"
python3 - <<'PY'
import random
random.seed(5)
open("data.txt", "w").write("".join("line %d of the fixture\n" % i for i in range(4000)))
open("noise.bin", "wb").write(bytes(random.getrandbits(8) for _ in range(50000)))
open("c30000.txt", "w").write("c" * 30000)
open("c40000.txt", "w").write("c" * 40000)
PY
/usr/bin/zip -q -0 stored.zip data.txt noise.bin
/usr/bin/zip -q -9 deflated.zip data.txt noise.bin
# From a pipe: the item gets a data descriptor and its sizes come after the data.
/usr/bin/zip -q -9 - - < data.txt > piped.zip
/usr/bin/zip -q -9 comment30000.zip data.txt
/usr/bin/zip -q -z comment30000.zip < c30000.txt
/usr/bin/zip -q -9 comment40000.zip data.txt
/usr/bin/zip -q -z comment40000.zip < c40000.txt
/usr/bin/7z a -bd -tzip -mm=Deflate64 d64.zip data.txt noise.bin > /dev/null
/usr/bin/gzip -n -9 -c data.txt > data.txt.gz
# Small ones for the mutation driver, where every input is walked and extracted.
head -c 300 data.txt > small.txt
head -c 200 noise.bin > small.bin
/usr/bin/zip -q -0 small-stored.zip small.txt small.bin
/usr/bin/zip -q -9 small-deflated.zip small.txt small.bin
/usr/bin/zip -q -9 - - < small.txt > small-piped.zip
/usr/bin/7z a -bd -tzip -mm=Deflate64 small-d64.zip small.txt small.bin > /dev/null
/usr/bin/gzip -n -9 -c small.txt > small.txt.gz
