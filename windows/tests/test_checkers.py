"""Tests of the Windows build's helper scripts: the PE module checks (on the shipped module
and on one built wrong on purpose), the class ID derivation and report comparison of the
host check, and the derivation of source-package entries from apt's configuration.

Environment: VELTRANE_GOOD_MODULE, VELTRANE_FAULTY_MODULE, VELTRANE_MACHINE (x86_64 or x86).
"""

import importlib.util
import os
import struct
import sys
import tempfile
import textwrap
import unittest

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import check_editor  # noqa: E402
import check_installer  # noqa: E402
import check_pe_module  # noqa: E402
import check_vst3_host  # noqa: E402
import pictures  # noqa: E402


def load_script(name, path):
    module_spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


derive_deb_src = load_script("derive_deb_src", os.path.join(HERE, "..", "derive-deb-src.py"))

IDENTITY = dict(company="Tavrel", product="Tavrel Veltrane EQ", version_string="33.242",
                file_version="0.0.33.242", product_version="0.0.0.0")


@unittest.skipUnless(os.environ.get("VELTRANE_GOOD_MODULE"), "no modules given")
class PeModuleChecks(unittest.TestCase):
    machine = os.environ.get("VELTRANE_MACHINE", "x86_64")
    other_machine = "x86" if machine == "x86_64" else "x86_64"

    def problems(self, path, **overrides):
        identity = dict(IDENTITY, **overrides)
        return check_pe_module.check_module(path, overrides.pop("machine", self.machine), **{
            k: v for k, v in identity.items() if k != "machine"})

    def test_the_shipped_module_passes(self):
        self.assertEqual(self.problems(os.environ["VELTRANE_GOOD_MODULE"]), [])

    def test_each_wrong_expectation_is_reported(self):
        cases = [
            ({"machine": self.other_machine}, "machine type"),
            ({"company": "Other"}, "CompanyName"),
            ({"product": "Other EQ"}, "ProductName"),
            ({"product": "Other EQ"}, "FileDescription"),
            ({"version_string": "33.241"}, "FileVersion is '33.242'"),
            ({"version_string": "33.241"}, "ProductVersion is '33.242'"),
            ({"file_version": "0.0.33.241"}, "fixed file version is 0.0.33.242"),
            ({"product_version": "1.0.0.0"}, "fixed product version is 0.0.0.0"),
        ]
        for overrides, expected in cases:
            with self.subTest(overrides=overrides):
                problems = self.problems(os.environ["VELTRANE_GOOD_MODULE"], **overrides)
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_a_faulty_module_fails_every_check(self):
        problems = self.problems(os.environ["VELTRANE_FAULTY_MODULE"])
        for expected in ["unexpected export: StrayExport", "missing export: InitDll", "missing export: ExitDll",
                         "not part of Windows: libstdc++-6.dll", "the module has no version resource"]:
            with self.subTest(expected=expected):
                self.assertTrue(any(expected in p for p in problems), problems)
        self.assertFalse(any("GetPluginFactory" in p for p in problems), problems)


class ClassIds(unittest.TestCase):
    name = "Tavrel Veltrane EQ"

    def test_module_and_controller_differ_only_in_the_letter(self):
        module = check_vst3_host.vst2_compatible_class_id("VST", "Ix3g", self.name)
        controller = check_vst3_host.vst2_compatible_class_id("VSE", "Ix3g", self.name)
        self.assertEqual(len(module), 32)
        # Only the hex digits of the third letter (T against E) differ.
        self.assertEqual([i for i in range(32) if module[i] != controller[i]], [4, 5])

    def test_only_the_first_nine_characters_count(self):
        base = check_vst3_host.vst2_compatible_class_id("VST", "Ix3g", self.name)
        cases = [
            ("Tavrel VeXtrane EQ", False),   # tenth character
            ("Tavrel Veltrane", False),
            ("TAVREL VELTRANE EQ", False),   # ASCII capitals are lowered
            ("Tavrel Va", True),            # ninth character
            ("Xavrel Veltrane EQ", True),
        ]
        for name, changes in cases:
            with self.subTest(name=name):
                other = check_vst3_host.vst2_compatible_class_id("VST", "Ix3g", name)
                self.assertEqual(other != base, changes)

    def test_the_plugin_code_is_the_second_piece(self):
        base = check_vst3_host.vst2_compatible_class_id("VST", "Ix3g", self.name)
        self.assertEqual(base[6:14], "%08X" % 0x49783367)

    def test_com_byte_order_of_the_compatibility_class(self):
        canonical = check_vst3_host.four_word_class_id(0xABCDEF01, 0xC0DEF00D, "Zavk", "Ix3g")
        com = bytes.fromhex(check_vst3_host.com_byte_order(canonical))
        self.assertEqual(com[0:4], (0xABCDEF01).to_bytes(4, "little"))
        word2 = 0xC0DEF00D
        self.assertEqual(list(com[4:8]), [(word2 >> 16) & 255, (word2 >> 24) & 255, word2 & 255, (word2 >> 8) & 255])
        self.assertEqual(com[8:16], b"ZavkIx3g")


class ReportComparison(unittest.TestCase):
    def failures(self, windows, native):
        checks = check_vst3_host.Checks()
        check_vst3_host.compare(windows, native, "", checks)
        return checks.failed

    def test_cases(self):
        native = {"classes": [{"cid": "AB", "cidBytes": "BA", "name": "n"}], "module": "a.so",
                  "processing": {"latency": 49, "output": {"rmsLeft": 0.5, "lastBlockLeft": [0.1, -0.2]}}}

        def variant(change):
            import copy
            report = copy.deepcopy(native)
            change(report)
            return report

        cases = [
            ("identical", lambda r: None, False),
            ("module path and byte order differ", lambda r: (r.update(module="b.dll"), r["classes"][0].update(cidBytes="AB")), False),
            ("audio within tolerance", lambda r: r["processing"]["output"].update(rmsLeft=0.500004), False),
            ("audio just beyond it", lambda r: r["processing"]["output"].update(rmsLeft=0.50002), True),
            ("audio off", lambda r: r["processing"]["output"].update(rmsLeft=0.51), True),
            ("waveform off", lambda r: r["processing"]["output"]["lastBlockLeft"].__setitem__(1, -0.21), True),
            ("latency differs", lambda r: r["processing"].update(latency=50), True),
            ("name differs", lambda r: r["classes"][0].update(name="m"), True),
            ("class ID differs", lambda r: r["classes"][0].update(cid="AC"), True),
            ("a field is missing", lambda r: r["processing"].pop("latency"), True),
            ("a class is missing", lambda r: r["classes"].clear(), True),
        ]
        for description, change, fails in cases:
            with self.subTest(description):
                self.assertEqual(bool(self.failures(variant(change), native)), fails)


# The fixtures name archives by token; the tokens stand for addresses under the reserved
# .invalid domain, so no fixture can point at a real archive.
ARCHIVES = {"@MIRROR@": "http" + "://mirror.invalid/debian", "@VENDOR@": "http" + "://vendor.invalid/apt"}


def with_addresses(text):
    for token, address in ARCHIVES.items():
        text = text.replace(token, address)
    return text


def with_tokens(text):
    for token, address in ARCHIVES.items():
        text = text.replace(address, token)
    return text


class DebSrcDerivation(unittest.TestCase):
    def derive(self, sources_list="", parts=None, codename="bookworm"):
        with tempfile.TemporaryDirectory() as folder:
            list_path = os.path.join(folder, "sources.list")
            parts_dir = os.path.join(folder, "sources.list.d")
            os.makedirs(parts_dir)
            with open(list_path, "w", encoding="utf-8") as f:
                f.write(with_addresses(textwrap.dedent(sources_list)))
            for name, text in (parts or {}).items():
                with open(os.path.join(parts_dir, name), "w", encoding="utf-8") as f:
                    f.write(with_addresses(textwrap.dedent(text)))
            return [with_tokens(stanza) for stanza in derive_deb_src.derive(list_path, parts_dir, codename)]

    def test_deb822_entries(self):
        cases = [
            ("release suites", """\
                Types: deb
                URIs: @MIRROR@
                Suites: bookworm bookworm-updates
                Components: main
                Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
                """, ["Types: deb-src\nURIs: @MIRROR@\nSuites: bookworm bookworm-updates\n"
                      "Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg"]),
            ("disabled", "Types: deb\nURIs: @MIRROR@\nSuites: bookworm\nComponents: main\nEnabled: no\n", []),
            ("another vendor's suite", "Types: deb\nURIs: @VENDOR@\nSuites: nodistro\nComponents: main\n", []),
            ("a suite named after the release", "Types: deb\nURIs: @VENDOR@\nSuites: sdk-bookworm\nComponents: main\n", []),
            ("source entries only", "Types: deb-src\nURIs: @MIRROR@\nSuites: bookworm\nComponents: main\n", []),
            ("mixed suites keep the release's", "Types: deb\nURIs: @MIRROR@\nSuites: bookworm trixie\nComponents: main\n",
             ["Types: deb-src\nURIs: @MIRROR@\nSuites: bookworm\nComponents: main"]),
            ("comments and two stanzas", """\
                # a comment
                Types: deb
                URIs: @MIRROR@
                Suites: bookworm
                Components: main

                Types: deb
                URIs: @MIRROR@-security
                Suites: bookworm-security
                Components: main contrib
                """, ["Types: deb-src\nURIs: @MIRROR@\nSuites: bookworm\nComponents: main",
                      "Types: deb-src\nURIs: @MIRROR@-security\nSuites: bookworm-security\nComponents: main contrib"]),
        ]
        for description, text, expected in cases:
            with self.subTest(description):
                self.assertEqual(self.derive(parts={"debian.sources": text}), expected)

    def test_one_line_entries(self):
        cases = [
            ("plain", "deb @MIRROR@ bookworm main contrib\n",
             ["Types: deb-src\nURIs: @MIRROR@\nSuites: bookworm\nComponents: main contrib"]),
            ("with options", "deb [arch=amd64 signed-by=/etc/apt/keyrings/k.gpg] @MIRROR@ bookworm-updates main\n",
             ["Types: deb-src\nURIs: @MIRROR@\nSuites: bookworm-updates\nComponents: main\n"
              "Signed-By: /etc/apt/keyrings/k.gpg"]),
            ("commented out", "# deb @MIRROR@ bookworm main\n", []),
            ("already a source entry", "deb-src @MIRROR@ bookworm main\n", []),
            ("other release", "deb @MIRROR@ bullseye main\n", []),
        ]
        for description, text, expected in cases:
            with self.subTest(description):
                self.assertEqual(self.derive(sources_list=text), expected)

    def test_files_in_the_parts_folder_are_read(self):
        stanzas = self.derive(parts={"extra.list": "deb @MIRROR@ bookworm main\n",
                                     "ignored.list.disabled": "deb @MIRROR@ bookworm main\n"})
        self.assertEqual(len(stanzas), 1)


if __name__ == "__main__":
    unittest.main()


LINUX_PICTURE = os.path.join(HERE, "..", "..", "docs", "images", "editor.png")


class Pictures(unittest.TestCase):
    def test_png_round_trip_and_bottom_up_bitmaps(self):
        picture = pictures.Picture(3, 2, [[(1, 2, 3), (250, 0, 7), (0, 0, 0)], [(9, 9, 9), (128, 64, 32), (255, 255, 255)]])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "p.png")
            pictures.write_png(path, picture)
            self.assertEqual(pictures.read_png(path).rows, picture.rows)

            # The same pixels as a bottom-up BMP (positive height), as other writers store it.
            rows = b"".join(bytes(v for p in row for v in (p[2], p[1], p[0], 0)) for row in reversed(picture.rows))
            header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
            info = struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 32, 0, len(rows), 0, 0, 0, 0)
            bmp = os.path.join(folder, "p.bmp")
            with open(bmp, "wb") as f:
                f.write(header + info + rows)
            self.assertEqual(pictures.read_bmp(bmp).rows, picture.rows)


def fill(picture, x, y, w, h, colour):
    for j in range(y, y + h):
        for i in range(x, x + w):
            picture.rows[j][i] = colour


class EditorPictureChecks(unittest.TestCase):
    """The picture checks on the Linux editor's own picture, and on copies spoilt the ways a
    broken Windows editor would show."""

    def failures(self, spoil=None):
        linux = pictures.read_png(LINUX_PICTURE)
        picture = pictures.read_png(LINUX_PICTURE)
        if spoil:
            spoil(picture)
        checks = check_vst3_host.Checks()
        check_editor.check_picture(picture, 300, linux, checks, "picture")
        return checks.failed

    def test_the_linux_picture_passes(self):
        self.assertEqual(self.failures(), [])

    def test_each_fault_is_reported(self):
        sliders, switch = check_editor.layout(300, 1)
        panel = check_editor.BAND_COLOURS[1]
        cases = [
            ("a black window", lambda p: fill(p, 0, 0, 300, 643, (0, 0, 0)), "black"),
            ("a bar that never moved", lambda p: fill(p, sliders[0][0] + 1, sliders[0][1] + 1, sliders[0][2] - 2, 4, (90, 90, 90)),
             "slider 1's bar"),
            ("a switch without its tick", lambda p: fill(p, *switch, panel), "switch"),
            ("a dead meter", lambda p: fill(p, 300 - 18, check_editor.band_top(2), 12, 153, (0, 0, 0)), "band 3: the meter"),
            ("a panel in the wrong place", lambda p: fill(p, 3, check_editor.band_top(3) - 2, 40, 80, (0, 0, 0)), "band 4: panel"),
        ]
        for name, spoil, expected in cases:
            with self.subTest(name):
                failures = self.failures(spoil)
                self.assertTrue(any(expected in f for f in failures), failures)


def picture_of(values):
    """A Picture of an array of pixels, rounded to whole colour values."""
    rows = numpy.clip(numpy.rint(values), 0, 255).astype(int).tolist()
    return pictures.Picture(values.shape[1], values.shape[0], [[tuple(p) for p in row] for row in rows])


class ScaledEditorPictureChecks(unittest.TestCase):
    """The checks of a picture at 150 % and 200 % against the 100 % one, on the Linux editor's
    picture enlarged as a high-DPI editor draws it, and on enlargements spoilt the ways a view
    that ignores the scale would show."""

    DISPLAYS = {display.scale: display for display in check_editor.DISPLAYS if display.host_scale is None}

    @classmethod
    def setUpClass(cls):
        cls.linux = pictures.read_png(LINUX_PICTURE)
        values = pictures.pixels(cls.linux)
        cls.enlarged = {
            2.0: numpy.repeat(numpy.repeat(values, 2, axis=0), 2, axis=1),
            # Three times each pixel, averaged by twos: 450 x 965, as 150 % covers 300 x 643.
            1.5: pictures.shrink(numpy.repeat(numpy.repeat(values, 3, axis=0), 3, axis=1), 450, 965),
        }

    def failures(self, scale, values):
        checks = check_vst3_host.Checks()
        check_editor.check_scaled_picture(picture_of(values), self.linux, self.DISPLAYS[scale], checks, "picture")
        return checks.failed

    def test_enlarged_pictures_pass(self):
        for scale, values in self.enlarged.items():
            with self.subTest(scale=scale):
                self.assertEqual(self.failures(scale, values), [])

    def test_each_fault_is_reported(self):
        def unscaled(values):
            spoilt = numpy.zeros_like(values)
            spoilt[:643, :300] = pictures.pixels(self.linux)
            return spoilt

        def dead_meters(values):
            spoilt = values.copy()
            spoilt[:, values.shape[1] * 280 // 300:] = 0  # from 2 editor pixels left of the meters
            return spoilt

        cases = [
            ("drawn at 100 % in the scaled window", unscaled, ["mean difference", "pixels more than 64 apart"]),
            ("two display pixels out of place", lambda v: numpy.roll(v, 2, axis=1), ["pixels more than 64 apart"]),
            ("one editor pixel row short", lambda v: v[:-2], ["picture size"]),
            ("dead meters", dead_meters, ["band 1: the meter", "band 4: the meter"]),
        ]
        for name, spoil, expected in cases:
            for scale, values in self.enlarged.items():
                with self.subTest(name, scale=scale):
                    failures = self.failures(scale, spoil(values))
                    for text in expected:
                        self.assertTrue(any(text in f for f in failures), (text, failures))

    def test_the_tolerance_is_tighter_at_whole_scales(self):
        self.assertLess(check_editor.picture_tolerance(2.0), check_editor.picture_tolerance(1.5))


class InstallerRegistry(unittest.TestCase):
    REGISTRY = textwrap.dedent(r"""
        WINE REGISTRY Version 2

        [Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel Veltrane EQ] 1797140965
        #time=1dd8ac5b5fad572
        "DisplayName"="Tavrel Veltrane EQ"
        "NoModify"=dword:00000001
        "UninstallString"="\"C:\\Program Files\\Tavrel\\Uninstall.exe\""

        [Software\\Other] 1
        "DisplayName"="Other"
        """)

    def test_values_of_one_key_are_read(self):
        with tempfile.TemporaryDirectory() as prefix:
            with open(os.path.join(prefix, "system.reg"), "w") as f:
                f.write(self.REGISTRY)
            values = check_installer.registry_values(prefix, check_installer.UNINSTALL_KEY)
            self.assertEqual(values, {"DisplayName": "Tavrel Veltrane EQ", "NoModify": 1,
                                      "UninstallString": r'"C:\Program Files\Tavrel\Uninstall.exe"'})
            self.assertIsNone(check_installer.registry_values(prefix, r"Software\\Missing"))
