#!/usr/bin/env bash
# The LV2 bundle in jalv, the console LV2 host, on a JACK server with the dummy driver: a tone
# from jack_simple_client runs through the plug-in while jack_rec records its output, and a
# control set at jalv's prompt half-way must change what comes out.
#
#   jalv-on-jack.sh BUNDLE
#
# Starts and stops everything it needs: its own JACK server (named for this run, so that it
# meets no other), the tone, jalv and the recorder.
set -euo pipefail

bundle=${1:?usage: jalv-on-jack.sh BUNDLE}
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
