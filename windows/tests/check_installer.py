#!/usr/bin/env python3
"""Installs the Windows installer silently into a scratch Wine prefix, checks what it left
where a Windows host and Windows itself look, loads the installed 64-bit module in the
Windows build of veltrane_vst3_probe from its installed path, then uninstalls silently and
checks that it is all gone.

    check_installer.py --installer SETUP.EXE --bundle DIST_BUNDLE --presets DIST_PRESETS
                       --probe PROBE64.EXE --wine-prefix DIR [--template-prefix DIR]
                       [--clap DIST_CLAP64]

With --clap (the 64-bit CLAP plug-in file the installer carries), the install must also put
that file into the common CLAP folder as "<product>.clap", and the uninstall remove it.

The prefix is made anew for every run (a copy of the template prefix where one is given). Exits 0 when all checks pass, 1 when any fails, 77
(skipped) when this machine cannot run 32-bit Windows programs (the installer is one, so
that it runs on 32-bit Windows too).
"""

import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys

from checks import SKIP, Checks, Skip, parse_report
from wine import find_runner, wine64_loader, windows_path, wineserver

PRODUCT = "Tavrel Veltrane EQ"
PUBLISHER = "Tavrel"
BUNDLE = PRODUCT + ".vst3"
MODULES = {"x86_64-win": PRODUCT + ".vst3", "x86-win": PRODUCT + ".vst3"}
UNINSTALL_KEY = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT
COMMON_VST3 = ("Program Files", "Common Files", "VST3")
COMMON_VST3_32 = ("Program Files (x86)", "Common Files", "VST3")
# Where VST3 hosts look for a vendor's presets for all users.
COMMON_PRESETS = ("ProgramData", "VST3 Presets", PUBLISHER, PRODUCT)
COMMON_CLAP = ("Program Files", "Common Files", "CLAP")
COMMON_CLAP_32 = ("Program Files (x86)", "Common Files", "CLAP")


def registry_values(prefix, key):
    """The string and DWORD values of a key in the prefix's machine registry (64-bit view),
    or None when the key is not there."""
    with open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
        text = f.read()
    match = re.search(r"^\[" + re.escape(key) + r"\][^\n]*\n(.*?)(?:\n\n|\Z)", text, re.S | re.M | re.I)
    if match is None:
        return None
    values = {}
    for line in match.group(1).splitlines():
        m = re.match(r'^"([^"]+)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]+))$', line)
        if m:
            values[m.group(1)] = (m.group(2).replace('\\"', '"').replace("\\\\", "\\") if m.group(3) is None
                                  else int(m.group(3), 16))
    return values


def host_path(prefix, windows_path_text):
    """Where a C: path of the prefix is on this machine."""
    assert windows_path_text[:3].upper() == "C:\\"
    return os.path.join(prefix, "drive_c", *windows_path_text[3:].split("\\"))


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.runner32 = find_runner("x86", prefix)
        # The prefix is a 64-bit Windows one (the installer must choose the 64-bit folders),
        # which 32-bit Wine runs in as in a 64-bit Windows.
        self.env32 = dict(os.environ, **dict(self.runner32.env, WINEARCH="win64"))
        self.env64 = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.wineserver = wineserver()

    def prepare(self, template):
        """Makes the prefix, as a copy of a template prefix where one is given (a prefix in
        which nothing was installed: starting one anew costs a minute or two)."""
        if template and os.path.isfile(os.path.join(template, "system.reg")):
            subprocess.run([self.wineserver, "-w"], env=dict(self.env64, WINEPREFIX=template), timeout=600)
            shutil.rmtree(self.prefix)
            shutil.copytree(template, self.prefix, symlinks=True)
        if self.runner32.prepare:
            self.runner32.prepare()
        elif not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            subprocess.run([wine64_loader(), "wineboot", "--init"], env=self.env64, capture_output=True, timeout=600, check=True)

    def run32(self, arguments, timeout):
        print("running:", " ".join(arguments), flush=True)
        result = subprocess.run(self.runner32.command + arguments, env=self.env32, capture_output=True, text=True, timeout=timeout)
        self.wait()
        return result

    def run64(self, arguments, timeout):
        print("running:", " ".join(arguments), flush=True)
        return subprocess.run([wine64_loader()] + arguments, env=self.env64, capture_output=True, text=True, timeout=timeout)

    def can_start_32bit_children(self):
        return self.runner32.prepare is None

    def wait(self):
        """Until every program of the prefix has ended (an uninstaller may hand over to a copy)."""
        subprocess.run([self.wineserver, "-w"], env=self.env64, timeout=600)

    def stop(self):
        subprocess.run([self.wineserver, "-k"], env=self.env64, capture_output=True, timeout=60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--installer", required=True)
    parser.add_argument("--version", required=True, help="the product version the installer must register")
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--presets", required=True, help="the .vstpreset files the installer holds")
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--template-prefix", help="a 64-bit Wine prefix, nothing installed in it, to start from")
    parser.add_argument("--clap", help="the 64-bit CLAP plug-in file the installer carries")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()

    prefix = os.path.abspath(args.wine_prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    try:
        wine = Wine(prefix)
    except Skip as reason:
        print(f"SKIPPED: the installer was not run under Wine: {reason}")
        return SKIP

    checks = Checks()
    try:
        wine.prepare(args.template_prefix)
        run_checks(wine, args, checks)
    finally:
        wine.stop()
    return checks.finish("installer checks")


def run_checks(wine, args, checks):
    prefix = wine.prefix
    installed_bundle = os.path.join(prefix, "drive_c", *COMMON_VST3, BUNDLE)
    installed_presets = os.path.join(prefix, "drive_c", *COMMON_PRESETS)
    shipped_presets = sorted(name for name in os.listdir(args.presets) if name.endswith(".vstpreset"))
    checks.expect(len(shipped_presets) >= 8, f"only {len(shipped_presets)} presets in {args.presets}")

    # A preset the user saved where hosts keep this plug-in's presets, before the install.
    own_preset = os.path.join(installed_presets, "My Own.vstpreset")
    os.makedirs(installed_presets, exist_ok=True)
    with open(own_preset, "w") as f:
        f.write("not ours")

    result = wine.run32([windows_path(args.installer), "/S"], args.timeout)
    checks.equal(result.returncode, 0, "silent install exit code")

    for name in shipped_presets:
        installed = os.path.join(installed_presets, name)
        if checks.expect(os.path.isfile(installed), f"the preset {installed} is missing after the install"):
            checks.expect(filecmp.cmp(installed, os.path.join(args.presets, name), shallow=False), f"{installed} differs from the shipped one")

    for arch, name in MODULES.items():
        installed = os.path.join(installed_bundle, "Contents", arch, name)
        shipped = os.path.join(args.bundle, "Contents", arch, name)
        if checks.expect(os.path.isfile(installed), f"{installed} is missing after the install"):
            checks.expect(filecmp.cmp(installed, shipped, shallow=False), f"{installed} differs from {shipped}")
    checks.expect(not os.path.exists(os.path.join(prefix, "drive_c", *COMMON_VST3_32, BUNDLE)),
                  "the bundle went into the 32-bit Common Files folder on 64-bit Windows")

    installed_clap = os.path.join(prefix, "drive_c", *COMMON_CLAP, PRODUCT + ".clap")
    if args.clap:
        if checks.expect(os.path.isfile(installed_clap), f"{installed_clap} is missing after the install"):
            checks.expect(filecmp.cmp(installed_clap, args.clap, shallow=False), f"{installed_clap} differs from {args.clap}")
        checks.expect(not os.path.exists(os.path.join(prefix, "drive_c", *COMMON_CLAP_32)),
                      "a CLAP folder was made in the 32-bit Common Files folder on 64-bit Windows")

    values = registry_values(prefix, UNINSTALL_KEY) or {}
    checks.expect(bool(values), f"no entry {UNINSTALL_KEY} in the 64-bit registry view")
    checks.equal(values.get("DisplayName"), PRODUCT, "installed programs: name")
    checks.equal(values.get("Publisher"), PUBLISHER, "installed programs: publisher")
    checks.equal(values.get("DisplayVersion"), args.version, "installed programs: version")
    checks.equal(values.get("InstallLocation"), r"C:\Program Files\Common Files\VST3" + "\\" + BUNDLE, "installed programs: location")
    uninstaller = (values.get("UninstallString") or "").strip('"')
    checks.equal(values.get("QuietUninstallString"), f'"{uninstaller}" /S', "installed programs: quiet uninstall command")
    has_uninstaller = checks.expect(uninstaller.upper().startswith("C:\\") and os.path.isfile(host_path(prefix, uninstaller)),
                                    f"the uninstaller {uninstaller!r} is not there")

    # A 64-bit host loads the module from where it was installed.
    module = r"C:\Program Files\Common Files\VST3" + "\\" + BUNDLE + r"\Contents\x86_64-win" + "\\" + MODULES["x86_64-win"]
    probe = wine.run64([windows_path(args.probe), module], args.timeout)
    report = parse_report(probe.stdout, "the probe")
    checks.equal(probe.returncode, 0, "probe exit code on the installed module")
    checks.equal(report.get("failures"), [], "probe steps that failed on the installed module")
    checks.equal(report.get("module"), module, "the module the probe loaded")
    checks.equal(len(report.get("component", {}).get("parameters", [])), 25, "parameters of the installed module")

    # A .vstpreset names the class it belongs to (32 hex digits after "VST3" and the version):
    # every installed preset belongs to the installed module's audio class.
    audio_classes = [c.get("cid", "").replace("-", "").upper() for c in report.get("classes", [])
                     if c.get("category") == "Audio Module Class"]
    for name in shipped_presets:
        with open(os.path.join(args.presets, name), "rb") as f:
            header = f.read(40)
        checks.expect(header[:4] == b"VST3" and header[8:40].decode("ascii", "replace").upper() in audio_classes,
                      f"{name} names the class {header[8:40]!r}, not the module's audio class {audio_classes}")

    if not has_uninstaller:
        return
    install_dir = os.path.dirname(host_path(prefix, uninstaller))
    if wine.can_start_32bit_children():
        command = [uninstaller, "/S"]
    else:
        # The uninstaller hands over to a copy of itself, a second 32-bit program, which
        # 32-bit Wine under qemu-user cannot start: it runs in place instead (NSIS's "_?="),
        # where it cannot remove its own file. "_?=" takes the rest of the command line
        # unquoted, so the folder goes in as words that Wine joins with single spaces.
        command = [uninstaller, "/S"] + ("_?=" + uninstaller.rsplit("\\", 1)[0]).split(" ")
        print("this kernel runs 32-bit programs through qemu-user: the uninstaller runs in place")
    result = wine.run32(command, args.timeout)
    checks.equal(result.returncode, 0, "silent uninstall exit code")
    checks.expect(not os.path.exists(installed_bundle), f"{installed_bundle} is still there after the uninstall")
    left_presets = sorted(os.listdir(installed_presets)) if os.path.isdir(installed_presets) else []
    checks.equal(left_presets, ["My Own.vstpreset"], f"presets left in {installed_presets} after the uninstall")
    checks.expect(not os.path.exists(os.path.dirname(installed_clap)), f"{os.path.dirname(installed_clap)} is still there after the uninstall")
    checks.expect(registry_values(prefix, UNINSTALL_KEY) is None, "the installed programs entry is still there after the uninstall")
    left = sorted(os.listdir(install_dir)) if os.path.isdir(install_dir) else []
    expected_left = [] if wine.can_start_32bit_children() else [os.path.basename(host_path(prefix, uninstaller))]
    checks.equal(left, expected_left, f"files left in {install_dir} after the uninstall")


if __name__ == "__main__":
    sys.exit(main())
