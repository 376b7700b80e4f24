#!/usr/bin/env python3
"""Static checks of a built Windows VST3 module file (PE image), or of a CLAP plug-in file,
without running it.

    check_pe_module.py --dll FILE --machine x86_64|x86 --company TEXT --product TEXT
                       --version-string TEXT --file-version A.B.C.D --product-version A.B.C.D
                       [--same-as FILE]... [--export NAME]...

Checks: the machine type and DLL flag; the exports are exactly GetPluginFactory, InitDll and
ExitDll (undecorated), or the names given with --export (clap_entry for a CLAP file); every imported DLL is part of Windows (no MinGW runtime, no zlib,
libpng or libjpeg DLL); the version resource carries the given company, description, product
name, version strings and fixed versions; each --same-as file is byte-identical to --dll.
Prints one line per problem and exits 1 when there is any.
"""

import argparse
import filecmp
import sys

import pefile

EXPECTED_EXPORTS = {"GetPluginFactory", "InitDll", "ExitDll"}

MACHINES = {
    "x86_64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
    "x86": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
}

# DLLs that every Windows installation provides.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll",
    "d3d11.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "glu32.dll",
    "imm32.dll", "iphlpapi.dll", "kernel32.dll", "mpr.dll", "msimg32.dll", "msvcrt.dll",
    "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "psapi.dll",
    "rpcrt4.dll", "secur32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "ucrtbase.dll",
    "user32.dll", "userenv.dll", "usp10.dll", "uxtheme.dll", "version.dll", "winhttp.dll",
    "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll",
}
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)


def load(path):
    """Parses only the headers and the directories the checks read."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY[name] for name in (
        "IMAGE_DIRECTORY_ENTRY_EXPORT", "IMAGE_DIRECTORY_ENTRY_IMPORT",
        "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT", "IMAGE_DIRECTORY_ENTRY_RESOURCE")])
    return pe


def check_machine(pe, machine):
    problems = []
    if pe.FILE_HEADER.Machine != MACHINES[machine]:
        problems.append(f"machine type is 0x{pe.FILE_HEADER.Machine:04x}, expected {machine} (0x{MACHINES[machine]:04x})")
    if not pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]:
        problems.append("the image is not marked as a DLL")
    return problems


def exported_names(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        return []
    return [s.name.decode("ascii", "replace") if s.name else f"#{s.ordinal}"
            for s in pe.DIRECTORY_ENTRY_EXPORT.symbols]


def check_exports(pe, expected=EXPECTED_EXPORTS):
    names = exported_names(pe)
    problems = []
    for name in sorted(set(names) - expected):
        problems.append(f"unexpected export: {name}")
    for name in sorted(expected - set(names)):
        problems.append(f"missing export: {name}")
    if len(names) != len(set(names)):
        problems.append(f"duplicate exports: {names}")
    return problems


def imported_dlls(pe):
    dlls = []
    for attr in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        for entry in getattr(pe, attr, []):
            dlls.append(entry.dll.decode("ascii", "replace"))
    return dlls


def check_imports(pe):
    problems = []
    for dll in imported_dlls(pe):
        lower = dll.lower()
        if lower not in SYSTEM_DLLS and not lower.startswith(SYSTEM_DLL_PREFIXES):
            problems.append(f"imports a DLL that is not part of Windows: {dll}")
    return problems


def version_resource(pe):
    """Returns (strings, fixed) where strings maps StringFileInfo keys to values and fixed is
    the VS_FIXEDFILEINFO structure or None."""
    strings = {}
    for file_info in getattr(pe, "FileInfo", []) or []:
        for entry in file_info if isinstance(file_info, list) else [file_info]:
            if getattr(entry, "Key", b"") == b"StringFileInfo":
                for table in entry.StringTable:
                    for key, value in table.entries.items():
                        strings[key.decode("utf-8", "replace")] = value.decode("utf-8", "replace")
    fixed = None
    if getattr(pe, "VS_FIXEDFILEINFO", None):
        fixed = pe.VS_FIXEDFILEINFO[0] if isinstance(pe.VS_FIXEDFILEINFO, list) else pe.VS_FIXEDFILEINFO
    return strings, fixed


def four_part(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def check_version(pe, company, product, version_string, file_version, product_version):
    strings, fixed = version_resource(pe)
    problems = []
    if not strings and fixed is None:
        return ["the module has no version resource"]

    expected = {
        "CompanyName": company,
        "FileDescription": product,
        "ProductName": product,
        "FileVersion": version_string,
        "ProductVersion": version_string,
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            problems.append(f"version resource {key} is {strings.get(key)!r}, expected {value!r}")

    if fixed is None:
        problems.append("the version resource has no fixed file information")
    else:
        actual_file = four_part(fixed.FileVersionMS, fixed.FileVersionLS)
        actual_product = four_part(fixed.ProductVersionMS, fixed.ProductVersionLS)
        if actual_file != file_version:
            problems.append(f"fixed file version is {actual_file}, expected {file_version}")
        if actual_product != product_version:
            problems.append(f"fixed product version is {actual_product}, expected {product_version}")
    return problems


def check_module(path, machine, company, product, version_string, file_version, product_version,
                 exports=EXPECTED_EXPORTS):
    pe = load(path)
    try:
        return (check_machine(pe, machine) + check_exports(pe, exports) + check_imports(pe)
                + check_version(pe, company, product, version_string, file_version, product_version))
    finally:
        pe.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dll", required=True)
    parser.add_argument("--machine", required=True, choices=sorted(MACHINES))
    parser.add_argument("--company", required=True)
    parser.add_argument("--product", required=True)
    parser.add_argument("--version-string", required=True)
    parser.add_argument("--file-version", required=True)
    parser.add_argument("--product-version", required=True)
    parser.add_argument("--same-as", action="append", default=[])
    parser.add_argument("--export", action="append", default=[],
                        help="an expected export (repeat it); the VST3 module's three when none is given")
    args = parser.parse_args()

    problems = check_module(args.dll, args.machine, args.company, args.product,
                            args.version_string, args.file_version, args.product_version,
                            set(args.export) or EXPECTED_EXPORTS)
    for other in args.same_as:
        if not filecmp.cmp(args.dll, other, shallow=False):
            problems.append(f"{other} differs from {args.dll}")

    pe = load(args.dll)
    strings, fixed = version_resource(pe)
    print(f"{args.dll}:")
    print(f"  exports: {', '.join(exported_names(pe))}")
    print(f"  imports: {', '.join(imported_dlls(pe))}")
    print(f"  version strings: {strings}")
    if fixed is not None:
        print(f"  fixed file version {four_part(fixed.FileVersionMS, fixed.FileVersionLS)}, "
              f"fixed product version {four_part(fixed.ProductVersionMS, fixed.ProductVersionLS)}")
    pe.close()

    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print("all static checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
