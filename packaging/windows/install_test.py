#!/usr/bin/env python3
"""The Windows installer and zip, under Wine.

The installer runs silently in a Wine prefix of this test alone; the test
checks what it installed (the program, the uninstaller, the Start-menu
shortcut under the desktop entry's name, the entry in the user's list of
installed programs, nothing outside the user's own folders and keys), runs
the uninstaller silently and checks that the prefix holds exactly the files
and registry keys it held before. The zip must hold the program alone.

  install_test.py --setup SETUP.exe --zip ZIP --program EXE --name NAME
                  --prefix WINE_PREFIX
"""

import argparse
import os
import re
import shutil
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools"))
import wine_session  # noqa: E402

ARGS = None
APP_ID = "velk-seed-finder"
UNINSTALL_KEY = ("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion"
                 "\\\\Uninstall\\\\" + APP_ID + "]")


def files_under(root):
    """Every file and folder below root, as paths relative to it."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def registry_keys(prefix):
    """The names of every key in the prefix's registry files, but Wine's
    own settings (Software\\Wine), which Wine itself adds to now and then
    (its debugger's key appeared once, on a loaded machine, in a run whose
    files were all as before); the installer writes nothing there."""
    keys = set()
    for hive in ("user.reg", "system.reg", "userdef.reg"):
        path = os.path.join(prefix.path, hive)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as reg:
            for line in reg:
                if line.startswith("[") and not line.startswith(
                        "[Software\\\\Wine\\\\"):
                    keys.add(hive + ":" + line.split("]")[0] + "]")
    return keys


def registry_values(prefix, key):
    """The values of one key of user.reg, as a dict of name to raw text,
    with Wine's \\xNNNN escapes of non-ASCII characters decoded."""
    values = {}
    with open(os.path.join(prefix.path, "user.reg"), encoding="utf-8") as reg:
        inside = False
        for line in reg:
            line = line.rstrip("\n")
            if line.startswith("["):
                inside = line.startswith(key)
            elif inside and line.startswith('"'):
                name, _, value = line.partition("=")
                value = re.sub(r"\\x([0-9a-fA-F]{1,4})",
                               lambda m: chr(int(m.group(1), 16)), value)
                values[name.strip('"')] = value
    return values


class InstallerTest(unittest.TestCase):

    def setUp(self):
        self.prefix = wine_session.WinePrefix(ARGS.prefix)
        # A run that failed half-way may have left the program installed:
        # start again from a new prefix then.
        if os.path.exists(self.prefix.path):
            if os.path.exists(self.install_dir()) or self.shortcut_exists():
                shutil.rmtree(self.prefix.path)
        self.prefix.run(["cmd", "/c", "exit"], timeout=180)
        self.prefix.wait_idle(timeout=60)

    def install_dir(self):
        if not os.path.exists(self.prefix.drive_c("users")):
            return self.prefix.drive_c("users", "-", "missing")
        return os.path.join(self.prefix.user_folder(), "AppData", "Local",
                            "Programs", APP_ID)

    def shortcut(self):
        return os.path.join(self.prefix.user_folder(), "AppData", "Roaming",
                            "Microsoft", "Windows", "Start Menu", "Programs",
                            ARGS.name + ".lnk")

    def shortcut_exists(self):
        return (os.path.exists(self.prefix.drive_c("users")) and
                os.path.exists(self.shortcut()))

    def test_installs_for_the_user_and_uninstalls_without_a_trace(self):
        with open(ARGS.setup, "rb") as setup:
            manifest = setup.read()
        # Per user: the installer asks Windows for no elevation.
        self.assertIn(b'requestedExecutionLevel level="asInvoker"', manifest)

        files_before = files_under(self.prefix.drive_c())
        keys_before = registry_keys(self.prefix)

        self.prefix.run([ARGS.setup, "/S"], timeout=120)
        self.prefix.wait_idle(timeout=60)

        # The program and its uninstaller, in the user's program folder.
        self.assertEqual(sorted(os.listdir(self.install_dir())),
                         sorted([APP_ID + ".exe", "uninstall.exe"]))
        with open(os.path.join(self.install_dir(), APP_ID + ".exe"),
                  "rb") as installed, open(ARGS.program, "rb") as built:
            self.assertTrue(installed.read() == built.read(),
                            "the installed program is not the built one")

        # The Start-menu shortcut, named like the desktop entry, leads to
        # the installed program.
        user = os.path.basename(self.prefix.user_folder())
        target = (f"C:\\users\\{user}\\AppData\\Local\\Programs\\{APP_ID}"
                  f"\\{APP_ID}.exe")
        self.assertTrue(os.path.exists(self.shortcut()), self.shortcut())
        with open(self.shortcut(), "rb") as link:
            self.assertIn(target.encode("utf-16-le"), link.read())

        # Listed among the user's installed programs, with a silent
        # uninstall command.
        values = registry_values(self.prefix, UNINSTALL_KEY)
        self.assertEqual(values.get("DisplayName"), f'"{ARGS.name}"')
        uninstaller = target.replace(APP_ID + ".exe", "uninstall.exe")
        self.assertEqual(values.get("QuietUninstallString"),
                         '"\\"' + uninstaller.replace("\\", "\\\\") +
                         '\\" /S"')

        # Nothing outside the user's own folder and keys: no machine-wide
        # file, no key of the machine's hive.
        added = files_under(self.prefix.drive_c()) - files_before
        outside = sorted(path for path in added
                         if not path.startswith(f"users{os.sep}{user}"))
        self.assertEqual(outside, [])
        added_keys = sorted(registry_keys(self.prefix) - keys_before)
        self.assertTrue(added_keys, "no registry key was added")
        self.assertEqual([k for k in added_keys
                          if not k.startswith("user.reg:")], [])

        # The uninstaller ends at once and goes on as a copy of itself;
        # the prefix is idle when that copy and its clean-up have ended.
        self.prefix.run([uninstaller, "/S"], timeout=120)
        self.prefix.wait_idle(timeout=90)

        self.assertEqual(sorted(files_under(self.prefix.drive_c()) ^
                                files_before), [],
                         "files added or removed by install and uninstall")
        self.assertEqual(sorted(registry_keys(self.prefix) ^ keys_before), [],
                         "registry keys added or removed by install and "
                         "uninstall")

    def test_zip_holds_the_program_alone(self):
        with zipfile.ZipFile(ARGS.zip) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
            self.assertEqual(len(names), 1, names)
            self.assertEqual(os.path.basename(names[0]), APP_ID + ".exe")
            with open(ARGS.program, "rb") as built:
                self.assertTrue(archive.read(names[0]) == built.read(),
                                "the zipped program is not the built one")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for flag in ("--setup", "--zip", "--program", "--name", "--prefix"):
        parser.add_argument(flag, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
