#!/usr/bin/env python3
"""Loads a Windows VST3 module in the Windows build of veltrane_vst3_probe under Wine and
checks what a host sees: entry points, factory, classes and class IDs, the component and its
controller, buses, parameters, a processed stereo block stream at 48 kHz, the latency, the
compatibility class and the teardown.

    check_vst3_host.py --arch x86_64|x86 --probe EXE --module DLL --wine-prefix DIR
                       --sdk-types-header vsttypes.h
                       [--reference-probe NATIVE_PROBE --reference-module NATIVE_MODULE]

With a reference, the native probe reads the native module with the same settings and every
value of the two reports must agree (class IDs in each platform's byte order, audio within a
small tolerance); the parameters (titles, defaults, value texts, steps) are checked only
through that comparison, so without a reference they are not checked against the product.
Exits 0 when all checks pass, 1 when any fails, and 77 (a skipped test) when this machine
cannot run the module's architecture, saying why.
"""

import json
import os
import re
import subprocess
import sys

from checks import SKIP, Checks, Skip, module_argument_parser, parse_report
from wine import find_runner, windows_path

PRODUCT = "Tavrel Veltrane EQ"
VENDOR = "Tavrel"
MANUFACTURER_CODE = "Zavk"
PLUGIN_CODE = "Ix3g"
PLUGIN_VERSION = "1.0.0"
SUB_CATEGORIES = "Fx|EQ"
MANY_INSTANCES = 0x7FFFFFFF
UNICODE_FACTORY_FLAG = 16
BYPASS_FLAG = 1 << 16
LATENCY_CHANGED_FLAG = 1 << 3

# Settings applied in the first processed block: boost 1, boost 3 and mode 3 ("Tubes II"),
# so the bands at work shape both test tones (1 kHz left, 250 Hz right).
SETTINGS = ["0=0.6", "12=0.8", "16=0.5"]

#-------------------------------------------------------------------------------------------
# Class IDs, derived the way the framework derives them for a module that can replace a
# VST2 version of itself; returned as the 32 hex digits of the four defining words.

def vst2_compatible_class_id(three_letters, plugin_code, name):
    text = "%06X" % int.from_bytes(three_letters.encode("ascii"), "big")
    text += "%08X" % int.from_bytes(plugin_code.encode("ascii"), "big")
    for ch in name[:9]:
        text += "%02X" % ord(ch.lower() if "A" <= ch <= "Z" else ch)
    return text


def four_word_class_id(word1, word2, manufacturer_code, plugin_code):
    return "%08X%08X%s%s" % (word1, word2, manufacturer_code.encode("ascii").hex().upper(),
                             plugin_code.encode("ascii").hex().upper())


def com_byte_order(canonical):
    """The 16 bytes of a class ID in the COM layout Windows uses."""
    raw = bytes.fromhex(canonical)
    return (raw[0:4][::-1] + raw[4:6][::-1] + raw[6:8][::-1] + raw[8:16]).hex().upper()


EXPECTED_CLASSES = [
    ("Audio Module Class", vst2_compatible_class_id("VST", PLUGIN_CODE, PRODUCT), SUB_CATEGORIES),
    ("Component Controller Class", vst2_compatible_class_id("VSE", PLUGIN_CODE, PRODUCT), SUB_CATEGORIES),
    ("Plugin Compatibility Class", four_word_class_id(0xABCDEF01, 0xC0DEF00D, MANUFACTURER_CODE, PLUGIN_CODE), ""),
]


def run_windows_probe(args):
    prefix = os.path.abspath(args.wine_prefix)
    runner = find_runner(args.arch, prefix)
    os.makedirs(prefix, exist_ok=True)
    if runner.prepare:
        runner.prepare()
    env = dict(os.environ, **runner.env)
    command = runner.command + [windows_path(args.probe), windows_path(args.module)]
    for setting in SETTINGS:
        command += ["--set", setting]

    print("running:", " ".join(command), flush=True)
    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=args.timeout)
    if result.stderr.strip():
        print("probe stderr:\n" + result.stderr.strip()[-4000:])
    report = parse_report(result.stdout, "the Windows probe")
    return report, result.returncode


def run_reference_probe(args):
    command = [args.reference_probe, args.reference_module]
    for setting in SETTINGS:
        command += ["--set", setting]
    result = subprocess.run(command, capture_output=True, text=True, timeout=300)
    return parse_report(result.stdout, "the native probe"), result.returncode


def sdk_version_string(header):
    with open(header, encoding="utf-8", errors="replace") as f:
        match = re.search(r'#define\s+kVstVersionString\s+"([^"]+)"', f.read())
    if not match:
        raise RuntimeError(f"{header} defines no kVstVersionString")
    return match.group(1)


#-------------------------------------------------------------------------------------------
def check_report(report, arch, sdk_version, checks):
    checks.equal(report.get("failures"), [], "steps that failed")
    checks.equal(report.get("entryPoints"), {"InitDll": True, "ExitDll": True, "GetPluginFactory": True}, "entry points")
    checks.equal(report.get("entryResult"), True, "InitDll result")
    checks.equal(report.get("exitResult"), True, "ExitDll result")

    factory = report.get("factory", {})
    checks.equal(factory.get("vendor"), VENDOR, "factory vendor")
    checks.equal(factory.get("email"), "", "factory e-mail")
    checks.equal(factory.get("flags"), UNICODE_FACTORY_FLAG, "factory flags")
    checks.expect(str(factory.get("url", "")).startswith("http"), f"factory web address {factory.get('url')!r}")

    classes = report.get("classes", [])
    checks.equal(len(classes), len(EXPECTED_CLASSES), "number of classes")
    for index, (info, (category, cid, sub_categories)) in enumerate(zip(classes, EXPECTED_CLASSES)):
        what = f"class {index}"
        checks.equal(info.get("category"), category, f"{what} category")
        checks.equal(info.get("name"), PRODUCT, f"{what} name")
        checks.equal(info.get("subCategories"), sub_categories, f"{what} sub-categories")
        checks.equal(info.get("vendor"), VENDOR, f"{what} vendor")
        checks.equal(info.get("version"), PLUGIN_VERSION, f"{what} version")
        checks.equal(info.get("sdkVersion"), sdk_version, f"{what} SDK version")
        checks.equal(info.get("classFlags"), 0, f"{what} class flags")
        checks.equal(info.get("cardinality"), MANY_INSTANCES, f"{what} cardinality")
        checks.equal(info.get("cid"), cid, f"{what} class ID")
        checks.equal(info.get("cidBytes"), com_byte_order(cid), f"{what} class ID bytes (COM order)")
        unicode = info.get("unicode", {})
        for key in ("cid", "name", "vendor", "version", "sdkVersion", "subCategories"):
            checks.equal(unicode.get(key), info.get(key), f"{what} Unicode {key}")

    component = report.get("component", {})
    for key in ("createResult", "initializeResult", "controllerInitializeResult", "connectComponentResult",
                "connectControllerResult", "getStateResult", "terminateResult", "controllerTerminateResult"):
        checks.equal(component.get(key), "kResultOk", f"component {key}")
    checks.equal(component.get("controllerCid"), EXPECTED_CLASSES[1][1], "the component's controller class ID")

    buses = component.get("buses", {})
    checks.equal([(b.get("name"), b.get("channelCount")) for b in buses.get("audioInputs", [])], [("Input", 2)], "audio inputs")
    checks.equal([(b.get("name"), b.get("channelCount")) for b in buses.get("audioOutputs", [])], [("Output", 2)], "audio outputs")
    checks.equal((buses.get("eventInputs"), buses.get("eventOutputs")), (0, 0), "event buses")

    # What each parameter is (title, default, value texts, steps, flags) is the native module's
    # report's, compared field by field in check_against_native; here only what holds whatever
    # the parameters are: each starts at its default, and the last is the host's bypass.
    parameters = component.get("parameters", [])
    checks.expect(parameters, "the controller lists parameters")
    checks.equal(component.get("parameterCount"), len(parameters), "parameter count against the parameters listed")
    for p in parameters:
        checks.close(p.get("current"), p.get("default"), f"initial value of {p.get('title')}")
    if parameters:
        bypass = parameters[-1]
        checks.expect(bypass.get("flags", 0) & BYPASS_FLAG, f"the last parameter's flags {bypass.get('flags')} mark it as the bypass")
        checks.equal(bypass.get("stepCount"), 1, "Bypass step count")

    processing = component.get("processing", {})
    for key in ("setBusArrangementsResult", "activateInputResult", "activateOutputResult", "canProcessSample32",
                "setupProcessingResult", "setActiveResult", "setProcessingResult", "setProcessingOffResult",
                "setInactiveResult"):
        checks.equal(processing.get(key), "kResultOk", f"processing {key}")
    checks.equal(processing.get("sampleRate"), 48000, "sample rate")
    checks.equal(processing.get("failedBlocks"), 0, "blocks that failed")
    checks.equal(processing.get("nonFiniteSamples"), 0, "non-finite output samples")
    checks.equal([s.get("known") for s in processing.get("settings", [])], [True] * len(SETTINGS), "settings reached parameters")
    latency = processing.get("latencyAfterProcessing", 0)
    checks.expect(latency > 0, f"reported latency {latency} samples (oversampling at 48 kHz)")
    if latency != processing.get("latencyAfterActivate"):
        checks.expect(processing.get("restartFlags", 0) & LATENCY_CHANGED_FLAG,
                      "the latency change was announced to the host (kLatencyChanged)")
    output = processing.get("output", {})
    level_in = processing.get("input", {})
    for side in ("Left", "Right"):
        checks.expect(output.get(f"rms{side}", 0) > 1.2 * level_in.get(f"rms{side}", 0),
                      f"boosted bands raise the {side.lower()} level: output RMS {output.get(f'rms{side}')} "
                      f"against input RMS {level_in.get(f'rms{side}')}")

    compatibility = report.get("compatibility", {})
    checks.equal(compatibility.get("result"), "kResultOk", "compatibility getCompatibilityJSON result")
    try:
        checks.equal(json.loads(compatibility.get("json", "")), [], "compatibility JSON")
    except ValueError:
        checks.expect(False, f"compatibility JSON {compatibility.get('json')!r} does not parse")


#-------------------------------------------------------------------------------------------
# Comparison with the native module's report.

# Entry point names and class ID byte order are platform matters, checked on their own; the
# state's size depends on the user name and clock it records. Which restarts the host has seen
# by the end depends on when the framework's message thread delivers its asynchronous latency
# announcement, which differs between runs and platforms; each report is checked for the
# announcement on its own above.
IGNORED = {"module", "platform", "cidBytes", "entryPoints", "stateBytes", "restartFlags", "restartsWhileProcessing"}
AUDIO_KEYS = {"rmsLeft", "rmsRight", "peakLeft", "peakRight", "lastBlockLeft", "lastBlockRight"}


def compare(windows, native, path, checks):
    if isinstance(native, dict) and isinstance(windows, dict):
        checks.equal(sorted(windows), sorted(native), f"fields of {path or 'the report'}")
        for key in native:
            if key in IGNORED or key not in windows:
                continue
            sub = f"{path}.{key}" if path else key
            if key in AUDIO_KEYS:
                compare_audio(windows[key], native[key], sub, checks)
            else:
                compare(windows[key], native[key], sub, checks)
    elif isinstance(native, list) and isinstance(windows, list):
        if checks.equal(len(windows), len(native), f"length of {path}"):
            for i, (w, n) in enumerate(zip(windows, native)):
                compare(w, n, f"{path}[{i}]", checks)
    elif isinstance(native, float) or isinstance(windows, float):
        checks.close(windows, native, f"{path} (native {native})", tolerance=1e-9)
    else:
        checks.equal(windows, native, f"{path} against the native module")


AUDIO_TOLERANCE = 1e-5


def compare_audio(windows, native, path, checks):
    """The audio path is the same single-precision arithmetic on every build; only the filter
    design goes through each platform's maths library, so the audio agrees to 1e-5 (-100 dBFS)
    rather than bit for bit."""
    pairs = list(zip(windows, native)) if isinstance(native, list) else [(windows, native)]
    if isinstance(native, list):
        checks.equal(len(windows), len(native), f"length of {path}")
    worst = max((abs(w - n) for w, n in pairs), default=0.0)
    print(f"{path}: largest difference from the native module {worst:.3g}")
    checks.expect(worst <= AUDIO_TOLERANCE,
                  f"{path} differs from the native module's by {worst:.3g} (allowed {AUDIO_TOLERANCE:g})")


def check_against_native(windows, native, checks):
    checks.equal(native.get("failures"), [], "native probe steps that failed")
    for info in native.get("classes", []):
        # Native modules store class IDs in the words' own byte order.
        checks.equal(info.get("cidBytes"), info.get("cid"), f"native class {info.get('index')} byte order")
    compare(windows, native, "", checks)


def check_moduleinfo(path, report, checks):
    """The bundle's moduleinfo.json must list what this module's factory reports."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
    import moduleinfo  # noqa: E402

    try:
        document = moduleinfo.load(path)
    except (OSError, ValueError) as e:
        checks.expect(False, f"the bundle's moduleinfo.json can be read ({e})")
        return
    found = moduleinfo.differences(document, report, moduleinfo.bundle_name(path))
    for difference in found:
        checks.expect(False, "moduleinfo.json: " + difference)
    checks.expect(not found, f"{path} agrees with the module")


#-------------------------------------------------------------------------------------------
def main():
    parser = module_argument_parser(__doc__.splitlines()[0])
    parser.add_argument("--sdk-types-header", required=True)
    parser.add_argument("--reference-probe")
    parser.add_argument("--reference-module")
    parser.add_argument("--moduleinfo", help="the bundle's moduleinfo.json, held against the module's report")
    args = parser.parse_args()

    try:
        report, code = run_windows_probe(args)
    except Skip as reason:
        print(f"SKIPPED: the {args.arch} module was not loaded under Wine: {reason}")
        return SKIP

    checks = Checks()
    checks.equal(code, 0, "probe exit code")
    check_report(report, args.arch, sdk_version_string(args.sdk_types_header), checks)

    if args.moduleinfo:
        check_moduleinfo(args.moduleinfo, report, checks)

    if args.reference_probe and args.reference_module:
        native, native_code = run_reference_probe(args)
        checks.equal(native_code, 0, "native probe exit code")
        check_against_native(report, native, checks)
        print(f"compared with the native module {args.reference_module}")
    else:
        print("no native reference given: the comparison with the native module was not run, "
              "so the parameters were not checked against the product's")

    processing = report.get("component", {}).get("processing", {})
    print(f"{args.arch}: {len(report.get('classes', []))} classes, "
          f"{len(report.get('component', {}).get('parameters', []))} parameters, "
          f"latency {processing.get('latencyAfterProcessing')} samples, "
          f"output RMS {processing.get('output', {}).get('rmsLeft')} / {processing.get('output', {}).get('rmsRight')}")

    return checks.finish("host checks")


if __name__ == "__main__":
    sys.exit(main())
