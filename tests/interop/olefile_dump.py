"""Lists every storage and stream of a compound file with python3-olefile, and copies each stream's
bytes into a folder, so that a test can compare them with our own reader's view.

usage: olefile_dump.py FILE OUT_DIR [--strict]
prints one line per element: path|storage|0|  or  path|stream|size|file-in-OUT_DIR
--strict makes olefile reject every structure it finds incorrect instead of working around it.
"""
import os
import sys

import olefile

path, out_dir = sys.argv[1], sys.argv[2]
strict = "--strict" in sys.argv[3:]
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT if strict else olefile.DEFECT_FATAL)
if strict and ole.parsing_issues:
    sys.exit("parsing issues: %r" % (ole.parsing_issues,))
out = sys.stdout.buffer
for index, entry in enumerate(ole.listdir(streams=True, storages=True)):
    name = "/".join(entry)
    if ole.get_type(entry) == olefile.STGTY_STREAM:
        data = ole.openstream(entry).read()
        if len(data) != ole.get_size(entry):
            sys.exit("short stream " + name)
        dump = os.path.join(out_dir, "%d.bin" % index)
        with open(dump, "wb") as f:
            f.write(data)
        out.write(("%s|stream|%d|%s\n" % (name, len(data), dump)).encode("utf-8"))
    else:
        out.write(("%s|storage|0|\n" % name).encode("utf-8"))
