#!/usr/bin/env python3
"""Opens the Windows module's editor in the Windows build of veltrane_vst3_probe under Wine,
on an X display of its own (Xvfb, started and stopped here), while audio plays through the
module, and checks what a Windows user sees.

    check_editor.py --arch x86_64|x86 --probe EXE --module DLL --wine-prefix DIR
                    --linux-picture editor.png --picture OUT.png [--work DIR]

The probe asks for the view as a Windows host does, opens a top-level window of the size the
view asks, resizes it through checkSizeConstraint and onSize to 250, 720 and 1000 pixels
wide (the last beyond the editor's limit), saves the window's pixels after each step, and
opens, closes and reopens the view twice more. Checked: every call's result, the window's
and the view's own window's sizes against the editor's at each step, nothing left behind
by a closed view, and in each picture the four panels, the bar sliders, the switches and the
meters where the Linux editor has them (against the Linux picture of the same settings, with
room for the fonts). The picture at the editor's own size is written to OUT.png. Exits 0 when
all checks pass, 1 when any fails, 77 (skipped) when this machine cannot run the
architecture's Windows programs.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from check_vst3_host import (SKIP, Checks, Skip, find_runner, module_argument_parser, parse_report, wine64_loader,
                             windows_path)
from pictures import read_bmp, read_png, write_png

HEIGHT = 643
OPEN_WIDTH = 300
MIN_WIDTH, MAX_WIDTH = 250, 720
REQUESTED_WIDTHS = [250, 720, 1000]
SESSIONS = 3

# Every band working, each in another mode, with the switches of bands 2 and 4 on: the
# settings of the Linux editor's picture (tools/snapshot), by parameter index (six a band:
# boost, drive, frequency, bandwidth, mode, dark).
BAND_SETTINGS = [
    (0.70, 0.90, 0.80, 0.63, 0.00, 0),
    (0.45, 0.60, 0.60, 0.50, 0.25, 1),
    (0.40, 1.00, 0.40, 0.63, 0.50, 0),
    (0.50, 0.60, 0.20, 0.80, 0.75, 1),
]

BAND_COLOURS = [(0x55, 0x40, 0x40), (0x40, 0x48, 0x55), (0x40, 0x50, 0x48), (0x55, 0x4F, 0x40)]
BLACK = (0, 0, 0)
COLOUR_TOLERANCE = 6
FILL_TOLERANCE = 3  # pixels a slider's bar may end away from where the Linux editor ends it


def band_top(band):
    return 5 + 160 * band


def layout(width, band):
    """The editor's layout at a width: the five sliders (x, y, w, h) and the switch."""
    c = width - 20 - 10
    y0 = band_top(band) + 13
    sliders = [(5, y0, c, 23), (5, y0 + 25, c, 15), (5, y0 + 53, c, 23), (5, y0 + 89, c, 15),
               (5, y0 + 117, int(c * 0.73), 23)]
    return sliders, (c - 17, y0 + 113, 31, 31)


def close_to(a, b, tolerance=COLOUR_TOLERANCE):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def brightness(pixel):
    return sum(pixel) / 3


def bar_end(picture, slider):
    """Where a bar slider's filled part ends, read on a row above its text: the last dark pixel
    from the left, as an offset into the slider (0: empty)."""
    x, y, w, _ = slider
    row = [picture.at(x + i, y + 2) for i in range(w)]
    dark = [i for i, p in enumerate(row[1:-1], 1) if brightness(p) < 45]
    return max(dark) if dark else 0


def switch_on(picture, switch):
    """Whether the switch shows its tick: near-white pixels inside its box."""
    x, y, w, h = switch
    return sum(1 for j in range(y, y + h) for i in range(x, x + w) if min(picture.at(i, j)) > 200) > 8


def meter_lit(picture, band):
    """Pixels of the level bar or the glow inside a band's meter column."""
    w, top = picture.width, band_top(band)
    return sum(1 for y in range(top, top + 153) for x in range(w - 18, w - 6) if picture.at(x, y) != BLACK)


def check_picture(picture, width, linux, checks, what):
    checks.equal((picture.width, picture.height), (width, HEIGHT), f"{what} size")
    if (picture.width, picture.height) != (width, HEIGHT):
        return

    distinct = len({p for row in picture.rows[::7] for p in row[::3]})
    black = sum(1 for row in picture.rows for p in row if p == BLACK) / (width * HEIGHT)
    checks.expect(distinct > 50, f"{what}: only {distinct} colours: a blank window")
    checks.expect(black < 0.5, f"{what}: {black:.0%} of the window is black")

    w = width
    for spot in [(1, 1), (w - 2, 100), (100, HEIGHT - 2)]:
        checks.expect(picture.at(*spot) == BLACK, f"{what}: {spot} is {picture.at(*spot)}, not black")

    for band, colour in enumerate(BAND_COLOURS):
        top = band_top(band)
        where = f"{what}, band {band + 1}"
        for spot in [(3, top - 2), (4, top + 60), (w - 24, top + 154), (w - 24, top + 70),
                     (w - 20, top + 70), (w - 5, top + 70), (w - 12, top - 2)]:
            checks.expect(close_to(picture.at(*spot), colour),
                          f"{where}: panel or meter outline at {spot} is {picture.at(*spot)}, expected {colour}")
        for spot in [(2, top + 60), (w - 23, top + 70), (100, top - 3)]:
            checks.expect(picture.at(*spot) == BLACK, f"{where}: {spot} is {picture.at(*spot)}, expected black")

        checks.expect(meter_lit(picture, band) > 20, f"{where}: the meter shows neither level nor glow with audio playing")

        sliders, switch = layout(w, band)
        linux_sliders, linux_switch = layout(OPEN_WIDTH, band)
        for k, (slider, linux_slider) in enumerate(zip(sliders, linux_sliders)):
            end = bar_end(picture, slider)
            expected = bar_end(linux, linux_slider) * slider[2] / linux_slider[2]
            checks.expect(abs(end - expected) <= FILL_TOLERANCE + slider[2] / 200,
                          f"{where}: slider {k + 1}'s bar ends at {end} of {slider[2]}, the Linux editor's at {expected:.1f}")
        checks.equal(switch_on(picture, switch), switch_on(linux, linux_switch), f"{where}: switch shows its state as on Linux")


def check_report(report, code, checks):
    checks.equal(code, 0, "probe exit code")
    checks.equal(report.get("failures"), [], "probe steps that failed")
    editor = report.get("component", {}).get("editor", {})
    checks.equal(editor.get("audioStarted"), True, "audio started for the editor")
    checks.expect(editor.get("audioBlocksPlayed", 0) > 100, f"audio blocks played {editor.get('audioBlocksPlayed')}")
    checks.equal(editor.get("audioBlocksFailed"), 0, "audio blocks that failed")

    sessions = editor.get("sessions", [])
    checks.equal(len(sessions), SESSIONS, "editor sessions")
    for session in sessions:
        what = f"session {session.get('session')}"
        for key in ("isPlatformTypeSupportedHWND", "canResize", "initialGetSizeResult", "setFrameResult",
                    "attachedResult", "removedResult", "setFrameNullResult"):
            checks.equal(session.get(key), "kResultOk", f"{what} {key}")
        checks.equal(session.get("initialSize"), [OPEN_WIDTH, HEIGHT], f"{what}: the size the view asks")

        steps = session.get("steps", [])
        checks.equal(len(steps), 1 + len(REQUESTED_WIDTHS), f"{what}: steps")
        for step in steps:
            request = step.get("request")
            label = f"{what}, {request if request == 'initial' else request[0]} wide"
            if request != "initial":
                constrained = [min(MAX_WIDTH, max(MIN_WIDTH, request[0])), HEIGHT]
                checks.equal(step.get("checkSizeConstraintResult"), "kResultOk", f"{label}: checkSizeConstraint")
                checks.equal(step.get("constrained"), constrained, f"{label}: the size checkSizeConstraint allows")
                checks.equal(step.get("onSizeResult"), "kResultOk", f"{label}: onSize")
                checks.equal(step.get("viewSize"), constrained, f"{label}: the view's size after onSize")
            checks.equal(step.get("windowClientSize"), step.get("viewSize"), f"{label}: host window against the view's size")
            checks.equal(step.get("viewWindowSize"), step.get("viewSize"), f"{label}: the view's own window against its size")
        checks.equal(session.get("childWindowsAfterRemoved"), 0, f"{what}: windows the view left after removed")
        checks.equal(session.get("viewReleaseCount"), 0, f"{what}: references to the view after the host's release")
        checks.equal(session.get("topLevelWindowsAfterClose"), editor.get("topLevelWindowsBefore"),
                     f"{what}: top-level windows after closing, against before the first opening")


class VirtualDisplay:
    """An Xvfb server on a free display number, for this check alone."""

    def __enter__(self):
        xvfb = shutil.which("Xvfb")
        if xvfb is None:
            raise RuntimeError("Xvfb is not installed (package xvfb)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=30)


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
    key = ["reg", "add", r"HKCU\Software\Wine\Direct3D", "/v", "renderer", "/d", "no3d", "/f"]
    if arch == "x86_64" or runner.prepare:
        # A 64-bit prefix: its own reg.exe, without going through qemu-user.
        command, env = [wine64_loader()] + key, dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all")
    else:
        command, env = runner.command + key, dict(os.environ, **runner.env)
    subprocess.run(command, env=env, capture_output=True, timeout=600, check=True)


def run_probe(args, work):
    prefix = os.path.abspath(args.wine_prefix)
    runner = find_runner(args.arch, prefix)
    os.makedirs(prefix, exist_ok=True)
    if runner.prepare:
        runner.prepare()
    use_direct3d_without_opengl(runner, args.arch, prefix)
    command = runner.command + [windows_path(args.probe), windows_path(args.module),
                                "--editor", windows_path(work),
                                "--editor-widths", ",".join(str(w) for w in REQUESTED_WIDTHS),
                                "--editor-sessions", str(SESSIONS)]
    for band, values in enumerate(BAND_SETTINGS):
        for k, value in enumerate(values):
            command += ["--set", f"{band * 6 + k}={value}"]

    with VirtualDisplay() as display:
        env = dict(os.environ, DISPLAY=display.display, **runner.env)
        print("running:", " ".join(command), flush=True)
        result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=args.timeout)
    if result.stderr.strip():
        print("probe stderr:\n" + result.stderr.strip()[-4000:])
    return parse_report(result.stdout, "the Windows probe"), result.returncode


def main():
    parser = module_argument_parser(__doc__.splitlines()[0])
    parser.add_argument("--linux-picture", required=True)
    parser.add_argument("--picture", required=True)
    parser.add_argument("--work")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="veltrane-editor-")
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(work):
        if name.endswith(".bmp"):
            os.remove(os.path.join(work, name))

    try:
        report, code = run_probe(args, work)
    except Skip as reason:
        print(f"SKIPPED: the {args.arch} module's editor was not opened under Wine: {reason}")
        return SKIP

    checks = Checks()
    check_report(report, code, checks)
    linux = read_png(args.linux_picture)
    checks.equal((linux.width, linux.height), (OPEN_WIDTH, HEIGHT), "the Linux picture's size")

    sessions = report.get("component", {}).get("editor", {}).get("sessions", [])
    steps = sessions[0].get("steps", []) if sessions else []
    for step in steps:
        name = step.get("picture")
        width = step.get("viewSize", [0])[0]
        if not checks.expect(bool(name), f"no picture at {step.get('request')}"):
            continue
        picture = read_bmp(os.path.join(work, name))
        check_picture(picture, width, linux, checks, f"picture {width} wide")
        if step.get("request") == "initial":
            os.makedirs(os.path.dirname(os.path.abspath(args.picture)), exist_ok=True)
            write_png(args.picture, picture)
            print(f"wrote {args.picture}")

    return checks.finish(f"{args.arch} editor checks")


if __name__ == "__main__":
    sys.exit(main())
