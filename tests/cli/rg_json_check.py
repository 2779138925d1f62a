#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks JSON lines (a file) against the schema given: each line one object
# that passes it, the types in the order begin (match)* end ... summary, and
# each submatch's start/end the UTF-8 byte extent of its text in lines.text.
# Prints what fails; exit status 0 when all holds.
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1], encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema)
faults = []
open_path = None
types = []
for n, raw in enumerate(open(sys.argv[2], "rb").read().split(b"\n")[:-1], 1):
    try:
        obj = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        faults.append("line %d: not JSON: %s" % (n, e))
        continue
    for err in validator.iter_errors(obj):
        faults.append("line %d: %s" % (n, err.message))
    t = obj.get("type")
    types.append(t)
    path = json.dumps(obj.get("data", {}).get("path"), sort_keys=True)
    if t == "begin":
        if open_path is not None:
            faults.append("line %d: begin inside %s" % (n, open_path))
        open_path = path
    elif t in ("match", "end"):
        if path != open_path:
            faults.append("line %d: %s of %s outside its begin" % (n, t, path))
        if t == "end":
            open_path = None
        else:
            text = obj["data"]["lines"]["text"].encode("utf-8")
            for sm in obj["data"]["submatches"]:
                if text[sm["start"]:sm["end"]] != sm["match"]["text"].encode("utf-8"):
                    faults.append("line %d: submatch %r not at %d-%d" % (n, sm["match"]["text"], sm["start"], sm["end"]))
if not types or types[-1] != "summary" or types.count("summary") != 1:
    faults.append("no single summary at the end")
if open_path is not None:
    faults.append("%s not ended" % open_path)
for f in faults:
    print(f)
sys.exit(1 if faults else 0)
