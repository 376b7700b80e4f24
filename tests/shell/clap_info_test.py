"""The CLAP plug-in as the CLAP project's scanner, clap-info, reports it, against the VST3 module
as the VST3 probe reports it: the descriptor, the audio ports and their configurations, every
parameter (id, name, range, default, flags, in the VST3's order, the bypass switch last and
flagged as the host's bypass, the mode lists as stepped parameters of their steps) and the
extensions. (clap-info 1.2.2 does not look at the preset-discovery factory; our CLAP host's
tests index the presets through it.)

The second plug-in (VELTRANE_EDITION=channels) is checked against its own VST3 module: its own
id and name, and its four channels lists after the band parameters, stepped as the modes are.

Run by ctest (tests/shell/CMakeLists.txt), which names the programs and files in the
environment: VELTRANE_CLAP_INFO, VELTRANE_CLAP, VELTRANE_PROBE, VELTRANE_MODULE and
VELTRANE_VERSION (the product's version), and VELTRANE_EDITION for the second plug-in.
"""

import json
import os
import subprocess
import unittest

# VST3 parameter flags (ParameterInfo::ParameterFlags).
VST3_CAN_AUTOMATE = 1
VST3_IS_BYPASS = 1 << 16

# The plug-in under test: its id, its name and the number of parameters with the bypass.
CHANNELS_EDITION = os.environ.get("VELTRANE_EDITION") == "channels"
PLUGIN_ID = "com.tavrel.veltrane-eq-ms" if CHANNELS_EDITION else "com.tavrel.veltrane-eq"
PLUGIN_NAME = "Tavrel Veltrane EQ MS" if CHANNELS_EDITION else "Tavrel Veltrane EQ"
PARAMETER_COUNT = 29 if CHANNELS_EDITION else 25


def run_json(command):
    """Runs a program that prints one JSON document and returns it; fails on a non-zero exit."""
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)
    if result.returncode != 0:
        raise AssertionError(f"{command[0]} exited with {result.returncode}:\n{result.stderr}")
    return json.loads(result.stdout)


class ClapInfoAgreesWithVst3(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = os.environ["VELTRANE_VERSION"]
        report = run_json([os.environ["VELTRANE_CLAP_INFO"], os.environ["VELTRANE_CLAP"]])
        cls.report = report
        cls.plugins = report["plugins"]
        cls.plugin = cls.plugins[0] if cls.plugins else {}
        cls.extensions = cls.plugin.get("extensions", {})
        probe = run_json([os.environ["VELTRANE_PROBE"], os.environ["VELTRANE_MODULE"]])
        cls.vst3 = probe["component"]

    def test_one_plugin_with_the_product_descriptor(self):
        self.assertEqual(self.report["plugin_count"], 1)
        self.assertEqual(len(self.plugins), 1)
        descriptor = self.plugin["descriptor"]
        expected = {
            "id": PLUGIN_ID,
            "name": PLUGIN_NAME,
            "vendor": "Tavrel",
            "version": self.version,
            "features": ["audio-effect", "equalizer", "distortion", "stereo", "mono"],
        }
        for key, value in expected.items():
            with self.subTest(field=key):
                self.assertEqual(descriptor[key], value)

    def test_audio_ports_are_the_vst3_buses(self):
        ports = self.extensions["clap.audio-ports"]
        self.assertTrue(ports["implemented"])
        for clap_side, vst3_side in (("input", "audioInputs"), ("output", "audioOutputs")):
            with self.subTest(side=clap_side):
                clap_ports = ports[f"{clap_side}-ports"]
                vst3_buses = self.vst3["buses"][vst3_side]
                self.assertEqual(ports[f"{clap_side}-port-count"], len(vst3_buses))
                self.assertEqual([p["channel-count"] for p in clap_ports],
                                 [b["channelCount"] for b in vst3_buses])
                self.assertEqual([p["name"] for p in clap_ports], [b["name"] for b in vst3_buses])
                self.assertEqual(clap_ports[0]["port-type"], "stereo")
                self.assertIn("CLAP_AUDIO_PORT_IS_MAIN", clap_ports[0]["flags"]["fields"])

    def test_stereo_and_mono_configurations(self):
        configs = self.extensions["clap.audio-ports-config"]
        self.assertTrue(configs["implemented"])
        found = {(c["name"], c["main-input-channel-count"], c["main-output-channel-count"],
                  c["main-input-port_type"], c["main-output-port_type"])
                 for c in configs["configs"]}
        self.assertEqual(found, {("Stereo", 2, 2, "stereo", "stereo"), ("Mono", 1, 1, "mono", "mono")})

    def test_parameters_are_the_vst3_parameters_with_its_bypass(self):
        params = self.extensions["clap.params"]
        self.assertTrue(params["implemented"])
        vst3_params = self.vst3["parameters"]
        self.assertEqual(len(vst3_params), PARAMETER_COUNT)
        self.assertEqual(params["param-count"], len(vst3_params))
        self.assertEqual(len(params["param-info"]), len(vst3_params))

        for clap_param, vst3_param in zip(params["param-info"], vst3_params):
            with self.subTest(parameter=vst3_param["title"]):
                self.assertEqual(int(clap_param["id"], 16), vst3_param["id"])
                self.assertEqual(clap_param["name"], vst3_param["title"])
                flags = clap_param.get("flags", [])
                # Both formats step the switches (one step) and the mode lists (four steps, five
                # modes). A CLAP parameter's stepped values are the whole numbers of its range,
                # so a mode list runs from 0 to 4 where the VST3 module's runs from 0 to 1.
                steps = vst3_param["stepCount"]
                self.assertEqual("stepped" in flags, steps > 0)
                top = float(steps) if steps > 1 else 1.0
                values = clap_param["values"]
                self.assertEqual((values["min"], values["max"]), (0.0, top))
                self.assertAlmostEqual(values["default"], top * vst3_param["default"], delta=1e-6)
                self.assertAlmostEqual(values["current"], top * vst3_param["current"], delta=1e-6)
                self.assertEqual("auto" in flags, bool(vst3_param["flags"] & VST3_CAN_AUTOMATE))
                self.assertEqual("bypass" in flags, bool(vst3_param["flags"] & VST3_IS_BYPASS))

    def test_the_bypass_switch_and_the_lists(self):
        params = self.extensions["clap.params"]["param-info"]
        bypass = params[-1]
        self.assertEqual((bypass["id"], bypass["name"]), ("0x62797073", "Bypass"))
        self.assertEqual(sorted(bypass["flags"]), ["auto", "bypass", "stepped"])
        self.assertEqual([p["name"] for p in params if "bypass" in p.get("flags", [])], ["Bypass"])

        lists = [p for p in params if p["name"].startswith("Mode ") or p["name"].startswith("Channels ")]
        expected = [f"Mode {band}" for band in range(1, 5)]
        if CHANNELS_EDITION:
            expected += [f"Channels {band}" for band in range(1, 5)]
        self.assertEqual([p["name"] for p in lists], expected)
        for mode in lists:
            with self.subTest(parameter=mode["name"]):
                self.assertEqual(sorted(mode["flags"]), ["auto", "stepped"])
                self.assertEqual((mode["values"]["min"], mode["values"]["max"]), (0.0, 4.0))

    def test_extensions(self):
        implemented = {name for name, ext in self.extensions.items() if ext.get("implemented")}
        # Each extension by the id of CLAP 1.2 and, where clap-info asks for one, of its draft.
        expected = {"clap.params", "clap.state", "clap.state-context/2", "clap.latency",
                    "clap.audio-ports", "clap.audio-ports-config", "clap.render", "clap.tail",
                    "clap.gui", "clap.timer-support", "clap.note-ports",
                    "clap.track-info/1", "clap.track-info.draft/1", "clap.preset-load/2",
                    "clap.preset-load.draft/2", "clap.remote-controls/2",
                    "clap.remote-controls.draft/2"}
        # Built on JUCE 7.0.6 or later (JUCE 8), the wrapper also offers posix-fd-support, through
        # which a Linux host runs the plug-in's message loop; Debian's JUCE 7.0.5 has no such hook.
        self.assertEqual(implemented - {"clap.posix-fd-support"}, expected)

        # An effect without note ports: a host routes no notes to it.
        note_ports = self.extensions["clap.note-ports"]
        self.assertEqual((note_ports.get("input-port-count", 0), note_ports.get("output-port-count", 0)), (0, 0))


if __name__ == "__main__":
    unittest.main()
