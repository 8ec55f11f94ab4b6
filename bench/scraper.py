#!/usr/bin/env python3
"""The baseline of window_bench's whole-search figure: the same search done
by a Python scraper. Each search fetches the page with urllib, decodes it
by the charset its Content-Type declares and reads groups 1, 2 and 4 of
every match of the row pattern (case-insensitive, multiline) with
re.finditer.

Prints "rows N seconds S": the rows of the last search and the median real
time of --repeat searches, after one search that is not timed. With
--serve it instead runs one search for each line read from standard input
and answers each with its own line "rows N seconds S", until the input
ends: window_bench takes turns with it that way, search by search.

Example: scraper.py http://127.0.0.1:8936/search/BIG-4000/ --repeat 20
"""

import argparse
import re
import statistics
import sys
import time
import urllib.request

ROW_PATTERN = ('<tr><td class="name">(.*?)</td><td class="size">(.*?)<(.*?)'
               'Detail</a><a href="(.*?)" title=')


def search(opener, url, rx):
    with opener.open(url, timeout=30) as response:
        body = response.read()
        charset = response.headers.get_content_charset() or "latin-1"
    text = body.decode(charset, errors="replace")
    return [(m.group(1), m.group(2), m.group(4)) for m in rx.finditer(text)]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("url")
    parser.add_argument("--repeat", type=int, default=20)
    parser.add_argument("--serve", action="store_true")
    args = parser.parse_args()
    if not args.url.startswith("http://127."):
        print("scraper.py: only loopback URLs", file=sys.stderr)
        return 2
    # No proxy from the environment: the request stays on loopback.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    rx = re.compile(ROW_PATTERN, re.IGNORECASE | re.MULTILINE)
    if args.serve:
        for _ in sys.stdin:
            start = time.perf_counter()
            rows = search(opener, args.url, rx)
            elapsed = time.perf_counter() - start
            print("rows %d seconds %.6f" % (len(rows), elapsed), flush=True)
        return 0
    rows = search(opener, args.url, rx)
    times = []
    for _ in range(args.repeat):
        start = time.perf_counter()
        rows = search(opener, args.url, rx)
        times.append(time.perf_counter() - start)
    print("rows %d seconds %.6f" % (len(rows), statistics.median(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
