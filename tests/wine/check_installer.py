"""Installs the Windows installer silently under Wine, for the current user and for all users,
checks the program, its Start-menu shortcut and its entry in Apps & features, starts the
installed program, then uninstalls it silently and checks that all of it is gone.

  /usr/bin/python3 check_installer.py --installer SETUP.EXE --wine-prefix TEMPLATE
                                      --version VERSION --publisher NAME
Runs on the X display in DISPLAY (the program's window is looked for there).
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Znakovnik"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--publisher", required=True)
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="znk-installer-")
    prefix = os.path.join(tmp, "wineprefix")
    subprocess.run(["cp", "-a", args.wine_prefix, prefix], check=True, timeout=120)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WINEPATH", None)  # the installed program must find its DLLs beside it
    failures = []

    def wine(*command, timeout=120):
        result = subprocess.run(["wine"] + list(command), env=env, capture_output=True, timeout=timeout)
        # Every process of the prefix (the uninstaller runs a copy of itself) must be done.
        subprocess.run(["wineserver", "-w"], env=env, timeout=timeout)
        return result

    def check(condition, what):
        print(("ok    " if condition else "FAIL  ") + what)
        if not condition:
            failures.append(what)

    def registry(hive, name):
        result = subprocess.run(["wine", "reg", "query", hive + "\\" + KEY, "/v", name], env=env,
                                capture_output=True, timeout=60)
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == name:
                return parts[2].strip()
        return None

    drive_c = os.path.join(prefix, "drive_c")
    modes = [
        ("/CurrentUser", "HKCU", os.path.join(drive_c, "users", "*", "AppData", "Local", "Programs", "Znakovnik"),
         os.path.join(drive_c, "users", "*", "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")),
        ("/AllUsers", "HKLM", os.path.join(drive_c, "Program Files", "Znakovnik"),
         os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")),
    ]
    try:
        for flag, hive, folder_glob, menu_glob in modes:
            result = wine(args.installer, "/S", flag, timeout=300)
            check(result.returncode == 0, "%s: the installer ends with 0 (%d)" % (flag, result.returncode))
            folders = glob.glob(folder_glob)
            check(len(folders) == 1 and os.path.isfile(os.path.join(folders[0], "znakovnik.exe")),
                  "%s: znakovnik.exe installed in %s" % (flag, folder_glob))
            folder = folders[0] if folders else folder_glob
            for part in ("Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "platforms/qwindows.dll",
                         "styles/qwindowsvistastyle.dll", "uninstall.exe"):
                check(os.path.isfile(os.path.join(folder, part)), "%s: %s installed" % (flag, part))
            check(len(glob.glob(os.path.join(menu_glob, "Znakovnik.lnk"))) == 1,
                  "%s: Start-menu shortcut" % flag)
            check(registry(hive, "DisplayVersion") == args.version, "%s: DisplayVersion %s" % (flag, args.version))
            check(registry(hive, "Publisher") == args.publisher, "%s: Publisher %s" % (flag, args.publisher))
            check((registry(hive, "UninstallString") or "").startswith('"C:\\'), "%s: UninstallString" % flag)

            # The installed program starts and shows its window.
            program = subprocess.Popen(["wine", os.path.join(folder, "znakovnik.exe")], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shown = False
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and program.poll() is None and not shown:
                search = subprocess.run(["xdotool", "search", "--name", "^Znakovnik 4"], env=env,
                                        capture_output=True, timeout=20)
                shown = search.returncode == 0 and search.stdout.strip() != b""
                time.sleep(0.3)
            check(shown, "%s: the installed program shows its window" % flag)
            program.terminate()
            try:
                program.wait(20)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait(10)
            subprocess.run(["wineserver", "-w"], env=env, timeout=120)

            uninstaller = os.path.join(folder, "uninstall.exe")
            result = wine(uninstaller, "/S", flag, timeout=300)
            check(result.returncode == 0, "%s: the uninstaller ends with 0 (%d)" % (flag, result.returncode))
            check(not os.path.exists(folder), "%s: the program folder is gone" % flag)
            check(not glob.glob(os.path.join(menu_glob, "Znakovnik.lnk")), "%s: the shortcut is gone" % flag)
            check(registry(hive, "DisplayVersion") is None, "%s: the Apps & features entry is gone" % flag)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, timeout=30, capture_output=True)
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
