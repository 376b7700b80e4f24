#!/usr/bin/python3
"""The standalone app as a user runs it: on its own X display, with a JACK server on the dummy
driver, both started here and stopped afterwards.

    standalone_app_test.py --app APP --tool VELTRANE --work DIR

Checks that the app's window appears with the editor at its opening size, that the app's JACK
ports exist, that a tone played into it comes back with the gain the same setting gives through
the VST3 module (the setting written to the app's settings file as a user's last session leaves
it), and that the app quits with exit status 0 and saves the equaliser's state, in turn for each
way a user ends it: closing the window, an interrupt (Ctrl+C), a termination request (SIGTERM).
"""

import argparse
import array
import math
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import threading
import time
import wave
import xml.etree.ElementTree as ElementTree

import jack
from Xlib import X, display as xdisplay, protocol

APP_NAME = "Tavrel Veltrane EQ"
EDITOR_WIDTH, EDITOR_HEIGHT = 300, 643  # the editor's size when it opens
# The app's window draws its own frame around the editor: a border of 4 pixels, as JUCE gives
# resizable windows, and a title bar of 26 with the Options button.
BORDER, TITLE_BAR = 4, 26
RATE = 48000
PERIOD = 256
TONE_HZ = 1000.0
TONE_LEVEL = 0.1  # -20 dBFS
SETTING = ["boost2=9dB", "freq2=1kHz", "drive2=20%"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=20.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def juce_base64(data):
    """The text form JUCE's MemoryBlock::toBase64Encoding gives, as the app's settings file holds
    its plug-in state: the byte count, a dot, then 6-bit groups read from the little-end bits up."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(table[(value >> (6 * i)) & 63] for i in range(count))


def processor_state(preset_path):
    """The processor's own state in a .vstpreset file: the XML block JUCE writes for it
    ('VC2!', its length, the document), found in the component chunk ('Comp'), where the
    VST3 wrapper puts it inside a VST2-compatible header."""
    with open(preset_path, "rb") as f:
        data = f.read()
    check(data[:4] == b"VST3", f"{preset_path} is not a VST3 preset")
    (list_offset,) = struct.unpack_from("<q", data, 40)
    check(data[list_offset:list_offset + 4] == b"List", f"{preset_path} has no chunk list")
    (count,) = struct.unpack_from("<i", data, list_offset + 4)
    for i in range(count):
        ident, offset, size = struct.unpack_from("<4sqq", data, list_offset + 8 + 20 * i)
        if ident == b"Comp":
            chunk = data[offset:offset + size]
            start = chunk.find(b"VC2!")
            check(start >= 0, f"{preset_path}: the component chunk holds no XML state")
            (length,) = struct.unpack_from("<I", chunk, start + 4)
            return chunk[start:start + 8 + length + 1]
    raise Failure(f"{preset_path} has no component state")


def write_tone_wav(path, seconds):
    frames = int(RATE * seconds)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(RATE)
        out = bytearray()
        for n in range(frames):
            v = int(round(TONE_LEVEL * math.sin(2 * math.pi * TONE_HZ * n / RATE) * 8388607))
            b = v.to_bytes(3, "little", signed=True)
            out += b + b
        w.writeframes(bytes(out))


def read_wav_channel(path, channel):
    with wave.open(path, "rb") as w:
        width, channels = w.getsampwidth(), w.getnchannels()
        raw = w.readframes(w.getnframes())
    check(width == 3, f"{path}: expected 24-bit samples, got {8 * width}-bit")
    step = width * channels
    return [int.from_bytes(raw[i + width * channel:i + width * (channel + 1)], "little", signed=True) / 8388608.0
            for i in range(0, len(raw), step)]


def tone_gain_db(samples):
    """The level of the tone's frequency in `samples` relative to the played tone, in dB, over a
    whole number of tone periods."""
    period = RATE / TONE_HZ
    n = int(len(samples) // period * period)
    check(n > 0, "no samples to measure")
    re = sum(s * math.cos(2 * math.pi * TONE_HZ * i / RATE) for i, s in enumerate(samples[:n]))
    im = sum(s * math.sin(2 * math.pi * TONE_HZ * i / RATE) for i, s in enumerate(samples[:n]))
    amplitude = 2 * math.hypot(re, im) / n
    check(amplitude > 0, "the output is silent")
    return 20 * math.log10(amplitude / TONE_LEVEL)


def juce_base64_decode(text):
    """The bytes of JUCE's MemoryBlock::toBase64Encoding text."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, dot, body = text.partition(".")
    check(dot == "." and size.isdigit(), f"not a JUCE base64 text: {text[:40]}")
    value = 0
    for i, c in enumerate(body):
        value |= table.index(c) << (6 * i)
    return value.to_bytes(int(size) + 1, "little")[:int(size)]


def saved_state_host(settings_path):
    """The host name the equaliser's state in the app's settings file records: the program that
    saved it."""
    values = read_settings(settings_path)
    check("filterState" in values, "the app's settings hold no equaliser state")
    data = juce_base64_decode(values["filterState"].get("val"))
    start = data.find(b"<")
    check(data[:4] == b"VC2!" and start > 0, "the saved equaliser state is not the plug-in's document")
    document = ElementTree.fromstring(data[start:data.rindex(b">") + 1])
    return document.get("daw", "")


def write_settings(path, state):
    """Puts `state` in the app's settings file as the equaliser's state. A file the app left is
    kept otherwise; a new one also chooses JACK and unmutes the input, as the user of this
    session has."""
    if os.path.exists(path):
        tree = ElementTree.parse(path)
        root = tree.getroot()
        for value in [v for v in root.iter("VALUE") if v.get("name") == "filterState"]:
            root.remove(value)
    else:
        root = ElementTree.Element("PROPERTIES")
        tree = ElementTree.ElementTree(root)
        setup = ElementTree.SubElement(root, "VALUE", name="audioSetup")
        ElementTree.SubElement(setup, "DEVICESETUP", deviceType="JACK", audioOutputDeviceName="system",
                               audioInputDeviceName="system", audioDeviceRate=str(RATE),
                               audioDeviceBufferSize=str(PERIOD), audioDeviceInChans="11",
                               audioDeviceOutChans="11")
        ElementTree.SubElement(root, "VALUE", name="shouldMuteInput", val="0")
    ElementTree.SubElement(root, "VALUE", name="filterState", val=juce_base64(state))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def read_settings(path):
    return {v.get("name"): v for v in ElementTree.parse(path).getroot().iter("VALUE")}


class XServer:
    """An Xvfb display of its own."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"], pass_fds=(write_fd,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        check(number, "Xvfb did not start")
        self.name = f":{number}"
        # The window-manager protocol atoms a desktop has defined before any app starts; JUCE
        # offers its windows' close protocol only when they exist.
        # The connection stays open: Xvfb forgets its atoms when its last client leaves.
        self.connection = xdisplay.Display(self.name)
        for atom in ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"):
            self.connection.intern_atom(atom)
        self.connection.sync()

    def stop(self):
        self.connection.close()
        self.process.terminate()
        self.process.wait(timeout=10)


class JackServer:
    """jackd on the dummy driver under a server name of its own, so that it meets no other."""

    def __init__(self, env, log_path):
        self.env = env
        self.log_path = log_path
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(["jackd", "-n", env["JACK_DEFAULT_SERVER"], "--no-realtime", "-d", "dummy",
                                             "-r", str(RATE), "-p", str(PERIOD), "-C", "2", "-P", "2"],
                                            env=env, stdout=log, stderr=subprocess.STDOUT)
        wait_for("the JACK server", lambda: jack_lsp(env) is not None or self.process.poll() is not None)
        if self.process.poll() is not None:
            with open(log_path, errors="replace") as log:
                raise Failure("jackd stopped: " + log.read())

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class App:
    def __init__(self, path, env, log_path):
        self.log = open(log_path, "ab")
        self.process = subprocess.Popen([path], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def window(self, display_name):
        """The app's top-level window: (id, width, height), or None while it is not mapped."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{APP_NAME}$"],
                                env={**os.environ, "DISPLAY": display_name}, capture_output=True, text=True)
        ids = result.stdout.split()
        if not ids:
            return None
        check(len(ids) == 1, f"expected one window named '{APP_NAME}', found {len(ids)}")
        info = subprocess.run(["xwininfo", "-id", ids[0]], env={**os.environ, "DISPLAY": display_name},
                              capture_output=True, text=True, check=True).stdout
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return int(ids[0]), int(fields["Width"]), int(fields["Height"])

    def close_window(self, display_name, window_id):
        """What a window manager sends when the user closes the window."""
        d = xdisplay.Display(display_name)
        window = d.create_resource_object("window", window_id)
        protocols, delete = d.intern_atom("WM_PROTOCOLS"), d.intern_atom("WM_DELETE_WINDOW")
        check(delete in (window.get_wm_protocols() or []), "the window does not take WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.sync()
        d.close()

    def wait_exit(self, timeout=20.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"the app did not quit within {timeout:.0f} s")
        finally:
            self.log.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def play_tone_through(env, seconds):
    """Plays the tone into the app's inputs and records its outputs; returns the left and right
    recordings."""
    os.environ["JACK_DEFAULT_SERVER"] = env["JACK_DEFAULT_SERVER"]
    client = jack.Client("veltrane-test-player", no_start_server=True)
    outs = [client.outports.register(f"out_{i + 1}") for i in range(2)]
    ins = [client.inports.register(f"in_{i + 1}") for i in range(2)]
    total = int(RATE * seconds)
    recorded = [array.array("f", bytes(4 * total)) for _ in range(2)]
    position = {"played": 0, "recorded": 0}
    done = threading.Event()
    step = 2 * math.pi * TONE_HZ / RATE

    @client.set_process_callback
    def process(frames):
        start = position["played"]
        tone = array.array("f", (TONE_LEVEL * math.sin(step * (start + i)) for i in range(frames)))
        for port in outs:
            port.get_buffer()[:] = tone.tobytes()
        position["played"] = start + frames
        at = position["recorded"]
        count = min(frames, total - at)
        if count > 0:
            for channel, port in enumerate(ins):
                recorded[channel][at:at + count] = array.array("f", bytes(port.get_buffer()))[:count]
            position["recorded"] = at + count
        if position["recorded"] >= total:
            done.set()

    with client:
        for i in range(2):
            client.connect(outs[i], f"{APP_NAME}:in_{i + 1}")
            client.connect(f"{APP_NAME}:out_{i + 1}", ins[i])
        check(done.wait(timeout=seconds * 5 + 10), "the recording did not finish")
    return [list(r) for r in recorded]


def run_app(args, env, label):
    """Starts the app, checks its window and ports, measures the tone's gain through it; returns
    the app and its window's id, still running."""
    app = App(args.app, env, os.path.join(args.work, f"app-{label}.log"))
    try:
        window_id, width, height = wait_for("the app's window", lambda: app.window(env["DISPLAY"]) or
                                            (app.process.poll() is not None and (None, 0, 0)))
        check(app.process.poll() is None, f"the app quit at start with status {app.process.returncode}")
        # The window is the editor at its opening size in the app's frame, and the editor is
        # drawn in it.
        # Some framework versions map the window at a placeholder size and give it the editor's
        # size a moment later, so the size is awaited rather than read once.
        expected = (EDITOR_WIDTH + 2 * BORDER, EDITOR_HEIGHT + TITLE_BAR + 2 * BORDER)
        last = [(width, height)]

        def window_at_expected_size():
            found = app.window(env["DISPLAY"])
            if found:
                last[0] = found[1:]
            return found if found and found[1:] == expected else None

        try:
            window_id, width, height = wait_for("the window at the editor's size", window_at_expected_size, timeout=10)
        except Failure:
            check(False, f"window {last[0][0]}x{last[0][1]}, expected {expected[0]}x{expected[1]}: "
                  f"the editor's {EDITOR_WIDTH}x{EDITOR_HEIGHT} in the app's frame")
        colours = wait_for("the editor to be drawn", lambda: editor_colours(env["DISPLAY"], window_id) >= 16 and
                           editor_colours(env["DISPLAY"], window_id), timeout=10)
        expected_ports = {f"{APP_NAME}:{p}" for p in ("in_1", "in_2", "out_1", "out_2")}
        ports = wait_for("the app's JACK ports",
                         lambda: {p for p in (jack_lsp(env) or []) if p.startswith(APP_NAME + ":")} == expected_ports
                         and expected_ports)
        print(f"{label}: window {width}x{height} with {colours} colours in the editor's area, ports {sorted(ports)}")
        return app, window_id
    except BaseException:
        app.kill()
        raise


def editor_colours(display_name, window_id):
    """How many colours the editor's area of the window shows."""
    d = xdisplay.Display(display_name)
    try:
        window = d.create_resource_object("window", window_id)
        image = window.get_image(BORDER, BORDER + TITLE_BAR, EDITOR_WIDTH, EDITOR_HEIGHT, X.ZPixmap, 0xffffffff)
        pixels = image.data
        return len({pixels[i:i + 3] for i in range(0, len(pixels), 4)})
    finally:
        d.close()


def jack_lsp(env):
    """The JACK server's ports, or None while it does not answer."""
    try:
        result = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return None
    return result.stdout.splitlines() if result.returncode == 0 else None


def measure(env, label):
    left, right = play_tone_through(env, 1.5)
    # The last second, past the app's latency and the filters' settling, in ten pieces: the
    # median holds even if a busy machine made JACK drop a period in one of them.
    piece = RATE // 10
    gains = [statistics.median(tone_gain_db(channel[len(channel) - RATE + i * piece:][:piece]) for i in range(10))
             for channel in (left, right)]
    print(f"{label}: tone gain left {gains[0]:+.3f} dB, right {gains[1]:+.3f} dB")
    return gains


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    home = os.path.join(args.work, "home")
    os.makedirs(os.path.join(home, ".config"))
    settings_path = os.path.join(home, ".config", f"{APP_NAME}.settings")

    # The setting's gain through the VST3 module, rendered by veltrane from the same tone.
    tone_path = os.path.join(args.work, "tone.wav")
    rendered_path = os.path.join(args.work, "rendered.wav")
    preset_path = os.path.join(args.work, "setting.vstpreset")
    write_tone_wav(tone_path, 1.5)
    command = [args.tool, "render", tone_path, rendered_path, "--save-preset", preset_path]
    for s in SETTING:
        command += ["--set", s]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    reference = tone_gain_db(read_wav_channel(rendered_path, 0)[-RATE:])
    print(f"veltrane render: tone gain {reference:+.3f} dB with {' '.join(SETTING)}")
    check(reference > 6.0, f"the setting boosts the tone by only {reference:+.3f} dB through the VST3 module")

    x_server = XServer()
    env = {**os.environ, "HOME": home, "DISPLAY": x_server.name, "JACK_NO_START_SERVER": "1",
           "JACK_NO_AUDIO_RESERVATION": "1", "JACK_DEFAULT_SERVER": f"veltrane-standalone-test-{os.getpid()}"}
    env.pop("XDG_CONFIG_HOME", None)
    jackd = None
    try:
        jackd = JackServer(env, os.path.join(args.work, "jackd.log"))

        quits = [("closing the window", lambda app, window_id: app.close_window(env["DISPLAY"], window_id)),
                 ("an interrupt", lambda app, window_id: app.process.send_signal(signal.SIGINT)),
                 ("a termination request", lambda app, window_id: app.process.send_signal(signal.SIGTERM))]
        reference_state = processor_state(preset_path)
        for how, quit_app in quits:
            # The setting veltrane saved, in the settings file as the previous start left it.
            write_settings(settings_path, reference_state)
            app, window_id = run_app(args, env, how)
            try:
                for gain in measure(env, how):
                    check(abs(gain - reference) < 0.1,
                          f"{how}: tone gain {gain:+.3f} dB through the app, {reference:+.3f} dB through the VST3 module")
                quit_app(app, window_id)
                status = app.wait_exit()
            finally:
                app.kill()
            check(status == 0, f"{how}: exit status {status}, expected 0")
            check(not any(p.startswith(APP_NAME + ":") for p in jack_lsp(env) or []), f"{how}: the app's JACK ports outlived it")
            host = saved_state_host(settings_path)
            check(os.path.basename(args.app) in host, f"{how}: the app did not save the equaliser's state (it names '{host}')")
            print(f"{how}: exit status 0, state saved by the app")
    finally:
        if jackd is not None:
            jackd.stop()
        x_server.stop()
    print("standalone app: all checks passed")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
