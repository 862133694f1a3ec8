#!/usr/bin/python3
"""The Windows VST3's editor in a host under wine: pivor-vst3-host opens it in a
window at the screen's (100, 100); it must show there, and a click on its Bypass
switch must switch the plug-in's Bypass, which the host reads back.

  vst3_host_editor.py WINE_PREFIX WORK_DIR LINUX_TOOLS HOST.exe BUNDLE

Exits 0 when all holds, 1 otherwise.
"""
import os
import sys

from wine_session import CheckFailed, WineSession, WINDOW_SECONDS, wait_for, windows_path

# Where the host puts the editor, and Bypass's switch in editor pixels.
EDITOR_AT = (100, 100)
BYPASS_AT = (45, 225)


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    prefix, work, tools, host, bundle = sys.argv[1:6]
    try:
        with WineSession(prefix, work, tools) as session:
            shown, clicked = os.path.join(work, "shown"), os.path.join(work, "clicked")
            program = session.start(["wine", host, "editor", windows_path(bundle), windows_path(shown),
                                     windows_path(clicked)], "host.log")
            if not wait_for(lambda: os.path.exists(shown) or program.poll() is not None, WINDOW_SECONDS):
                raise CheckFailed("the host did not open the editor within %d s" % WINDOW_SECONDS)
            where = session.wait_for_editor("editor")
            if where != EDITOR_AT:
                raise CheckFailed("the editor shows at %s, not where the host put it, %s" % (where, EDITOR_AT))
            print("PASS the editor shows where the host put it, %d,%d" % where)
            session.click(where[0] + BYPASS_AT[0], where[1] + BYPASS_AT[1])
            open(clicked, "w").close()
            status = program.wait(60)
            print(open(os.path.join(work, "host.log")).read().strip())
            if status != 0:
                raise CheckFailed("the host says the click did not switch Bypass (status %d)" % status)
        return 0
    except CheckFailed as failure:
        print("FAIL " + str(failure))
        return 1


if __name__ == "__main__":
    sys.exit(main())
