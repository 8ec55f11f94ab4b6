#!/usr/bin/env python3
"""The whole search of the Windows program under Wine, read from outside.

The program (built with SEARCH_HOST on 127.0.0.1) runs under Wine on a
private X display (Xvfb) in a Wine prefix of this test. The demo site
answers on that host: its pages are the Linux demo site's own
(demo/serve.py, imported here and served from this process, so that the
test can add a page of local links beside them). velk_window_reader, a
Windows program of the tests, finds the window, types each code, clicks the
button, waits until the search has ended and reads the rows, the status
bar's parts and the progress bar back, as an assistive tool would; then it
double-clicks rows. A stub registered in the prefix as the magnet: handler
records every link it is handed, so the test sees exactly what a
double-click gave the shell, and that a file: link or a path gave nothing.

The ANSI code page the programs run with follows LC_ALL; with
VELK_EXPECT_ACP set, the test checks that the page is that one.

  windows_search_test.py --program EXE --reader EXE --stub EXE
                         --host 127.0.0.1:PORT --demo serve.py --prefix DIR
"""

import argparse
import http.server
import importlib
import json
import os
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "tools"))
import wine_session  # noqa: E402

ARGS = None
CAPTION = "VELK种子搜索器 V1.0 群号:58204619"
COLUMNS = ["名称", "大小", "磁性链接(迅雷下载&双击打开)"]
SEARCHING = "状态:搜索中"
DONE = "状态:搜索完成."
NOTHING = "状态:无资源,或者请重新搜索."

# The rows each demo page must give, exactly as the page holds them:
# character references stay undecoded.
DEMO_ROWS = {
    "ABC-123": [  # a UTF-8 page
        ["ABC-123 演示影片 第一集", "1.2 GB",
         "magnet:?xt=urn:btih:02f6c5f2f9b3d49882865620098e10c121d50cf7"
         "&dn=ABC-123"],
        ["ABC-123 演示影片 第二集 高清", "856.3 MB",
         "magnet:?xt=urn:btih:16e303c893269efb7150c58005e0d5176918845b"
         "&dn=ABC-123"],
        ["ABC-123 花絮", "97 MB",
         "magnet:?xt=urn:btih:89980ea97ca86690f6c7fd9f33a570a2746aa808"
         "&dn=ABC-123"],
    ],
    "GBK-936": [  # a native code page 936 page
        ["GBK-936 本地编码页 上集", "2.4 GB",
         "magnet:?xt=urn:btih:c3a3675a43df9eebc870557a5d6ab05dbd76a456"
         "&dn=GBK-936"],
        ["GBK-936 本地编码页 下集", "2.1 GB",
         "magnet:?xt=urn:btih:a566cb95b0c0eb7c493ea28c2ef671b1fcbb4272"
         "&dn=GBK-936"],
    ],
    "ENT-001": [  # a page with character references
        ["ENT-001 &amp; 朋友 &lt;导演剪辑版&gt;", "1.0 GB",
         "magnet:?xt=urn:btih:9f07c449ee88c7d1079103f4ae9d97b66710248b"
         "&dn=ENT-001"],
        ["ENT-001 &quot;特别篇&quot; &#20013;&#25991;", "700 MB",
         "magnet:?xt=urn:btih:559f1d33ba87e513c9995167140e44afc6b67bed"
         "&dn=ENT-001"],
    ],
    "NONE-000": [],  # a page with no rows
}

# A page of this test: links to a local program, and one magnet link with
# Chinese text and a character reference, which must reach the handler as
# the page holds it.
LOCAL_CODE = "LOCAL-LINKS"
LOCAL_MAGNET = "magnet:?xt=urn:btih:0123456789abcdef&amp;dn=中文 名"


def row(name, size, link):
    return (f'<tr><td class="name">{name}</td><td class="size">{size}</td>'
            f'<td class="links"><a href="/detail/1/">Detail</a>'
            f'<a href="{link}" title="Magnet link">Magnet</a></td></tr>\n')


def local_links_page(stub_windows_path):
    url_path = stub_windows_path.replace("\\", "/")
    rows = [row("file link", "1 KB", "file:///" + url_path),
            row("path link", "1 KB", stub_windows_path),
            row("magnet link", "1 KB", LOCAL_MAGNET)]
    return ("<html><head><meta charset=\"utf-8\"></head><body><table>\n" +
            "".join(rows) + "</table></body></html>\n").encode("utf-8")


def load_demo_site(path):
    """Imports the demo site's script (demo/serve.py) as a module."""
    folder, name = os.path.split(os.path.splitext(path)[0])
    sys.path.insert(0, folder)
    return importlib.import_module(name)


class Site:
    """The demo site on 127.0.0.1:PORT, served from a thread of this test."""

    def __init__(self, demo, port, local_page):
        class Handler(demo.Handler):
            def do_GET(self):  # noqa: N802 (the library's name)
                if self.path == f"/search/{LOCAL_CODE}/":
                    self.answer(200, "text/html; charset=utf-8", local_page)
                else:
                    super().do_GET()

        try:
            self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                                          Handler)
        except OSError as error:
            raise AssertionError(
                f"the program asks 127.0.0.1:{port}, which is taken: {error}")
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Record:
    """A file the stub handler appends every link it is handed to."""

    def __init__(self, folder, name):
        self.path = os.path.join(folder, name)
        self.windows = wine_session.windows_path(self.path)

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8") as record:
            return record.read().splitlines()

    def wait_for(self, count, seconds):
        end = time.monotonic() + seconds
        while len(self.lines()) < count and time.monotonic() < end:
            time.sleep(0.1)
        return self.lines()


class WholeSearchTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        host, _, port = ARGS.host.partition(":")
        if host != "127.0.0.1" or not port.isdigit():
            raise unittest.SkipTest(f"the program asks {ARGS.host}, not a "
                                    "demo site on 127.0.0.1")
        cls.scratch = tempfile.TemporaryDirectory()
        cls.stub = wine_session.windows_path(ARGS.stub)
        cls.site = Site(load_demo_site(ARGS.demo), int(port),
                        local_links_page(cls.stub))
        cls.display = wine_session.xvfb()
        display = cls.display.__enter__()
        cls.prefix = wine_session.WinePrefix(ARGS.prefix, display=display)
        # The stub is the magnet: handler of the prefix. Wine reads link
        # handlers from HKEY_CLASSES_ROOT alone. The X server has no window
        # manager: Wine places and frames the windows itself instead of
        # waiting for one at every window it hides or destroys.
        command = f'"{cls.stub}" "%1"'
        for args in (["HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed",
                      "/d", "N"],
                     ["HKCR\\magnet", "/ve", "/d", "URL:magnet"],
                     ["HKCR\\magnet", "/v", "URL Protocol", "/d", ""],
                     ["HKCR\\magnet\\shell\\open\\command", "/ve", "/d",
                      command]):
            cls.prefix.run(["reg", "add"] + args + ["/f"], timeout=180)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.kill()
        cls.display.__exit__(None, None, None)
        cls.site.stop()
        cls.scratch.cleanup()

    def reader(self, commands, record, timeout=240):
        """Runs the reader; gives one parsed state per printed line."""
        done = self.prefix.run([ARGS.reader, "--timeout-ms", "60000"] +
                               commands, timeout=timeout,
                               env={"VELK_SHELL_RECORD": record.windows},
                               check=False)
        states = [json.loads(line) for line in done.stdout.splitlines()
                  if line.startswith("{")]
        self.assertEqual(done.returncode, 0,
                         f"reader failed: {done.stderr}\n{done.stdout}")
        return states

    def check_search(self, state, after, code, rows):
        with self.subTest(code=code):
            self.assertEqual(state["edit"], code)
            self.assertEqual(state["rows"], rows)
            self.assertEqual(state["status"][0], f"数量:{len(rows)}")
            self.assertEqual(state["status"][1], DONE if rows else NOTHING)
            self.assertEqual(state["status"][2], "进度：")
            self.assertEqual(state["progress"], 100 if rows else 0)
            # The timer has stopped: the bar does not move afterwards.
            self.assertEqual(after["progress"], state["progress"])
            self.assertEqual(after["rows"], rows)

    def test_searches_and_double_clicks(self):
        record = Record(self.scratch.name, "links.txt")
        program = self.prefix.start([ARGS.program],
                                    env={"VELK_SHELL_RECORD": record.windows})
        try:
            commands = ["wait"]
            for code in DEMO_ROWS:
                commands += ["search", code, "sleep", "600", "state"]
            # A row of a demo page, then the rows of the page of local
            # links and the empty area below them.
            commands += ["search", "ENT-001", "dblclick", "0",
                         "search", LOCAL_CODE, "dblclick", "0",
                         "dblclick", "1", "dblclick", "-1", "dblclick", "2",
                         "close"]
            states = self.reader(commands, record)

            start = states[0]
            self.assertEqual(start["caption"], CAPTION)
            expected_acp = os.environ.get("VELK_EXPECT_ACP")
            if expected_acp:
                self.assertEqual(start["acp"], int(expected_acp))
            self.assertEqual(start["status"], ["数量：0", "状态:待搜索", "进度："])
            self.assertEqual(start["columns"], COLUMNS)
            self.assertEqual(start["rows"], [])
            self.assertEqual(start["progress"], 0)
            self.assertFalse(start["pageBufferVisible"])

            for index, (code, rows) in enumerate(DEMO_ROWS.items()):
                self.check_search(states[1 + 2 * index], states[2 + 2 * index],
                                  code, rows)

            rest = states[1 + 2 * len(DEMO_ROWS):]
            entities, clicked, local = rest[0], rest[1], rest[2]
            self.assertEqual(entities["rows"], DEMO_ROWS["ENT-001"])
            self.assertEqual(clicked["selected"], 0)
            self.assertEqual(local["status"][1], DONE)
            self.assertEqual([r[2] for r in local["rows"]],
                             [f"file:///{self.stub.replace(chr(92), '/')}",
                              self.stub, LOCAL_MAGNET])
            self.assertEqual([s["selected"] for s in rest[3:7]], [0, 1, -1, 2])
            self.assertEqual(rest[7:], [{"closed": True}])

            # Exactly the two magnet links reach the handler, as the page
            # holds them; the file: link, the path and the empty area below
            # the rows reach nothing (the stub started without a link would
            # record "(started)").
            expected = [DEMO_ROWS["ENT-001"][0][2], LOCAL_MAGNET]
            lines = record.wait_for(len(expected), 20)
            time.sleep(1.5)
            self.assertEqual(sorted(record.lines()), sorted(expected), lines)

            self.assertEqual(program.wait(timeout=30), 0)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=30)

    def test_the_shell_would_start_a_local_link(self):
        # The control for the refusals above: the same file: link and path,
        # handed to the shell directly in this prefix, do start the stub.
        record = Record(self.scratch.name, "control.txt")
        url = "file:///" + self.stub.replace("\\", "/")
        self.prefix.run([ARGS.reader, "shell-open", url, "shell-open",
                         self.stub], timeout=120,
                        env={"VELK_SHELL_RECORD": record.windows})
        self.assertEqual(record.wait_for(2, 20), ["(started)", "(started)"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for flag in ("--program", "--reader", "--stub", "--host", "--demo",
                 "--prefix"):
        parser.add_argument(flag, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
