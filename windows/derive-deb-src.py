#!/usr/bin/env python3
"""Writes source-package entries derived from this machine's apt configuration.

The libraries the Windows build needs but Debian does not ship for MinGW are built from
Debian's own source packages. Their entries are the machine's own distribution sources with
the source type added: every enabled binary entry whose suite belongs to this release gets a
source twin. Other vendors' repositories and disabled entries are left out.

Usage: derive-deb-src.py <output.sources>
Exits with 1 and a message when the configuration holds no entry to derive from.
"""

import glob
import os
import re
import subprocess
import sys


def apt_config(name, kind):
    """Resolves a path option of apt's configuration (kind "f" for a file, "d" for a folder)."""
    out = subprocess.run(["apt-config", "shell", "VALUE", f"{name}/{kind}"],
                         check=True, capture_output=True, text=True).stdout.strip()
    match = re.match(r"VALUE='(.*)'$", out)
    return match.group(1) if match else None


def release_codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key == "VERSION_CODENAME":
                return value.strip('"')
    return None


def suite_belongs(suite, codename):
    return suite == codename or suite.startswith(codename + "-") or suite.startswith(codename + "/")


def parse_deb822(text):
    """Yields the stanzas of a deb822 .sources file as lists of (key, value) lines kept verbatim."""
    stanzas, current = [], []
    for line in text.splitlines():
        if not line.strip():
            if current:
                stanzas.append(current)
                current = []
            continue
        current.append(line)
    if current:
        stanzas.append(current)
    return stanzas


def derive_from_deb822(stanza_lines, codename):
    fields, order = {}, []
    key = None
    for line in stanza_lines:
        if line.startswith("#"):
            continue
        if line[0].isspace() and key is not None:
            fields[key] += "\n" + line
            continue
        key, _, value = line.partition(":")
        key = key.strip()
        fields[key] = value.strip()
        order.append(key)

    lowered = {k.lower(): k for k in fields}
    get = lambda name: fields.get(lowered.get(name.lower(), ""), "")

    if get("Enabled").lower() == "no":
        return None
    if "deb" not in get("Types").split():
        return None
    suites = [s for s in get("Suites").split() if suite_belongs(s, codename)]
    if not suites:
        return None

    out = []
    for k in order:
        if k.lower() == "types":
            out.append("Types: deb-src")
        elif k.lower() == "suites":
            out.append("Suites: " + " ".join(suites))
        else:
            out.append(f"{k}: {fields[k]}")
    return "\n".join(out)


def derive_from_one_line(line, codename):
    """Turns "deb [options] uri suite components..." into a deb822 source stanza."""
    line = line.split("#", 1)[0].strip()
    match = re.match(r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
    if not match:
        return None
    options, uri, suite, components = match.groups()
    if not suite_belongs(suite, codename):
        return None

    out = ["Types: deb-src", f"URIs: {uri}", f"Suites: {suite}"]
    if components.strip():
        out.append(f"Components: {components.strip()}")
    for option in (options or "").strip("[] \t").split():
        name, _, value = option.partition("=")
        if name == "signed-by":
            out.append(f"Signed-By: {value}")
        elif name == "trusted":
            out.append(f"Trusted: {value}")
    return "\n".join(out)


def derive(source_list, source_parts, codename):
    """Returns the derived deb822 stanzas for the given sources.list file and parts folder."""
    stanzas = []
    one_line_files = [source_list] if source_list and os.path.isfile(source_list) else []
    deb822_files = []
    if source_parts and os.path.isdir(source_parts):
        one_line_files += sorted(glob.glob(os.path.join(source_parts, "*.list")))
        deb822_files = sorted(glob.glob(os.path.join(source_parts, "*.sources")))

    for path in one_line_files:
        with open(path, encoding="utf-8") as f:
            for line in f:
                derived = derive_from_one_line(line, codename)
                if derived:
                    stanzas.append(derived)

    for path in deb822_files:
        with open(path, encoding="utf-8") as f:
            for stanza in parse_deb822(f.read()):
                derived = derive_from_deb822(stanza, codename)
                if derived:
                    stanzas.append(derived)

    return stanzas


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: derive-deb-src.py <output.sources>")

    codename = release_codename()
    if not codename:
        sys.exit("derive-deb-src: /etc/os-release names no release codename")

    stanzas = derive(apt_config("Dir::Etc::sourcelist", "f"), apt_config("Dir::Etc::sourceparts", "d"), codename)

    if not stanzas:
        sys.exit(f"derive-deb-src: no enabled apt entry for the release '{codename}' to derive source entries from")

    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n\n".join(stanzas) + "\n")


if __name__ == "__main__":
    main()
