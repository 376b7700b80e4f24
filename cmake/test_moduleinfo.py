"""Tests of moduleinfo.py against the real module's report.

    VELTRANE_PROBE=<probe> VELTRANE_MODULE=<module file> python3 -m unittest test_moduleinfo
"""

import copy
import json
import os
import tempfile
import unittest

import moduleinfo

NAME = "Tavrel Veltrane EQ"


class ModuleInfoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.probe = os.environ["VELTRANE_PROBE"]
        cls.module = os.environ["VELTRANE_MODULE"]
        cls.report = moduleinfo.probe_report(cls.probe, cls.module)
        cls.document = moduleinfo.from_report(cls.report, NAME)

    def test_document_lists_the_factory_and_its_classes(self):
        self.assertEqual(moduleinfo.differences(self.document, self.report, NAME), [])
        self.assertEqual(self.document["Factory Info"]["Vendor"], "Tavrel")
        self.assertTrue(self.document["Factory Info"]["Flags"]["Unicode"])
        categories = [c["Category"] for c in self.document["Classes"]]
        self.assertEqual(categories, ["Audio Module Class", "Component Controller Class", "Plugin Compatibility Class"])
        self.assertEqual(self.document["Classes"][0]["Sub Categories"], ["Fx", "EQ"])
        self.assertNotIn("Sub Categories", self.document["Classes"][2])
        self.assertEqual(self.document["Compatibility"], [])

    def test_every_disagreement_is_reported(self):
        def set_path(document, path, value):
            *parents, last = path
            for key in parents:
                document = document[key]
            document[last] = value

        cases = [
            (("Name",), "Other"),
            (("Version",), "9.9.9"),
            (("Factory Info", "Vendor"), "Someone"),
            (("Factory Info", "URL"), ""),
            (("Factory Info", "E-Mail"), "x@example.invalid"),
            (("Factory Info", "Flags", "Unicode"), False),
            (("Factory Info", "Flags", "Classes Discardable"), True),
            (("Compatibility",), [{"New": "0" * 32, "Old": ["1" * 32]}]),
            (("Classes", 0, "CID"), "0" * 32),
            (("Classes", 1, "Category"), "Audio Module Class"),
            (("Classes", 0, "Name"), "Tavrel"),
            (("Classes", 1, "Vendor"), ""),
            (("Classes", 2, "Version"), "1.0.1"),
            (("Classes", 0, "SDKVersion"), "VST 3.0.0"),
            (("Classes", 0, "Sub Categories"), ["Fx"]),
            (("Classes", 1, "Class Flags"), 1),
            (("Classes", 2, "Cardinality"), 1),
            (("Classes",), []),
        ]
        for path, value in cases:
            with self.subTest(path=path):
                changed = copy.deepcopy(self.document)
                set_path(changed, path, value)
                self.assertNotEqual(moduleinfo.differences(changed, self.report, NAME), [])

        missing = copy.deepcopy(self.document)
        del missing["Classes"][1]
        self.assertNotEqual(moduleinfo.differences(missing, self.report, NAME), [])

    def test_written_file_reads_back_and_needs_a_bundle(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, NAME + ".vst3", "Contents", "Resources", "moduleinfo.json")
            self.assertEqual(moduleinfo.main(["write", "--probe", self.probe, "--module", self.module, "--output", path]), 0)
            self.assertEqual(moduleinfo.load(path), self.document)
            self.assertEqual(moduleinfo.main(["check", "--probe", self.probe, "--module", self.module,
                                              "--moduleinfo", path]), 0)

            # Trailing commas, as the VST3 SDK's writer leaves them, read the same.
            with open(path, "w", encoding="utf-8") as f:
                f.write(json.dumps(self.document, indent=2).replace("\n  }", ",\n  }").replace("\n]", ",\n]"))
            self.assertEqual(moduleinfo.load(path), self.document)

            with self.assertRaises(ValueError):
                moduleinfo.bundle_name(os.path.join(folder, "moduleinfo.json"))

    def test_a_module_that_fails_gets_no_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, NAME + ".vst3", "Contents", "Resources", "moduleinfo.json")
            missing_module = os.path.join(folder, "missing.so")
            self.assertEqual(moduleinfo.main(["write", "--probe", self.probe, "--module", missing_module,
                                              "--output", path]), 2)
            self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    unittest.main()
