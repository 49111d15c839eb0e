#!/usr/bin/env python3
"""Validates the service's answers against docs/protocol.schema.json.

Runs the service on the example sessions (and on the requests that a
Markdown document shows, for a SESSION ending in .md) and reads the wire log
that the end-to-end tests leave (pairs of input and output bytes, base64 in JSON
lines). Every response must be a `response`; every success answer's result
must match `<method>Result` for the method of its request, and its request
must be a `request`.

    validate.py SCHEMA TFHELPER SESSION... [--log WIRE_LOG]
"""
import base64
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_exchanges  # noqa: E402

try:
    import jsonschema
except ImportError:
    sys.exit("validate.py: the jsonschema module is missing (Debian package python3-jsonschema)")


def lines_of(data: bytes):
    out = []
    for line in data.split(b"\n"):
        if line.rstrip(b"\r") == b"":
            continue
        out.append(line)
    return out


def main(argv):
    args = argv[1:]
    log = None
    if "--log" in args:
        i = args.index("--log")
        log = args[i + 1]
        del args[i:i + 2]
    schema_path, binary, sessions = args[0], args[1], args[2:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)

    def validator(name):
        return cls({"$ref": "#/$defs/" + name, "$defs": schema["$defs"]})

    response = validator("response")
    request = validator("request")
    results = {m: validator(m + "Result") for m in schema["$defs"]["method"]["enum"]}

    exchanges = []  # (where, input bytes, output bytes)
    for s in sessions:
        if s.endswith(".md"):
            # The requests a document shows, one a line.
            with open(s, encoding="utf-8") as f:
                shown = doc_exchanges.exchanges(f.read().split("\n"))
            data = "".join(request + "\n" for _, request, _ in shown).encode("utf-8")
        else:
            with open(s, "rb") as f:
                data = f.read()
        out = subprocess.run([binary], input=data, stdout=subprocess.PIPE, check=True).stdout
        exchanges.append((s, data, out))
    if log:
        with open(log, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                rec = json.loads(line)
                exchanges.append((f"{log}:{n}", base64.b64decode(rec["in"]), base64.b64decode(rec["out"])))

    failures, answers, checked_results = 0, 0, 0
    for where, data, out in exchanges:
        reqs, resps = lines_of(data), out.split(b"\n")
        if resps and resps[-1] == b"":
            resps.pop()
        if len(reqs) != len(resps):
            # A run that ended early on purpose (a closed output pipe) or a
            # test that fed bytes without line structure: check the answers alone.
            reqs = [None] * len(resps)
        for req_bytes, resp_bytes in zip(reqs, resps):
            answers += 1
            try:
                resp = json.loads(resp_bytes)
            except (ValueError, RecursionError) as e:
                print(f"{where}: answer is not JSON: {e}: {resp_bytes[:200]!r}")
                failures += 1
                continue
            errs = list(response.iter_errors(resp))
            if errs:
                failures += 1
                print(f"{where}: response: {errs[0].message} at {list(errs[0].absolute_path)}: {resp_bytes[:300]!r}")
                continue
            if req_bytes is None:
                continue
            try:
                req = json.loads(req_bytes)
            except (ValueError, RecursionError):
                continue
            # The schema describes the requests that succeed: one answered
            # with an error may break it (an unknown op, a mode of another
            # operation), and the service must still answer it.
            if "error" in resp:
                continue
            if not isinstance(req, dict):
                continue
            errs = list(request.iter_errors(req))
            if errs:
                failures += 1
                print(f"{where}: request: {errs[0].message} at {list(errs[0].absolute_path)}: {req_bytes[:300]!r}")
            method = next((v for k, v in req.items() if k.lower() == "method"), None)
            # The last occurrence of a key wins, whatever its case.
            for k, v in req.items():
                if k.lower() == "method":
                    method = v
            if "result" in resp and method in results:
                checked_results += 1
                errs = list(results[method].iter_errors(resp["result"]))
                if errs:
                    failures += 1
                    print(f"{where}: {method}Result: {errs[0].message} at {list(errs[0].absolute_path)}: {resp_bytes[:300]!r}")
    print(f"schema: {answers} answers checked ({checked_results} results by method), {failures} failures")
    return 1 if failures or answers == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
