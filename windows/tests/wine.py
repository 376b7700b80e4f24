"""Windows programs under Wine on this machine, for the checks of the Windows modules: where
Debian's Wine is, how a program of each architecture is started (through qemu-user where the
kernel cannot run 32-bit programs), and Windows paths for files of this machine."""

import os
import re
import shutil
import subprocess

from checks import Skip


def dpkg_files(package):
    try:
        out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return out.split()


def wine64_loader():
    files = dpkg_files("wine64")
    loader = next((f for f in files or [] if f.endswith("/wine64") and os.access(f, os.X_OK)), None)
    if loader is None:
        raise RuntimeError("Wine's 64-bit loader is missing (install wine64: scripts/setup-debian.sh windows)")
    return loader


def wineserver():
    server = next((f for f in dpkg_files("wine64") or [] if re.search(r"/wineserver(64)?$", f) and os.access(f, os.X_OK)), None)
    server = server or shutil.which("wineserver")
    if server is None:
        raise RuntimeError("Wine's wineserver is missing (install wine64: scripts/setup-debian.sh windows)")
    return server


class Runner:
    """How to start a Windows program of one architecture under Wine on this machine."""

    def __init__(self, command, env, prepare=None):
        self.command = command
        self.env = env
        self.prepare = prepare


def find_runner(arch, prefix):
    """Returns the Runner for the architecture, or raises Skip with the reason."""
    base = {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}

    if arch == "x86_64":
        return Runner([wine64_loader()], dict(base, WINEARCH="win64"))

    files = dpkg_files("wine32:i386")
    loader = next((f for f in files or [] if re.search(r"/wine/wine$", f) and os.access(f, os.X_OK)), None)
    if loader is None:
        raise Skip("Wine for 32-bit programs (wine32:i386) is not installed; "
                   "`make windows-test32` installs it (about 700 MB)")

    try:
        subprocess.run([loader, "--version"], capture_output=True, timeout=60)
        return Runner([loader], dict(base, WINEARCH="win32"))
    except OSError:
        pass

    # This kernel cannot run 32-bit programs: the 32-bit Wine loader runs in qemu-user, which
    # cannot start further 32-bit processes. So the loader must not re-execute itself, its
    # guest address space must span the full 4 GiB that Wine lays out, and the prefix is
    # made by 64-bit Wine, with the 32-bit system DLLs linked into it by hand.
    qemu = shutil.which("qemu-i386")
    if qemu is None:
        raise Skip("this kernel cannot run 32-bit programs and qemu-user (qemu-i386) is not installed")
    return Runner([qemu, "-R", "0xffff0000", loader], dict(base, WINELOADERNOEXEC="1"),
                  prepare=lambda: prepare_wow64_prefix(prefix, dpkg_files("libwine:i386") or []))


def prepare_wow64_prefix(prefix, libwine32_files):
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        subprocess.run([wine64_loader(), "wineboot", "--init"], env=env, capture_output=True, timeout=600, check=True)

    syswow64 = os.path.join(prefix, "drive_c", "windows", "syswow64")
    dll_dirs = {os.path.dirname(f) for f in libwine32_files if f.endswith("/i386-windows/kernel32.dll")}
    if not dll_dirs:
        raise RuntimeError("libwine:i386 lists no i386-windows folder with kernel32.dll")
    os.makedirs(syswow64, exist_ok=True)
    for folder in dll_dirs:
        for name in os.listdir(folder):
            target = os.path.join(syswow64, name)
            if not os.path.lexists(target):
                os.symlink(os.path.join(folder, name), target)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def set_user_value(runner, arch, prefix, key, name, kind, data):
    """Sets a value in the prefix's user registry with the prefix's own reg.exe."""
    arguments = ["reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"]
    if arch == "x86_64" or runner.prepare:
        # A 64-bit prefix: its own reg.exe, without going through qemu-user.
        command, env = [wine64_loader()] + arguments, dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all")
    else:
        command, env = runner.command + arguments, dict(os.environ, **runner.env)
    subprocess.run(command, env=env, capture_output=True, timeout=600, check=True)


def use_direct3d_without_opengl(runner, arch, prefix):
    """Has Wine's DXGI work without OpenGL, as DXGI always works on Windows: the framework's
    windows ask it for the display's vertical blank, and where its factory cannot be made
    (Wine without the architecture's OpenGL libraries) the framework dereferences a null
    factory and the host crashes."""
    user_registry = os.path.join(prefix, "user.reg")
    if os.path.exists(user_registry):
        with open(user_registry, encoding="utf-8", errors="replace") as f:
            if '"renderer"="no3d"' in f.read():
                return
    set_user_value(runner, arch, prefix, r"HKCU\Software\Wine\Direct3D", "renderer", "REG_SZ", "no3d")


def wait_for_programs(prefix):
    """Until every program of the prefix has ended."""
    subprocess.run([wineserver(), "-w"], env=dict(os.environ, WINEPREFIX=prefix), timeout=600)


def set_display_scale(runner, arch, prefix, log_pixels):
    """Sets the prefix's display scale as Windows' display settings do (LogPixels, which each
    Wine program reads when it starts), once the prefix's programs have ended."""
    wait_for_programs(prefix)
    set_user_value(runner, arch, prefix, r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(log_pixels))


def copy_prefix(template, prefix):
    """A scratch prefix for the other display scales, copied from the one the 100 % run used
    (making one anew costs a minute or two), so that the shared prefix keeps its 100 %."""
    wait_for_programs(template)
    shutil.rmtree(prefix, ignore_errors=True)
    shutil.copytree(template, prefix, symlinks=True)
