#!/usr/bin/env python3
"""Opens the Windows module's editor in the Windows build of veltrane_vst3_probe under Wine,
on an X display of its own (Xvfb, started and stopped here), while audio plays through the
module, and checks what a Windows user sees, at 100 %, 150 % and 200 % display scale.

    check_editor.py --arch x86_64|x86 --probe EXE --module DLL --wine-prefix DIR
                    --scaled-wine-prefix DIR --linux-picture editor.png --picture OUT.png
                    --picture-200 OUT200.png [--work DIR]

The probe asks for the view as a Windows host does, opens a top-level window of the size the
view asks, resizes it through checkSizeConstraint and onSize to 250, 720, 1000 and 200 pixels
wide (the last two beyond the editor's limits), saves the window's pixels after each step, and
opens, closes and reopens the view twice more. Checked: every call's result, the window's
and the view's own window's sizes against the editor's at each step, nothing left behind
by a closed view, and in each picture the four panels, the bar sliders, the switches and the
meters where the Linux editor has them (against the Linux picture of the same settings, with
room for the fonts). The picture at the editor's own size is written to OUT.png.

The same session then runs at each display scale of DISPLAYS (Wine's LogPixels, in a scratch
prefix copied from the first), and with hosts that tell the view a scale of their own through
IPlugViewContentScaleSupport::setContentScaleFactor: the host asks for the same widths in the
display's pixels, and the view, the windows and the limits must have the scaled sizes, and
each picture, averaged down to the editor's own pixels, must match the 100 % picture of the
same step. The 200 % picture at the opening size is written to OUT200.png. Each display's
pictures and the probe's report stay in a folder of its own in DIR.

Exits 0 when all checks pass, 1 when any fails, 77 (skipped) when this machine cannot run the
architecture's Windows programs.
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import time
from typing import NamedTuple, Optional

import numpy

from checks import SKIP, Checks, Skip, module_argument_parser, parse_report
from virtual_display import VirtualDisplay
from wine import copy_prefix, find_runner, set_display_scale, use_direct3d_without_opengl, windows_path
from pictures import pixels, read_bmp, read_png, shrink, write_png

HEIGHT = 643
OPEN_WIDTH = 300
MIN_WIDTH, MAX_WIDTH = 250, 720
REQUESTED_WIDTHS = [250, 720, 1000, 200]  # in the editor's own pixels
SESSIONS = 3
METER_COLUMN = 20  # the meters at the right edge, whose bars move with the audio


class Display(NamedTuple):
    """A display scale the editor opens at (Wine's LogPixels: 96 is 100 %), and the content scale
    a host tells the view through setContentScaleFactor, right after attached or before it."""
    name: str
    log_pixels: int
    host_scale: Optional[float] = None
    host_scale_before_attached: bool = False
    picture_option: Optional[str] = None  # the command line option naming where its picture goes

    @property
    def scale(self):
        """The scale the editor must take: the host's where it gives one, else the display's."""
        return self.host_scale or self.log_pixels / 96

    @property
    def folder(self):
        """The name of the folder that keeps the display's pictures and the probe's report."""
        name = f"display-{self.log_pixels}"
        if self.host_scale:
            name += f"-host-{round(self.host_scale * 100)}" + ("-before" if self.host_scale_before_attached else "")
        return name

    def pixels(self, size):
        """A size in the editor's own pixels as the display shows it: the whole pixels that
        cover it (965 at 150 % for the editor's 643)."""
        return math.ceil(size * self.scale - 1e-9)


# 100 % comes first: its pictures are what the others are compared with.
DISPLAYS = [
    Display("100 %", 96, picture_option="picture"),
    Display("150 %", 144),
    Display("200 %", 192, picture_option="picture_200"),
    Display("100 %, the host asks for 200 % once attached", 96, 2.0),
    Display("200 %, the host asks for 150 % before attaching", 192, 1.5, True),
]

# How far a picture at a higher scale, averaged down to the editor's own pixels, may lie from
# the 100 % picture of the same step: the mean difference (0 to 255, the largest of the three
# colours) and the share of pixels more than FAR_APART apart. Panels, bars and outlines fill
# whole editor pixels; text is rasterised anew at each scale (hinting and antialiasing follow
# the display's pixels), so letters differ in shape and weight. At a whole scale (200 %) every
# edge still falls between display pixels and averages back exactly, leaving only the letters
# (measured under Wine: mean 0.4 to 1.2, 0.1 to 0.4 % far apart). At 150 % every other editor
# edge falls in the middle of a display pixel, which the renderer blends, and averaging back
# spreads that blend over two editor pixels (measured: mean 4.5 to 7.4, 0.8 to 2.4 %). The
# limits catch a picture two display pixels out of place at either scale; a view drawn at
# 100 % inside the scaled window is far beyond them (mean 62 to 71, 50 to 61 %). The meter
# column is left out: its bars follow the audio of the moment.
FAR_APART = 64


def picture_tolerance(scale):
    """The largest mean difference and share of pixels far apart allowed at a scale."""
    return (3.0, 0.015) if scale == int(scale) else (10.0, 0.04)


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


def check_report(report, code, checks, display):
    checks.equal(code, 0, f"{display.name}: probe exit code")
    checks.equal(report.get("failures"), [], f"{display.name}: probe steps that failed")
    editor = report.get("component", {}).get("editor", {})
    checks.equal(editor.get("audioStarted"), True, f"{display.name}: audio started for the editor")
    checks.expect(editor.get("audioBlocksPlayed", 0) > 100, f"{display.name}: audio blocks played {editor.get('audioBlocksPlayed')}")
    checks.equal(editor.get("audioBlocksFailed"), 0, f"{display.name}: audio blocks that failed")

    opening = [display.pixels(OPEN_WIDTH), display.pixels(HEIGHT)]
    limits = display.pixels(MIN_WIDTH), display.pixels(MAX_WIDTH)
    sessions = editor.get("sessions", [])
    checks.equal(len(sessions), SESSIONS, f"{display.name}: editor sessions")
    for session in sessions:
        what = f"{display.name}, session {session.get('session')}"
        keys = ["isPlatformTypeSupportedHWND", "canResize", "initialGetSizeResult", "setFrameResult",
                "attachedResult", "removedResult", "setFrameNullResult"]
        if display.host_scale:
            keys.append("setContentScaleFactorResult")
            checks.equal(session.get("contentScaleSupported"), True, f"{what}: the view takes a content scale")
        for key in keys:
            checks.equal(session.get(key), "kResultOk", f"{what} {key}")

        # Before it is attached the view knows no screen and asks for its own size, unless the
        # host told it the scale first; once attached it asks the host for the scaled size.
        asked = opening if display.host_scale_before_attached else [OPEN_WIDTH, HEIGHT]
        checks.equal(session.get("initialSize"), asked, f"{what}: the size the view asks")
        if asked != opening:
            checks.equal(session.get("frameLastResizeRequest"), opening, f"{what}: the size the view asks the host for once attached")

        steps = session.get("steps", [])
        checks.equal(len(steps), 1 + len(REQUESTED_WIDTHS), f"{what}: steps")
        for step, width in zip(steps, [None] + REQUESTED_WIDTHS):
            request = step.get("request")
            if width is None:
                label = f"{what}, opened"
                checks.equal(step.get("viewSize"), opening, f"{label}: the view's size")
            else:
                label = f"{what}, {width} wide in the editor's pixels"
                constrained = [min(limits[1], max(limits[0], request[0])), display.pixels(HEIGHT)]
                checks.equal(request[0], round(width * display.scale), f"{label}: the width asked for")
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


def check_scaled_picture(picture, reference, display, checks, what):
    """A picture at a higher scale against the 100 % picture of the same step: its size, its
    likeness once averaged down to the editor's own pixels, and the meters alight."""
    size = (display.pixels(reference.width), display.pixels(reference.height))
    if not checks.equal((picture.width, picture.height), size, f"{what} size"):
        return

    shrunk = shrink(pixels(picture), reference.width, reference.height)
    apart = numpy.abs(shrunk - pixels(reference)).max(axis=2)[:, :reference.width - METER_COLUMN]
    mean, share = apart.mean(), (apart > FAR_APART).mean()
    mean_limit, share_limit = picture_tolerance(display.scale)
    print(f"{what}: mean difference {mean:.2f} of 255, {share:.2%} of the pixels more than {FAR_APART} apart "
          "from the 100 % picture")
    checks.expect(mean <= mean_limit, f"{what}: mean difference {mean:.2f} from the 100 % picture, more than {mean_limit}")
    checks.expect(share <= share_limit, f"{what}: {share:.2%} of the pixels more than {FAR_APART} apart from the "
                  f"100 % picture, more than {share_limit:.1%}")

    w = reference.width
    for band in range(len(BAND_COLOURS)):
        top = band_top(band)
        lit = (shrunk[top:top + 153, w - 18:w - 6].max(axis=2) > 8).sum()
        checks.expect(lit > 20, f"{what}, band {band + 1}: the meter shows neither level nor glow with audio playing")


def run_probe(args, work, display, prefix):
    runner = find_runner(args.arch, prefix)
    os.makedirs(prefix, exist_ok=True)
    if runner.prepare:
        runner.prepare()
    use_direct3d_without_opengl(runner, args.arch, prefix)
    set_display_scale(runner, args.arch, prefix, display.log_pixels)
    command = runner.command + [windows_path(args.probe), windows_path(args.module),
                                "--editor", windows_path(work),
                                "--editor-widths", ",".join(str(round(w * display.scale)) for w in REQUESTED_WIDTHS),
                                "--editor-sessions", str(SESSIONS)]
    if display.host_scale:
        command += ["--editor-content-scale", str(display.host_scale)]
        if display.host_scale_before_attached:
            command.append("--editor-content-scale-before-attached")
    for band, values in enumerate(BAND_SETTINGS):
        for k, value in enumerate(values):
            command += ["--set", f"{band * 6 + k}={value}"]

    with VirtualDisplay(display.scale) as screen:
        env = dict(os.environ, DISPLAY=screen.display, **runner.env)
        print("running:", " ".join(command), flush=True)
        result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=args.timeout)
    if result.stderr.strip():
        print("probe stderr:\n" + result.stderr.strip()[-4000:])
    return parse_report(result.stdout, "the Windows probe"), result.returncode


def main():
    parser = module_argument_parser(__doc__.splitlines()[0])
    parser.add_argument("--scaled-wine-prefix", required=True)
    parser.add_argument("--linux-picture", required=True)
    parser.add_argument("--picture", required=True)
    parser.add_argument("--picture-200", required=True)
    parser.add_argument("--work")
    parser.add_argument("--display-scales-only", action="store_true",
                        help="only the displays' own scales, not the hosts that set one")
    args = parser.parse_args()

    work_root = args.work or tempfile.mkdtemp(prefix="veltrane-editor-")
    checks = Checks()
    linux = read_png(args.linux_picture)
    checks.equal((linux.width, linux.height), (OPEN_WIDTH, HEIGHT), "the Linux picture's size")

    reference = None  # the 100 % pictures, by step
    scratch_made = False
    for display in DISPLAYS:
        if args.display_scales_only and display.host_scale:
            continue
        work = os.path.join(work_root, display.folder)
        os.makedirs(work, exist_ok=True)
        for name in os.listdir(work):
            if name.endswith(".bmp"):
                os.remove(os.path.join(work, name))

        prefix = os.path.abspath(args.wine_prefix)
        if display.log_pixels != 96:
            prefix = os.path.abspath(args.scaled_wine_prefix)
            if not scratch_made:
                copy_prefix(os.path.abspath(args.wine_prefix), prefix)
                scratch_made = True

        started = time.monotonic()
        try:
            report, code = run_probe(args, work, display, prefix)
        except Skip as reason:
            print(f"SKIPPED: the {args.arch} module's editor was not opened under Wine: {reason}")
            return SKIP
        print(f"{display.name}: the editor session took {time.monotonic() - started:.1f} s", flush=True)
        with open(os.path.join(work, "report.json"), "w", encoding="utf-8") as f:
            json.dump(report, f, indent=1)
        check_report(report, code, checks, display)

        sessions = report.get("component", {}).get("editor", {}).get("sessions", [])
        steps = sessions[0].get("steps", []) if sessions else []
        taken = []
        for k, step in enumerate(steps):
            name = step.get("picture")
            width = step.get("viewSize", [0])[0]
            what = f"{display.name}, picture {width} wide"
            if not checks.expect(bool(name), f"{display.name}: no picture at {step.get('request')}"):
                taken.append(None)
                continue
            picture = read_bmp(os.path.join(work, name))
            taken.append(picture)
            if reference is None:
                check_picture(picture, width, linux, checks, what)
            elif k < len(reference) and reference[k] is not None:
                check_scaled_picture(picture, reference[k], display, checks, what)
            if step.get("request") == "initial" and display.picture_option:
                path = getattr(args, display.picture_option)
                os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
                write_png(path, picture)
                print(f"wrote {path}")
        if reference is None:
            reference = taken
            checks.equal(len(reference), 1 + len(REQUESTED_WIDTHS), "pictures at 100 %")

    return checks.finish(f"{args.arch} editor checks")


if __name__ == "__main__":
    sys.exit(main())
