"""What every Python check of the built programs shares: a verdict told a line at a
time, and waiting for something to happen.

A check prints what it read, a PASS line for each thing that holds and a FAIL line for
each that does not, and exits with status 0 when all held, 1 otherwise and 2 on bad
usage. A failure after which nothing more can be checked raises CheckFailed.
"""
import time


class CheckFailed(Exception):
    """A failure after which the check cannot go on."""


class Verdict:
    """The outcome of one check, told a line at a time."""

    def __init__(self):
        self.failures = 0

    def passed(self, what):
        print("PASS " + what, flush=True)

    def failed(self, what, detail=""):
        """FAIL what, followed by detail (a log, a tool's output) when there is any."""
        self.failures += 1
        print("FAIL " + what + ("\n" + detail.rstrip() if detail and detail.strip() else ""), flush=True)

    def expect(self, ok, what, otherwise=None, detail=""):
        """PASS what, or FAIL otherwise (what again when not given) and go on; returns ok."""
        if ok:
            self.passed(what)
        else:
            self.failed(what if otherwise is None else otherwise, detail)
        return ok

    def require(self, ok, what, otherwise):
        """PASS what, or end the check with FAIL otherwise."""
        if not ok:
            raise CheckFailed(otherwise)
        self.passed(what)

    def failed_with(self, failure):
        """FAIL for a CheckFailed and for the failures it interrupted, each once, oldest first."""
        chain = []
        while isinstance(failure, CheckFailed):
            chain.append(failure)
            failure = failure.__context__
        for item in reversed(chain):
            if not getattr(item, "told", False):
                item.told = True
                self.failed(str(item))

    def status(self):
        """The exit status, after a line with the number of failures."""
        print("%d failed" % self.failures, flush=True)
        return 1 if self.failures else 0


def run_check(doc, argv, check, arity):
    """Runs check(verdict, *argv[1:]) when it has arity arguments, and returns the exit
    status; prints doc for any other number of them."""
    if len(argv) - 1 != arity:
        print(doc)
        return 2
    verdict = Verdict()
    try:
        check(verdict, *argv[1:])
    except CheckFailed as failure:
        verdict.failed_with(failure)
    return verdict.status()


def run_command(doc, argv, commands):
    """As run_check, for a script of several checks: argv[1] names one of commands, a
    dictionary of (check, arity), and the rest are its arguments."""
    if len(argv) < 2 or argv[1] not in commands:
        print(doc)
        return 2
    check, arity = commands[argv[1]]
    return run_check(doc, argv[1:], check, arity)


def wait_for(condition, seconds, interval=0.25):
    """True as soon as condition() is, False if it is not within `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)
