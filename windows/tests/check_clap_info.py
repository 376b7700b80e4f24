#!/usr/bin/env python3
"""Runs the CLAP project's scanner, clap-info, cross-built for Windows, on a Windows CLAP plug-in
file under Wine, and checks that it finds and creates the plug-in with its descriptor, audio
ports, 25 parameters (the product's 24 and the bypass switch) and extensions.

    check_clap_info.py --arch x86_64|x86 --clap-info CLAP-INFO.EXE --clap FILE.clap --wine-prefix DIR
                       [--reference-clap-info NATIVE_CLAP_INFO --reference-clap NATIVE_FILE.clap]

With a reference, the native clap-info reads the Linux .clap file (which the Linux tests hold
against the VST3 module) and the two reports must be the same, extension by extension, but for
the file's path, the window systems the editor offers (the Windows file offers win32, the Linux
one X11) and the size of the saved state (the settings document names the host's program and
the user who ran it). Exits 0
when all checks pass, 1 when any fails, and 77 (a skipped test) when this machine cannot run
the file's architecture.
"""

import argparse
import os
import subprocess
import sys

from check_clap_host import prepared_runner
from checks import SKIP, Checks, Skip, parse_report
from wine import windows_path

PLUGIN_ID = "com.tavrel.veltrane-eq"


def run_clap_info(command, env=None, timeout=600):
    print("running:", " ".join(command), flush=True)
    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    if result.returncode != 0 and result.stderr.strip():
        print("clap-info stderr:\n" + result.stderr.strip()[-4000:])
    return parse_report(result.stdout, command[-2]), result.returncode


# What differs by platform by design, per extension.
PLATFORM_FIELDS = {"clap.gui": "api_supported", "clap.state": "bytes-written"}


def comparable(report):
    """The report's parts, each extension of each plug-in on its own, without the file's path
    and the fields that differ by platform by design."""
    parts = {key: value for key, value in report.items() if key not in ("file", "plugins")}
    for index, plugin in enumerate(report.get("plugins", [])):
        for key, value in plugin.items():
            if key != "extensions":
                parts[f"plugins[{index}].{key}"] = value
        for name, extension in plugin.get("extensions", {}).items():
            extension = dict(extension)
            extension.pop(PLATFORM_FIELDS.get(name, ""), None)
            parts[f"plugins[{index}].{name}"] = extension
    return parts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", required=True, choices=["x86_64", "x86"])
    parser.add_argument("--clap-info", required=True)
    parser.add_argument("--clap", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--reference-clap-info")
    parser.add_argument("--reference-clap")
    args = parser.parse_args()

    try:
        runner = prepared_runner(args.arch, args.wine_prefix)
    except Skip as reason:
        print(f"SKIPPED: clap-info was not run under Wine: {reason}")
        return SKIP

    report, code = run_clap_info(runner.command + [windows_path(args.clap_info), windows_path(args.clap)],
                                 env=dict(os.environ, **runner.env))
    checks = Checks()
    checks.equal(code, 0, "clap-info exit code")
    plugins = report.get("plugins", [])
    checks.equal(report.get("plugin_count"), 1, "plugins in the file")
    plugin = plugins[0] if plugins else {}
    checks.equal(plugin.get("descriptor", {}).get("id"), PLUGIN_ID, "plug-in id")
    extensions = plugin.get("extensions", {})
    checks.equal(extensions.get("clap.params", {}).get("param-count"), 25, "parameter count")
    checks.equal([p.get("channel-count") for p in extensions.get("clap.audio-ports", {}).get("output-ports", [])],
                 [2], "output channels")
    checks.equal(extensions.get("clap.gui", {}).get("implemented"), True, "the editor (gui extension)")

    if args.reference_clap_info and args.reference_clap:
        native, native_code = run_clap_info([args.reference_clap_info, args.reference_clap])
        checks.equal(native_code, 0, "native clap-info exit code")
        windows_side, native_side = comparable(report), comparable(native)
        for key in sorted(set(windows_side) | set(native_side)):
            checks.equal(windows_side.get(key), native_side.get(key), f"{key} against the Linux plug-in's report")
        print(f"compared with clap-info's report of {args.reference_clap}")
    else:
        print("no native reference given: the comparison with the Linux plug-in was not run")

    return checks.finish("clap-info checks")


if __name__ == "__main__":
    sys.exit(main())
