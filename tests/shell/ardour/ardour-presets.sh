#!/usr/bin/env bash
# The plug-in in Ardour itself, headless: Debian's Ardour 7.3 run through ardour7-lua (Ardour's
# libraries with a Lua interpreter) on the "None (Dummy)" audio backend, in a scratch home and a
# scratch session. ardour-presets.lua lists the factory presets, loads every one, checks every
# value after each load and that the engine still runs, checks how Ardour offers the mode,
# saves, closes and reopens the session and checks the values again.
#
#   ardour-presets.sh vst3 VST3_BUNDLE PRESETS_SOURCE VST3_PRESETS_FOLDER
#   ardour-presets.sh lv2 LV2_BUNDLE PRESETS_SOURCE
#
# PRESETS_SOURCE is the repository's presets/ folder (presets/channels for the second plug-in,
# whose bundle is named after it, with its four channels lists checked as the modes are): the
# expected values come from its files (editor units), not from the built presets. The VST3
# bundle goes into the scratch home's ~/.vst3 and the .vstpreset files into
# ~/.vst3/presets/Tavrel/<plug-in>/, where Ardour looks; ardour7-lua does not scan VST3 bundles itself but reads the cache that Ardour's scanner,
# ardour-vst3-scanner, writes into ~/.cache/ardour7/vst, so the scanner runs first. The LV2
# bundle is found through LV2_PATH.
#
# Ardour must finish within a time limit: a preset load that never returns (a plug-in that calls
# back into the host while the host holds its lock) fails the test with the last step it began.
set -euo pipefail

format=${1:?usage: ardour-presets.sh vst3|lv2 BUNDLE PRESETS_SOURCE [VST3_PRESETS_FOLDER]}
bundle=${2:?bundle missing}
source_presets=${3:?presets folder missing}
vst3_presets=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
# The plug-in is named after its bundle: "Tavrel Veltrane EQ" or "Tavrel Veltrane EQ MS".
plugin_name=$(basename "$bundle")
plugin_name=${plugin_name%.*}

# Seconds Ardour may take for everything; a healthy run takes a few.
limit=60

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "ardour-presets: $*" >&2
    for log in "$work"/*.log; do
        [[ -f "$log" ]] && { echo "--- $(basename "$log")"; tail -n 60 "$log"; } >&2
    done
    exit 1
}

for program in ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner python3; do
    command -v "$program" >/dev/null || fail "$program is missing (scripts/setup-debian.sh installs it)"
done

# A home of its own: Ardour's configuration, caches and VST3 folders, nothing of the user's.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour7"
# Ardour hides its dummy backend unless told otherwise.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

case "$format" in
    vst3)
        [[ -d "$vst3_presets" ]] || fail "no VST3 presets folder '$vst3_presets'"
        mkdir -p "$HOME/.vst3/presets/Tavrel/$plugin_name"
        cp -R "$bundle" "$HOME/.vst3/"
        cp "$vst3_presets"/*.vstpreset "$HOME/.vst3/presets/Tavrel/$plugin_name/"
        module=$(find "$HOME/.vst3" -path '*/Contents/x86_64-linux/*.so' | head -n 1)
        [[ -n "$module" ]] || fail "no module in $bundle"
        # Ardour takes a cache entry only when it is newer than the module, to the second; the
        # scanner stamps it with the later of the two times, so the copy is made a minute older.
        touch -d "@$(($(date +%s) - 60))" "$module"
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -v "$HOME/.vst3/$(basename "$bundle")" \
            >"$work/scanner.log" 2>&1 || fail "ardour-vst3-scanner failed on the module"
        ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 || fail "ardour-vst3-scanner wrote no cache entry"
        ;;
    lv2)
        mkdir -p "$work/lv2"
        cp -R "$bundle" "$work/lv2/veltrane.lv2"
        export LV2_PATH="$work/lv2"
        ;;
    *)
        fail "unknown format '$format' (vst3 or lv2)"
        ;;
esac

# What every preset must set, from the preset source files, as a Lua table for the script.
python3 - "$format" "$source_presets" "$work/session" "$plugin_name" >"$work/expected.lua" <<'PY' || fail "the preset files could not be read"
import glob, math, os, re, sys
import xml.etree.ElementTree as ElementTree

fmt, folder, session, plugin_name = sys.argv[1:]
# The lists: each a parameter kind offered as a list of five names.
lists = {"mode": ["Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow"],
         "channels": ["Stereo", "Mid", "Side", "Left", "Right"]}
labels = {"boost": "Boost", "drive": "Drive", "freq": "Frequency", "width": "Bandwidth", "mode": "Mode", "dark": "Dark"}
kinds = list(labels)
# The second plug-in has a channels list per band after the first plug-in's 24 parameters.
second = plugin_name.endswith(" MS")

# The settings document keeps four decimals of each normalised value; what comes back may lie
# half a step of the fourth decimal off, which in the LV2 ports' units (dB, %, Hz, octaves) is
# the slope of the product's mapping times that half step. Modes and switches come back exactly.
half_step = 0.5e-4

def expected(kind, text):
    """(value, tolerance) in the format's terms for a value written in the editor's units."""
    if kind in lists:
        index = lists[kind].index(text)
        return (index / 4.0 if fmt == "vst3" else float(index)), 1e-6
    if kind == "dark":
        on = {"On": 1.0, "Off": 0.0}[text]
        return on, 1e-6
    number = float(re.match(r"[\d.]+", text).group(0))
    # The product's mappings from the normalised value x: boost 15 x dB, drive 100 x %,
    # frequency 20 x 1000^x Hz, bandwidth 0.1 + 4.9 x^2 octaves.
    if kind == "boost":
        x, slope = number / 15.0, 15.0
    elif kind == "drive":
        x, slope = number / 100.0, 100.0
    elif kind == "freq":
        x, slope = math.log(number / 20.0) / math.log(1000.0), number * math.log(1000.0)
    else:
        x = math.sqrt((number - 0.1) / 4.9)
        slope = 2.0 * 4.9 * x
    if fmt == "vst3":
        return x, half_step + 1e-6
    return number, slope * half_step * 1.01 + 1e-4

def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'

files = sorted(glob.glob(os.path.join(folder, "*.xml")))
if not files:
    sys.exit("no preset files in " + folder)

out = ["return {"]
out.append("  format = %s," % lua_string(fmt))
out.append("  session_folder = %s," % lua_string(session))
out.append("  plugin_name = %s," % lua_string(plugin_name))
out.append("  lists = {")
for kind, names in lists.items():
    out.append("    %s = { %s }," % (kind, ", ".join(lua_string(n) for n in names)))
out.append("  },")
out.append("  parameters = {")
for band in range(1, 5):
    for kind in kinds:
        out.append("    { id = %s, kind = %s, label = %s }," % (lua_string("%s%d" % (kind, band)), lua_string(kind),
                                                              lua_string("%s %d" % (labels[kind], band))))
if second:
    for band in range(1, 5):
        out.append("    { id = %s, kind = \"channels\", label = %s }," % (lua_string("channels%d" % band),
                                                                       lua_string("Channels %d" % band)))
out.append("  },")
out.append("  presets = {")
for file in files:
    preset = ElementTree.parse(file).getroot()
    settings = preset.find("settings").attrib
    values = []
    for identifier, text in sorted(settings.items()):
        kind = identifier.rstrip("0123456789")
        value, tolerance = expected(kind, text)
        values.append("%s = { value = %.9g, tolerance = %.3g, text = %s }" % (identifier, value, tolerance, lua_string(text)))
    out.append("    { name = %s, values = { %s } }," % (lua_string(preset.get("name")), ", ".join(values)))
out.append("  },")
out.append("}")
print("\n".join(out))
PY

echo "ardour-presets: $format, limit ${limit} s"
status=0
timeout --kill-after=10 "$limit" ardour7-lua "$here/ardour-presets.lua" "$work/expected.lua" >"$work/ardour.log" 2>&1 || status=$?

# ardour7-lua's own messages aside, the script's lines.
grep '^ardour:' "$work/ardour.log" || true

if ((status == 124 || status == 137)); then
    last=$(grep '^ardour: ' "$work/ardour.log" | tail -n 1)
    fail "Ardour did not finish within ${limit} s (hung); its last step: ${last#ardour: }"
fi
grep -q '^ardour: FAIL' "$work/ardour.log" && fail "checks failed in Ardour"
grep -qx 'ardour: all checks passed' "$work/ardour.log" || fail "the Lua script stopped early (exit status $status)"
echo "ardour-presets: passed"
