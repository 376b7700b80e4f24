"""What a VST3 host reads of each parameter, through the module's own VST3 interfaces as the
VST3 probe reports them: IEditController::getParameterInfo (title, step count, flags) and
getParamStringByValue at every step of a stepped parameter (step / step count), the texts a
host lists a list parameter's menu with.

Each mode is a list of its five modes (kIsList, four steps, one name per step); the dark
switches and the bypass are two-step switches and no lists; boost, drive, frequency and
bandwidth are continuous. The list flag comes from the project's correction to JUCE's VST3
wrapper (cmake/patches/juce-*-vst3-value-lists.patch).

The second plug-in (VELTRANE_EDITION=channels) lists a "Channels" list of five after the band
parameters, one per band.

Run by ctest (tests/shell/CMakeLists.txt), which names the probe and the module in the
environment: VELTRANE_PROBE and VELTRANE_MODULE, and for the second plug-in VELTRANE_EDITION.
"""

import json
import os
import subprocess
import unittest

# VST3 parameter flags (ParameterInfo::ParameterFlags).
CAN_AUTOMATE = 1
IS_READ_ONLY = 1 << 1
IS_WRAP_AROUND = 1 << 2
IS_LIST = 1 << 3
IS_HIDDEN = 1 << 4
IS_PROGRAM_CHANGE = 1 << 15
IS_BYPASS = 1 << 16

MODES = ["Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow"]
CHANNELS = ["Stereo", "Mid", "Side", "Left", "Right"]

# What a host reads of each kind of band parameter: (title, step count, flags, step texts).
BAND_PARAMETERS = [
    ("Boost", 0, CAN_AUTOMATE, []),
    ("Drive", 0, CAN_AUTOMATE, []),
    ("Frequency", 0, CAN_AUTOMATE, []),
    ("Bandwidth", 0, CAN_AUTOMATE, []),
    ("Mode", 4, CAN_AUTOMATE | IS_LIST, MODES),
    ("Dark", 1, CAN_AUTOMATE, ["Off", "On"]),
]

# The host's bypass, which the framework adds after the band parameters.
BYPASS = ("Bypass", 1, CAN_AUTOMATE | IS_BYPASS, ["Off", "On"])


def expected_parameters():
    """The parameters in the order the controller lists them: 25, or 29 in the second plug-in."""
    table = [("%s %d" % (title, band), steps, flags, texts)
             for band in range(1, 5)
             for title, steps, flags, texts in BAND_PARAMETERS]
    if os.environ.get("VELTRANE_EDITION") == "channels":
        table += [("Channels %d" % band, 4, CAN_AUTOMATE | IS_LIST, CHANNELS) for band in range(1, 5)]
    return table + [BYPASS]


def flag_names(flags):
    names = {CAN_AUTOMATE: "kCanAutomate", IS_READ_ONLY: "kIsReadOnly", IS_WRAP_AROUND: "kIsWrapAround",
             IS_LIST: "kIsList", IS_HIDDEN: "kIsHidden", IS_PROGRAM_CHANGE: "kIsProgramChange",
             IS_BYPASS: "kIsBypass"}
    known = [name for bit, name in names.items() if flags & bit]
    rest = flags & ~sum(names)
    return "|".join(known + (["0x%x" % rest] if rest else [])) or "0"


class ParametersAsAVst3HostReadsThem(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        command = [os.environ["VELTRANE_PROBE"], os.environ["VELTRANE_MODULE"]]
        result = subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)
        if result.returncode != 0:
            raise AssertionError(f"the probe exited with {result.returncode}:\n{result.stderr}")
        cls.report = json.loads(result.stdout)
        cls.parameters = cls.report["component"]["parameters"]

    def test_the_probe_read_everything(self):
        self.assertEqual(self.report["failures"], [])
        self.assertEqual(self.report["component"]["parameterCount"], len(expected_parameters()))

    def test_each_parameter_as_listed_flagged_and_named_step_by_step(self):
        self.assertEqual(len(self.parameters), len(expected_parameters()))
        for parameter, (title, steps, flags, texts) in zip(self.parameters, expected_parameters()):
            with self.subTest(parameter=title):
                self.assertEqual(parameter["title"], title)
                self.assertEqual(parameter["stepCount"], steps)
                self.assertEqual(flag_names(parameter["flags"]), flag_names(flags))
                self.assertEqual(parameter["stepTexts"], texts)


if __name__ == "__main__":
    unittest.main()
