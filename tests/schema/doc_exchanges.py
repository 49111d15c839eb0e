#!/usr/bin/env python3
"""Checks that every exchange shown in docs/protocol.md is what the service answers.

An exchange is a line `→ REQUEST` followed by a line `← ANSWER`. Every request
is sent to the binary as written (all of them in one run: the service keeps no
state between requests) and its answer must equal the documented one byte for
byte. A documented answer may shorten itself with `…`, which stands for any
run of bytes (the `types` answer lists the whole catalog).

With --session FILE..., every request line of those sessions must also be shown
in the document, so the example session and the document cannot part ways.

    doc_exchanges.py PROTOCOL_MD TFHELPER [--session SESSION...]
"""
import re
import subprocess
import sys

ASK, ANSWER = "→ ", "← "


def exchanges(lines):
    """(line number, request, answer) of each documented pair."""
    out = []
    for n, line in enumerate(lines):
        if not line.startswith(ASK):
            continue
        nxt = lines[n + 1] if n + 1 < len(lines) else ""
        if not nxt.startswith(ANSWER):
            out.append((n + 1, line[len(ASK):], None))
            continue
        out.append((n + 1, line[len(ASK):], nxt[len(ANSWER):]))
    return out


def matches(documented, actual):
    if "…" not in documented:
        return documented == actual
    pattern = ".*".join(re.escape(piece) for piece in documented.split("…"))
    return re.fullmatch(pattern, actual, re.DOTALL) is not None


def main(argv):
    args = argv[1:]
    sessions = []
    if "--session" in args:
        i = args.index("--session")
        sessions = args[i + 1:]
        del args[i:]
    doc_path, binary = args
    with open(doc_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    pairs = exchanges(lines)
    failures = 0
    for n, _, answer in pairs:
        if answer is None:
            print(f"{doc_path}:{n}: a request without an answer line below it")
            failures += 1
    pairs = [p for p in pairs if p[2] is not None]
    # An empty request would get no answer and shift every pair after it.
    for n, request, _ in pairs:
        if request.rstrip("\r") == "":
            print(f"{doc_path}:{n}: an empty request gets no answer; leave it out")
            failures += 1
    if failures:
        return 1
    data = "".join(request + "\n" for _, request, _ in pairs).encode("utf-8")
    out = subprocess.run([binary], input=data, stdout=subprocess.PIPE, check=True).stdout
    answers = out.decode("utf-8").split("\n")
    if answers and answers[-1] == "":
        answers.pop()
    if len(answers) != len(pairs):
        print(f"{len(pairs)} requests, {len(answers)} answers")
        return 1
    for (n, request, documented), actual in zip(pairs, answers):
        if not matches(documented, actual):
            failures += 1
            print(f"{doc_path}:{n}: the service answers\n  {actual}\nnot\n  {documented}")
    shown = {request for _, request, _ in pairs}
    for s in sessions:
        with open(s, encoding="utf-8") as f:
            for k, line in enumerate(f.read().split("\n"), 1):
                line = line.rstrip("\r")
                if line and line not in shown:
                    failures += 1
                    print(f"{s}:{k}: request not shown in {doc_path}: {line[:120]}")
    print(f"protocol document: {len(pairs)} exchanges checked, {failures} failures")
    return 1 if failures or not pairs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
