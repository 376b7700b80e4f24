"""A virtual X display of its own for a check that opens windows."""

import math
import os
import shutil
import subprocess


class VirtualDisplay:
    """An Xvfb server on a free display number, for this check alone, as large as a 1280 x 1024
    screen at the given scale."""

    def __init__(self, scale=1.0):
        self.screen = f"{math.ceil(1280 * scale)}x{math.ceil(1024 * scale)}x24"

    def __enter__(self):
        xvfb = shutil.which("Xvfb")
        if xvfb is None:
            raise RuntimeError("Xvfb is not installed (package xvfb)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten", "tcp"],
                                        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=30)
