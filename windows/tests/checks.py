"""What every check of the Windows modules shares: its tally of passed and failed checks, the
exit code of a skipped check, the probes' JSON reports and the options every module check
takes."""

import argparse
import json

# The exit code ctest reads as a skipped test.
SKIP = 77


class Skip(Exception):
    """This machine cannot run the check; the message says why."""


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []

    def expect(self, condition, description):
        if condition:
            self.passed += 1
        else:
            self.failed.append(description)
        return condition

    def equal(self, actual, expected, what):
        return self.expect(actual == expected, f"{what}: {actual!r}, expected {expected!r}")

    def finish(self, title):
        """Prints the failures and the totals; returns the check's exit code."""
        for failure in self.failed:
            print(f"FAIL: {failure}")
        print(f"{title} passed: {self.passed}, failed: {len(self.failed)}")
        return 1 if self.failed else 0

    def close(self, actual, expected, what, tolerance=1e-6):
        ok = isinstance(actual, (int, float)) and abs(actual - expected) <= tolerance
        return self.expect(ok, f"{what}: {actual!r}, expected {expected!r}")


def parse_report(stdout, what):
    start = stdout.find("{")
    if start < 0:
        raise RuntimeError(f"{what} printed no report:\n{stdout}")
    return json.loads(stdout[start:])


def module_argument_parser(description):
    """The options every check of a Windows module under Wine takes."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--arch", required=True, choices=["x86_64", "x86"])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--timeout", type=int, default=900)
    return parser
