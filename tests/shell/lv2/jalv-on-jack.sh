#!/usr/bin/env bash
# The LV2 bundle in jalv, the console LV2 host, on a JACK server with the dummy driver: a tone
# from jack_simple_client runs through the plug-in while jack_rec records its output, and a
# control set at jalv's prompt half-way must change what comes out.
#
#   jalv-on-jack.sh BUNDLE
#   jalv-on-jack.sh BUNDLE PRESETS_FOLDER
#
# With the factory presets' source folder, jalv's `presets` command must list every preset by
# its name, and each preset loaded with `preset URI` must set the controls its file names to the
# values it gives them, the others to their defaults.
#
# Starts and stops everything it needs: its own JACK server (named for this run, so that it
# meets no other), the tone, jalv and the recorder.
set -euo pipefail

bundle=${1:?usage: jalv-on-jack.sh BUNDLE [PRESETS_FOLDER]}
presets=${2:-}
uri="https://www.tavrel.com/plugins/veltrane-eq"

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-jalv.XXXXXX")
pids=()

cleanup() {
    exec 3>&- 2>/dev/null || true
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "jalv-on-jack: $*" >&2
    for log in "$work"/*.log; do
        [[ -f "$log" ]] && { echo "--- $(basename "$log")"; cat "$log"; } >&2
    done
    exit 1
}

export JACK_DEFAULT_SERVER="veltrane-test-$$"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$work/lv2"
cp -R "$bundle" "$work/lv2/veltrane.lv2"
export LV2_PATH="$work/lv2:/usr/lib/lv2"

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"

# jalv reads its commands from a pipe that this script holds open.
mkfifo "$work/commands"

if [[ -n "$presets" ]]; then
    # Its messages apart from what it prints, which the check reads line by line.
    jalv -n veltrane -x "$uri" <"$work/commands" >"$work/jalv.log" 2>"$work/jalv-messages.log" &
    pids+=($!)
    exec 3>"$work/commands"

    # Each preset loaded in turn; jalv prints every control after loading one.
    echo "presets" >&3
    for file in "$presets"/*.xml; do
        echo "preset $uri#preset-$(basename "$file" .xml)" >&3
    done
    sleep 2
    exec 3>&-
    wait "${pids[-1]}" 2>/dev/null || true

    python3 - "$presets" "$uri" "$work/jalv.log" <<'PY' || fail "jalv did not list or load the presets"
import glob, os, re, sys
import xml.etree.ElementTree as ElementTree

folder, uri, log = sys.argv[1:]
text = open(log, encoding="utf-8", errors="replace").read()
ok = True

# jalv prints every input control as "symbol = value" when it starts and after each preset.
values = [(m.group(1), float(m.group(2))) for m in re.finditer(r"^(?:> )?(\w+) = (-?[\d.]+)$", text, re.M)]
blocks = [dict(values[i:i + 24]) for i in range(24, len(values), 24)]

files = sorted(glob.glob(os.path.join(folder, "*.xml")))
defaults = {"boost": 0.0, "dark": 0.0}
modes = ["Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow"]
# How far a value may come back from the file's: the settings document keeps four decimals of
# the normalised value (a frequency's tolerance grows with it, below).
tolerances = {"boost": 15.0 * 1e-4, "drive": 0.01, "width": 4.9 * 2e-4}

if len(blocks) != len(files):
    print("jalv printed the controls %d times for %d presets" % (len(blocks), len(files)))
    ok = False

for file, controls in zip(files, blocks):
    preset = ElementTree.parse(file).getroot()
    name, key = preset.get("name"), os.path.basename(file)[:-4]
    if "%s#preset-%s" % (uri, key) not in text or name not in text:
        print("jalv's presets do not list %s (%s)" % (name, key))
        ok = False
    settings = preset.find("settings").attrib
    for symbol, value in sorted(controls.items()):
        kind = symbol.rstrip("0123456789")
        if symbol in settings:
            given = settings[symbol]
            expected = (float(modes.index(given)) if kind == "mode" else 1.0 if given == "On" else 0.0 if given == "Off"
                        else float(re.match(r"[\d.]+", given).group(0)))
            tolerance = expected * 6.91 * 0.5e-4 if kind == "freq" else tolerances.get(kind, 0.0)
            if abs(value - expected) > tolerance + 1e-3:
                print("%s: %s = %g after loading it, the file gives %s" % (name, symbol, value, given))
                ok = False
        elif kind in defaults and value != defaults[kind]:
            print("%s: %s = %g, not its default" % (name, symbol, value))
            ok = False

print("jalv-on-jack: %d presets listed and loaded" % len(files))
sys.exit(0 if ok else 1)
PY
    exit 0
fi
jalv -n veltrane -x -c freq1=300 -c width1=5 "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/commands"

jack_simple_client >"$work/tone.log" 2>&1 &
pids+=($!)

for _ in $(seq 50); do
    ports=$(jack_lsp 2>/dev/null || true)
    if grep -qx "veltrane:audio_out_2" <<<"$ports" && grep -qx "jack_simple_client:output2" <<<"$ports"; then
        break
    fi
    sleep 0.1
done
grep -qx "veltrane:audio_out_2" <<<"$(jack_lsp)" || fail "jalv has no JACK ports"

jack_connect jack_simple_client:output1 veltrane:audio_in_1
jack_connect jack_simple_client:output2 veltrane:audio_in_2

jack_rec -f "$work/output.wav" -d 4 veltrane:audio_out_1 veltrane:audio_out_2 >"$work/rec.log" 2>&1 &
pids+=($!)
sleep 2
echo "boost1 = 15" >&3
wait "${pids[-1]}" || fail "jack_rec failed"

# The output's level before and after the control was set.
python3 - "$work/output.wav" <<'PY' || fail "the output did not change"
import struct, sys, wave

with wave.open(sys.argv[1]) as w:
    rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
    data = w.readframes(w.getnframes())

kind = {2: "h", 4: "i"}[width]
scale = float(1 << (8 * width - 1))
samples = [v / scale for v in struct.unpack("<%d%s" % (len(data) // width, kind), data)]
left = samples[0::channels]

def level(start, end):
    part = left[int(start * rate):int(end * rate)]
    return (sum(x * x for x in part) / max(1, len(part))) ** 0.5

before, after = level(0.5, 1.5), level(2.8, 3.8)
print("jalv-on-jack: output level %.4f before, %.4f after boost1 = 15" % (before, after))
sys.exit(0 if before > 0.001 and after > 2.0 * before else 1)
PY
