#!/usr/bin/env python3
"""Loads a Windows CLAP plug-in file in the Windows build of veltrane_clap_probe under Wine and
checks what a host sees: the entry and factory, the descriptor, the audio ports, the
parameters, a processed stereo block stream at 48 kHz with parameter events, the latency and
the teardown.

    check_clap_host.py --arch x86_64|x86 --probe EXE --module FILE.clap --wine-prefix DIR
                       [--reference-probe NATIVE_PROBE --reference-module NATIVE_FILE.clap]

With a reference, the native probe reads the Linux .clap file with the same settings and every
value of the two reports must agree (audio within 1e-5); the parameters are checked against the
product only through that comparison. Exits 0 when all checks pass, 1 when any fails, and 77
(a skipped test) when this machine cannot run the file's architecture.
"""

import os
import subprocess
import sys

from check_vst3_host import SETTINGS, compare_audio
from checks import SKIP, Checks, Skip, module_argument_parser, parse_report
from wine import find_runner, windows_path

# The descriptor the plug-in must show; its version is the build's (--version).
DESCRIPTOR = {
    "id": "com.tavrel.veltrane-eq",
    "name": "Tavrel Veltrane EQ",
    "vendor": "Tavrel",
    "features": ["audio-effect", "equalizer", "distortion", "stereo", "mono"],
}
AUDIO_KEYS = {"lastBlockLeft", "lastBlockRight", "rmsLeft", "rmsRight"}
CLAP_PARAM_IS_STEPPED = 1 << 0
CLAP_PARAM_IS_BYPASS = 1 << 4
# The switch the wrapper adds as the host's bypass: the VST3 module's id ('byps') and name.
BYPASS = (0x62797073, "Bypass")


def prepared_runner(arch, wine_prefix):
    """How to run a program of the architecture under Wine, with its prefix made; raises Skip
    with the reason where this machine cannot."""
    prefix = os.path.abspath(wine_prefix)
    runner = find_runner(arch, prefix)
    os.makedirs(prefix, exist_ok=True)
    if runner.prepare:
        runner.prepare()
    return runner


def run_probe(command, env=None, timeout=900):
    for setting in SETTINGS:
        command = command + ["--set", setting]
    print("running:", " ".join(command), flush=True)
    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    if result.stderr.strip():
        print("probe stderr:\n" + result.stderr.strip()[-4000:])
    return parse_report(result.stdout, command[0]), result.returncode


def check_report(report, version, checks):
    checks.equal(report.get("failures"), [], "probe steps that failed")
    checks.equal(report.get("descriptor"), dict(DESCRIPTOR, version=version), "descriptor")
    ports = report.get("audioPorts", {})
    for side in ("inputs", "outputs"):
        checks.equal([(p["channels"], p["type"]) for p in ports.get(side, [])], [(2, "stereo")], f"audio {side}")
    # What each parameter is (id, name, default, text) is the Linux plug-in's report's, compared
    # in compare_with_native; here only what holds for every parameter of ours.
    parameters = report.get("parameters", [])
    checks.expect(parameters, "the plug-in lists parameters")
    # From 0 to 1, but for a list of steps, whose CLAP values are its steps (a mode: 0 to 4).
    checks.expect(all(p["min"] == 0.0 and (p["max"] == 1.0 or (p["flags"] & CLAP_PARAM_IS_STEPPED and p["max"] == int(p["max"])))
                      for p in parameters), "every parameter runs from 0 to 1 or over its steps")
    checks.equal([(p["id"], p["name"]) for p in parameters if p["flags"] & CLAP_PARAM_IS_BYPASS], [BYPASS],
                 "the host's bypass switch")
    processing = report.get("processing", {})
    checks.expect(processing.get("rmsLeft", 0.0) > 0.1, "the plug-in passes the left tone")


def compare_with_native(windows, native, checks):
    checks.equal(native.get("failures"), [], "native probe steps that failed")
    for key in ("descriptor", "audioPorts", "parameters"):
        checks.equal(windows.get(key), native.get(key), f"{key} against the native plug-in")
    processing, native_processing = windows.get("processing", {}), native.get("processing", {})
    for key in sorted(native_processing):
        if key in AUDIO_KEYS:
            compare_audio(processing.get(key, []), native_processing[key], f"processing.{key}", checks)
        else:
            checks.equal(processing.get(key), native_processing[key], f"processing.{key} against the native plug-in")


def main():
    parser = module_argument_parser(__doc__.splitlines()[0])
    parser.add_argument("--version", required=True, help="the product's version, as the build sets it")
    parser.add_argument("--reference-probe")
    parser.add_argument("--reference-module")
    args = parser.parse_args()

    try:
        runner = prepared_runner(args.arch, args.wine_prefix)
    except Skip as reason:
        print(f"SKIPPED: the {args.arch} CLAP plug-in was not loaded under Wine: {reason}")
        return SKIP

    report, code = run_probe(runner.command + [windows_path(args.probe), windows_path(args.module)],
                             env=dict(os.environ, **runner.env), timeout=args.timeout)
    checks = Checks()
    checks.equal(code, 0, "probe exit code")
    check_report(report, args.version, checks)

    if args.reference_probe and args.reference_module:
        native, native_code = run_probe([args.reference_probe, args.reference_module])
        checks.equal(native_code, 0, "native probe exit code")
        compare_with_native(report, native, checks)
        print(f"compared with the native plug-in {args.reference_module}")
    else:
        print("no native reference given: the comparison with the native plug-in was not run")

    processing = report.get("processing", {})
    print(f"{args.arch}: {len(report.get('parameters', []))} parameters, latency {processing.get('latency')} "
          f"samples, output RMS {processing.get('rmsLeft')} / {processing.get('rmsRight')}")
    return checks.finish("CLAP host checks")


if __name__ == "__main__":
    sys.exit(main())
