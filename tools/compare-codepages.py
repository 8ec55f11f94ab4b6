#!/usr/bin/env python3
"""Compares the code page service of the Windows build with the Linux one.

Both builds have codepage_probe, a line protocol over the service (see
platform/codepage/codepage_probe.cpp). This script sends the same requests
to both and compares the answers:

  - every two-byte sequence of code page 936 (lead 0x81-0xFE, trail
    0x40-0xFE without 0x7F: 23,940 pairs) decoded to UTF-16;
  - every UTF-16 unit that either side decodes a pair to, encoded back;
  - ill-formed and cut-short UTF-8, decoded with flags 0 and with the
    fail-on-invalid flag.

The 936 pairs and their units must give the same answers on both sides.
Every other difference must belong to one of the kinds listed in KNOWN
below, each with its reason; the script prints how many of each it saw (a
kind that no longer occurs shows 0) and fails on a difference of no known
kind.

  compare-codepages.py --linux PROBE --windows PROBE [--runner CMD...]

--runner is put in front of the Windows probe (tools/wine-run.sh PREFIX).
"""

import argparse
import os
import shlex
import subprocess
import sys

FAIL_ON_INVALID = 0x8
# The exit status CTest counts as a skipped test.
SKIPPED = 77


def pair_requests():
    requests = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            requests.append(("pair", bytes([lead, trail]),
                             f"m2w 936 0 2 {lead:02x}{trail:02x} 4"))
    return requests


# Ill-formed UTF-8: stray continuation bytes, overlong forms, surrogates,
# code points above U+10FFFF, bytes that never occur, sequences cut short by
# the end of the input or by a following ASCII byte.
ILL_FORMED_UTF8 = [
    "80", "bf", "80bf80", "c0", "c080", "c1bf", "e08080", "e09fbf",
    "eda080", "edbfbf", "eda080edb080", "f0808080", "f08fbfbf", "f4908080",
    "f5808080", "f8888080", "fc8480808080", "fe", "ff", "c2", "e4b8",
    "f09f98", "e441", "f09f41", "c241", "41e4b8", "e4b8e4b8ad", "e4",
    "f0", "c2c2a9",
]


def utf8_requests():
    requests = []
    for case in ILL_FORMED_UTF8:
        length = len(case) // 2
        for flags in (0, FAIL_ON_INVALID):
            requests.append(("utf8", case,
                             f"m2w 65001 {flags} {length} {case} 16"))
        # The same bytes with the terminator: -1 reads up to it.
        requests.append(("utf8-nul", case, f"m2w 65001 0 -1 {case} 16"))
    return requests


def run_probe(command, requests):
    text = "".join(line + "\n" for _, _, line in requests)
    done = subprocess.run(command, input=text.encode(), capture_output=True,
                          timeout=600, check=False)
    answers = [line.strip() for line in
               done.stdout.decode("ascii", "replace").splitlines()]
    answers = [line for line in answers if line]
    if done.returncode != 0 or len(answers) != len(requests):
        sys.exit(f"{shlex.join(command)}: exit {done.returncode}, "
                 f"{len(answers)} answers to {len(requests)} requests\n"
                 + done.stderr.decode("utf-8", "replace")[-2000:])
    return answers


def parse(answer):
    """"m2w ret=N out=HEX" -> (N, [elements]) (elements up to N)."""
    words = dict(word.split("=", 1) for word in answer.split()[1:])
    ret = int(words["ret"])
    out = words["out"]
    width = 4 if answer.startswith("m2w") else 2
    elements = [] if out == "-" else [int(out[i:i + width], 16)
                                      for i in range(0, len(out), width)]
    return ret, elements[:max(ret, 0)]


def classify_utf8(linux, windows):
    """The kind of a difference in decoding ill-formed UTF-8, or None."""
    lin, win = linux[1], windows[1]
    # Only U+FFFD differ, and Windows has fewer of them.
    if ([u for u in lin if u != 0xFFFD] == [u for u in win if u != 0xFFFD]
            and lin.count(0xFFFD) > win.count(0xFFFD) > 0):
        return "utf8-replacement-count"
    # Windows' U+FFFD for a cut-short sequence took the next character (an
    # ASCII byte or the terminator) with it.
    for at, unit in enumerate(lin):
        if at < len(win) and win[at] == unit:
            continue
        if (unit != 0xFFFD and at > 0 and lin[at - 1] == 0xFFFD
                and lin[:at] + lin[at + 1:] == win):
            return "utf8-next-character-lost"
        break
    return None


# Every kind of difference the comparison may meet, with its reason.
KNOWN = {
    "utf8-replacement-count": "an ill-formed UTF-8 sequence becomes one "
                              "U+FFFD per maximal subpart on Linux (a lead "
                              "byte whose next byte it cannot take is a "
                              "subpart of its own); Wine takes that next "
                              "byte into the lead's U+FFFD",
    "utf8-next-character-lost": "a sequence cut short by an ASCII byte or "
                                "by the terminator: Wine's U+FFFD takes "
                                "that byte with it, so the character (or "
                                "the terminator) is lost (a Wine fault)",
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--runner", default="")
    args = parser.parse_args()
    linux_command = [args.linux]
    windows_command = shlex.split(args.runner) + [args.windows]
    if not os.access(args.linux, os.X_OK):
        print(f"skipped: no Linux build to compare with ({args.linux} is "
              "missing; build the linux preset first)")
        return SKIPPED

    requests = pair_requests()
    linux = [parse(a) for a in run_probe(linux_command, requests)]
    windows = [parse(a) for a in run_probe(windows_command, requests)]
    seen = {}
    unknown = []

    def note(kind, what, lin, win):
        if kind is None:
            unknown.append(f"{what}: linux {lin} windows {win}")
        else:
            seen.setdefault(kind, []).append(what)

    units = set()
    for (kind, data, _), lin, win in zip(requests, linux, windows):
        units.update(lin[1])
        units.update(win[1])
        if lin != win:
            note(None, f"pair {data.hex()}", lin, win)

    encode = [("encode", unit, f"w2m 936 0 1 {unit:04x} 4")
              for unit in sorted(units)]
    encode += utf8_requests()
    linux = [parse(a) for a in run_probe(linux_command, encode)]
    windows = [parse(a) for a in run_probe(windows_command, encode)]
    for (kind, data, line), lin, win in zip(encode, linux, windows):
        if lin == win:
            continue
        if kind == "encode":
            note(None, f"U+{data:04X} to 936", lin, win)
        else:
            note(classify_utf8(lin, win), line, lin, win)

    print(f"compared {len(requests)} pairs of 936, {len(units)} units "
          f"encoded back, {len(ILL_FORMED_UTF8)} ill-formed UTF-8 inputs")
    for kind, reason in KNOWN.items():
        cases = seen.get(kind, [])
        print(f"{len(cases):6d}  {kind}: {reason}")
        for case in cases[:5]:
            print(f"          e.g. {case}")
    if unknown:
        print(f"{len(unknown)} differences of no known kind:")
        for case in unknown[:200]:
            print("  " + case)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
