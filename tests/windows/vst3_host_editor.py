#!/usr/bin/python3
"""The Windows VST3's editor in a host under wine: pivor-vst3-host opens it in a
window at the screen's (100, 100); it must show there, and a click on its Bypass
switch must switch the plug-in's Bypass, which the host reads back.

  vst3_host_editor.py WINE_PREFIX WORK_DIR LINUX_TOOLS HOST.exe BUNDLE

Prints what it read, then a PASS or FAIL line for each thing it checks; exits 0 when all
hold, 1 otherwise, and 2 on bad usage.
"""
import os
import subprocess
import sys

from wine_session import (EXIT_SECONDS, HOST_BYPASS_AT, HOST_EDITOR_AT, WINDOW_SECONDS, CheckFailed, WineSession,
                          read_text, run_check, wait_for, windows_path)


def host_editor(verdict, prefix, work, linux_tools, host, bundle):
    with WineSession(verdict, prefix, work, linux_tools) as session:
        shown, clicked = session.path("shown"), session.path("clicked")
        program = session.start(["wine", host, "editor", windows_path(bundle), windows_path(shown),
                                 windows_path(clicked)], "host.log")
        if not wait_for(lambda: os.path.exists(shown) or program.poll() is not None, WINDOW_SECONDS):
            raise CheckFailed("the host did not open the editor within %d s" % WINDOW_SECONDS)
        x, y, _ = session.wait_for_editor("editor")
        verdict.require((x, y) == HOST_EDITOR_AT, "the editor shows where the host put it, %d,%d" % HOST_EDITOR_AT,
                        "the editor shows at %d,%d, not where the host put it, %d,%d" % ((x, y) + HOST_EDITOR_AT))
        session.click(x + HOST_BYPASS_AT[0], y + HOST_BYPASS_AT[1])
        open(clicked, "w").close()
        try:
            status = program.wait(EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the host still runs %d s after the click" % EXIT_SECONDS) from None
        print(read_text(session.path("host.log")).strip())
        verdict.require(status == 0, "the host says the click switched Bypass",
                        "the host says the click did not switch Bypass (status %d)" % status)


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, host_editor, 5))
