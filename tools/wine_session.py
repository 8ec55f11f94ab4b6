"""Helpers for the tests that drive Windows programs under Wine from Linux.

Every Windows program starts through tools/wine-run.sh, which makes the
Wine prefix on first use; each test keeps a prefix of its own in the build
folder, so that what one test registers or installs never meets another
test running beside it. Every wait here is bounded.
"""

import contextlib
import os
import shutil
import subprocess
import tempfile
import time

TOOLS = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(TOOLS, "wine-run.sh")


def _wine_folder():
    """The folder of Wine's own programs (wine64, wineserver)."""
    for name in ("wine64", "wine"):
        path = shutil.which(name)
        if path:
            real = os.path.realpath(path)
            if os.path.exists(os.path.join(os.path.dirname(real),
                                           "wineserver")):
                return os.path.dirname(real)
    return "/usr/lib/wine"


def windows_path(path):
    """The Windows name of a Linux path, through Wine's drive Z: (= /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WinePrefix:
    """A Wine prefix of one test, and the programs run in it."""

    def __init__(self, path, display=None, env=None):
        self.path = os.path.abspath(path)
        self.env = dict(os.environ)
        self.env.update(env or {})
        self.env["WINEPREFIX"] = self.path
        self.env["WINEDEBUG"] = "-all"
        if display is None:
            self.env.pop("DISPLAY", None)
        else:
            self.env["DISPLAY"] = display
        self._server = os.path.join(_wine_folder(), "wineserver")

    def run(self, args, timeout, env=None, check=True):
        """Runs a Windows program to its end; returns its CompletedProcess
        with standard output and error as text. The output goes through
        files, not pipes: Wine's own processes, which the first program of
        a prefix starts and which outlive it, inherit its output, so a pipe
        would stay open after the program has ended."""
        merged = dict(self.env)
        merged.update(env or {})
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.Popen([WINE_RUN, self.path] + list(args),
                                       env=merged, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err)
            try:
                code = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=30)
                raise
            out.seek(0)
            err.seek(0)
            done = subprocess.CompletedProcess(
                process.args, code, out.read().decode("utf-8", "replace"),
                err.read().decode("utf-8", "replace"))
        if check and done.returncode != 0:
            raise AssertionError(f"{args[0]} exited with {done.returncode}\n"
                                 f"{done.stdout}\n{done.stderr}")
        return done

    def start(self, args, env=None):
        """Starts a Windows program and returns its Popen."""
        merged = dict(self.env)
        merged.update(env or {})
        return subprocess.Popen([WINE_RUN, self.path] + list(args),
                                env=merged, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def wait_idle(self, timeout):
        """Waits until every program of the prefix has ended and Wine has
        written the registry out; raises when that takes too long."""
        subprocess.run([self._server, "-w"], env=self.env, timeout=timeout,
                       check=False)

    def kill(self):
        """Ends every program of the prefix at once."""
        subprocess.run([self._server, "-k"], env=self.env, timeout=30,
                       check=False)

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def user_folder(self):
        """The Linux path of the Windows user's profile folder."""
        users = self.drive_c("users")
        names = [n for n in sorted(os.listdir(users)) if n != "Public"]
        if len(names) != 1:
            raise AssertionError(f"expected one user in {users}: {names}")
        return os.path.join(users, names[0])


@contextlib.contextmanager
def xvfb(timeout=20):
    """A private X display (Xvfb on a free display number, no TCP), yielded
    as its DISPLAY value and stopped at the end."""
    read_end, write_end = os.pipe()
    log = tempfile.TemporaryFile()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
         "-screen", "0", "1024x768x24"],
        pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    try:
        number = b""
        deadline = time.monotonic() + timeout
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or server.poll() is not None:
                log.seek(0)
                raise AssertionError("Xvfb did not start: " +
                                     log.read().decode("utf-8", "replace"))
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            if not chunk:
                time.sleep(0.05)
            number += chunk
        yield ":" + number.decode().strip()
    finally:
        os.close(read_end)
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(timeout=10)
        log.close()
