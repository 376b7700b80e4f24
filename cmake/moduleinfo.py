#!/usr/bin/env python3
"""moduleinfo.json for a VST3 bundle, from what the built module's factory reports.

Hosts read Contents/Resources/moduleinfo.json to list a bundle's classes without loading its
module. The file is written from the report of veltrane_vst3_probe (the small host in
tools/plugin-probe), so it says exactly what the module says when it is loaded:

    moduleinfo.py write --probe EXE --module FILE --output BUNDLE/Contents/Resources/moduleinfo.json
                        [--wine-prefix DIR]
    moduleinfo.py check --probe EXE --module FILE --moduleinfo FILE [--wine-prefix DIR]
                        [--framework-wrote]

With --wine-prefix the probe and the module are Windows files, run under 64-bit Wine in that
prefix. `write` writes nothing when the probe fails. `check` compares the file with the
module's report field by field; with --framework-wrote (JUCE 8 writes the file itself) it also
compares the framework's file with the one this script would write. Exit status 0 when they
agree, 1 with every difference listed otherwise, 2 when the probe could not report.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# Factory flags (PFactoryInfo::FactoryFlags).
CLASSES_DISCARDABLE = 1 << 0
COMPONENT_NON_DISCARDABLE = 1 << 3
UNICODE = 1 << 4


class ProbeFailed(Exception):
    pass


def load(path):
    """Reads a moduleinfo.json; the VST3 SDK's writer (used by JUCE 8) leaves trailing commas."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return json.loads(re.sub(r",(\s*[}\]])", r"\1", text))


def bundle_name(moduleinfo_path):
    """The bundle's name: 'X' for X.vst3/Contents/Resources/moduleinfo.json."""
    bundle = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(moduleinfo_path))))
    name, extension = os.path.splitext(os.path.basename(bundle))
    if extension != ".vst3":
        raise ValueError(f"{moduleinfo_path} is not inside a .vst3 bundle's Contents/Resources")
    return name


def from_report(report, name):
    """The moduleinfo document for a module whose probe report is given."""
    factory = report["factory"]
    classes = report["classes"]
    audio_module = next((c for c in classes if c["category"] == "Audio Module Class"), None)
    if audio_module is None:
        raise ProbeFailed("the module has no audio module class")

    document = {
        "Name": name,
        "Version": audio_module["version"],
        "Factory Info": {
            "Vendor": factory["vendor"],
            "URL": factory["url"],
            "E-Mail": factory["email"],
            "Flags": {
                "Unicode": bool(factory["flags"] & UNICODE),
                "Classes Discardable": bool(factory["flags"] & CLASSES_DISCARDABLE),
                "Component Non Discardable": bool(factory["flags"] & COMPONENT_NON_DISCARDABLE),
            },
        },
        "Compatibility": json.loads(report["compatibility"]["json"]),
        "Classes": [],
    }

    for info in classes:
        entry = {
            "CID": info["cid"],
            "Category": info["category"],
            "Name": info["name"],
            "Vendor": info["vendor"],
            "Version": info["version"],
            "SDKVersion": info["sdkVersion"],
        }
        if info["subCategories"]:
            entry["Sub Categories"] = info["subCategories"].split("|")
        entry["Class Flags"] = info["classFlags"]
        entry["Cardinality"] = info["cardinality"]
        entry["Snapshots"] = []
        document["Classes"].append(entry)

    return document


def differences(document, report, name):
    """Every way in which a moduleinfo document disagrees with the module's report."""
    found = []

    def expect(actual, expected, what):
        if actual != expected:
            found.append(f"{what}: the file says {actual!r}, the module {expected!r}")

    factory = report["factory"]
    info = document.get("Factory Info", {})
    flags = info.get("Flags", {})
    expect(document.get("Name"), name, "Name")
    expect(info.get("Vendor"), factory["vendor"], "Factory Info/Vendor")
    expect(info.get("URL"), factory["url"], "Factory Info/URL")
    expect(info.get("E-Mail"), factory["email"], "Factory Info/E-Mail")
    expect(flags.get("Unicode"), bool(factory["flags"] & UNICODE), "Factory Info/Flags/Unicode")
    expect(flags.get("Classes Discardable"), bool(factory["flags"] & CLASSES_DISCARDABLE),
           "Factory Info/Flags/Classes Discardable")
    expect(flags.get("Component Non Discardable"), bool(factory["flags"] & COMPONENT_NON_DISCARDABLE),
           "Factory Info/Flags/Component Non Discardable")

    # A file without the section says that the module replaces nothing.
    expect(document.get("Compatibility", []), json.loads(report["compatibility"]["json"]), "Compatibility")

    listed = document.get("Classes", [])
    expect([c.get("CID") for c in listed], [c["cid"] for c in report["classes"]], "the classes' CIDs in order")
    for entry, reported in zip(listed, report["classes"]):
        where = f"class {reported['cid']}"
        expect(entry.get("Category"), reported["category"], where + "/Category")
        expect(entry.get("Name"), reported["name"], where + "/Name")
        expect(entry.get("Vendor"), reported["vendor"], where + "/Vendor")
        expect(entry.get("Version"), reported["version"], where + "/Version")
        expect(entry.get("SDKVersion"), reported["sdkVersion"], where + "/SDKVersion")
        expect("|".join(entry.get("Sub Categories", [])), reported["subCategories"], where + "/Sub Categories")
        expect(entry.get("Class Flags"), reported["classFlags"], where + "/Class Flags")
        expect(entry.get("Cardinality"), reported["cardinality"], where + "/Cardinality")

    audio_module = next((c for c in report["classes"] if c["category"] == "Audio Module Class"), None)
    expect(document.get("Version"), audio_module["version"] if audio_module else None, "Version")
    return found


def wine_runner(prefix):
    """The 64-bit Wine command and environment (shared with the Windows checks)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows", "tests"))
    from check_vst3_host import find_runner, windows_path  # noqa: E402

    runner = find_runner("x86_64", prefix)
    os.makedirs(prefix, exist_ok=True)
    return runner, windows_path


def probe_report(probe, module, wine_prefix=None):
    if wine_prefix:
        runner, windows_path = wine_runner(os.path.abspath(wine_prefix))
        command = runner.command + [windows_path(probe), windows_path(module)]
        env = dict(os.environ, **runner.env)
    else:
        command, env = [probe, module], None

    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=600)
    start = result.stdout.find("{")
    if start < 0:
        raise ProbeFailed(f"the probe printed no report (exit status {result.returncode}):\n"
                          + result.stderr[-2000:])
    report = json.loads(result.stdout[start:])
    if not report.get("ok"):
        raise ProbeFailed("the module failed in the probe: " + json.dumps(report.get("failures", [])))
    return report


def write(document, path):
    """Writes the file through a temporary one, so that a failed write leaves no half file."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".moduleinfo-")
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            json.dump(document, f, indent=2, ensure_ascii=False)
            f.write("\n")
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    parser = argparse.ArgumentParser(description="Write or check a VST3 bundle's moduleinfo.json")
    parser.add_argument("action", choices=["write", "check"])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--output", help="the file to write (write)")
    parser.add_argument("--moduleinfo", help="the file to check (check)")
    parser.add_argument("--wine-prefix")
    parser.add_argument("--framework-wrote", action="store_true")
    args = parser.parse_args(argv)

    path = args.output if args.action == "write" else args.moduleinfo
    if not path:
        parser.error("write needs --output, check needs --moduleinfo")

    try:
        name = bundle_name(path)
        report = probe_report(args.probe, args.module, args.wine_prefix)
        generated = from_report(report, name)
    except (ProbeFailed, ValueError, OSError) as e:
        print(f"moduleinfo.py: {e}", file=sys.stderr)
        return 2

    if args.action == "write":
        write(generated, path)
        print(f"wrote {path}")
        return 0

    try:
        document = load(path)
    except (OSError, ValueError) as e:
        print(f"moduleinfo.py: cannot read {path}: {e}", file=sys.stderr)
        return 1

    found = differences(document, report, name)
    if args.framework_wrote:
        # The framework leaves out a Compatibility section that would be empty.
        theirs = dict(document)
        ours = dict(generated)
        if "Compatibility" not in theirs and not ours["Compatibility"]:
            del ours["Compatibility"]
        if theirs != ours:
            found.append("the framework's file differs from the one written from the module's report:\n"
                         + json.dumps(theirs, indent=1) + "\n---\n" + json.dumps(ours, indent=1))

    for line in found:
        print("DIFFERENCE: " + line)
    print(f"{path}: {len(report['classes'])} classes, " + ("agrees with the module" if not found else
                                                             f"{len(found)} differences"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
