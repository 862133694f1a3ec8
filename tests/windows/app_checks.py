#!/usr/bin/python3
"""The Windows app under wine, started afresh for each check as on its first start (no
settings from an earlier one), on a private X display:

  app_checks.py CHECK PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS

  CHECK                        what must hold
  app-window-and-editor        its window shows, with the editor painted at its bottom
  options-menu                 Options opens the menu, which opens the settings dialog
  close-button-saves-settings  the close button ends the app, which saves its settings
  audio-with-pulseaudio        a tone at its input comes out of its output, distorted
  app-at-double-dpi            at 192 DPI the editor is twice the size

WORK_DIR keeps the screenshots, recordings and logs; LINUX_TOOLS is the Linux build's
tests folder with pivor-find-editor and pivor-settings-tool. Prints what it read, then a
PASS or FAIL line for each thing it checks; exits 0 when all hold, 1 otherwise, and 2 on
bad usage.
"""
import os
import sys
import time

from wine_session import (DIALOG_CLOSE_SECONDS, DIALOG_EMPTY_SPOT, DOUBLE_SIZE_SCREEN, EDITOR_SIZE, INPUT_SECONDS,
                          CLOSE_STRIP_HEIGHT, CLOSE_STRIP_LEFT, CLOSE_STRIP_WIDTH, MENU_AREA, MENU_FIRST_ITEM_AT,
                          MENU_MIN_CHANGE, MENU_SECONDS, OPTIONS_AT, OUTPUT_SECONDS, PAINT_SECONDS, RECORD_RATE,
                          SETTINGS_DIALOG_SECONDS, SPEAKERS, STREAMS_SECONDS, TONE_HZ, TONE_SINK, WineSession,
                          changed_share, red_centre, run_command, script_module, wait_for)

# A state that is no parameter's default, as pivor-settings-tool writes it (DRIVE INPUT
# OUTPUT FM ALGO BYPASS) and reads it back.
STATE = ["3.3", "1.2", "0.8", "5.5", "1", "0"]
STATE_READ = "filterState dissl=3.3 amp=1.2 make=0.8 d3=5.5 button=1 bypass=0"

# Windows' display settings at 200 %, and as the prefix had them.
DOUBLE_DPI, STANDARD_DPI = 192, 96
DPI_KEYS = [r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"]


def app_window_and_editor(verdict, app, prefix, work, linux_tools):
    """The app's first start under wine, with no settings and no sound server: its window
    shows, and the editor is painted at the bottom of it, inside its border."""
    with WineSession(verdict, prefix, work, linux_tools) as session:
        session.first_start()
        session.start_app(app, "app")
        session.editor_in_place("app-window")


def options_menu(verdict, app, prefix, work, linux_tools):
    """Options, at the title bar's left, opens the app's menu; its first item opens the
    Audio/MIDI Settings dialog, which Escape closes again."""
    with WineSession(verdict, prefix, work, linux_tools) as session:
        session.first_start()
        session.start_app(app, "app")
        session.editor_in_place("app-window")

        x, y, width, _ = session.geometry(session.app_window)
        border = (width - EDITOR_SIZE) // 2
        area = (x + MENU_AREA[0], y + MENU_AREA[1], MENU_AREA[2], MENU_AREA[3])
        session.click(x + border + OPTIONS_AT[0], y + border + OPTIONS_AT[1])
        menu = session.find_window("^menu$", MENU_SECONDS)
        time.sleep(PAINT_SECONDS)  # let it paint
        session.shot("menu")
        # A window named "menu" alone could be an empty one: the menu must show on screen.
        changed = changed_share(session.path("app-window.png"), session.path("menu.png"), area)
        print("menu %s opened; %.3f of the area below Options changed" % (menu, changed))
        verdict.require(changed >= MENU_MIN_CHANGE, "Options opens the menu",
                        "the menu did not show: less than %g of the area below Options changed" % MENU_MIN_CHANGE)

        x, y, _, _ = session.geometry(menu)
        session.click(x + MENU_FIRST_ITEM_AT[0], y + MENU_FIRST_ITEM_AT[1])
        dialog = session.find_window("^Audio/MIDI Settings$", SETTINGS_DIALOG_SECONDS)
        time.sleep(PAINT_SECONDS)  # for the record: the dialog as it shows
        session.shot("settings-dialog")
        verdict.passed("the menu's first item opens the Audio/MIDI Settings dialog, %s" % dialog)

        x, y, _, height = session.geometry(dialog)
        session.click(x + DIALOG_EMPTY_SPOT[0], y + height - DIALOG_EMPTY_SPOT[1])
        session.key("Escape")

        # The dialog is gone while the app's window is still there (an X server that
        # stopped answering would hide both).
        def dialog_gone():
            return session.windows("^Pivor$") and not session.windows("^Audio/MIDI Settings$")

        verdict.require(wait_for(dialog_gone, DIALOG_CLOSE_SECONDS), "Escape closes the settings dialog",
                        "Escape did not close the settings dialog")


def close_button_saves_settings(verdict, app, prefix, work, linux_tools):
    """The close button JUCE draws at the title bar's right end ends the app, which writes
    its settings on the way out: the state it started with and its window position."""
    with WineSession(verdict, prefix, work, linux_tools) as session:
        session.first_start()
        # A state that is no parameter's default, for the app to load, keep and save again.
        settings = session.settings_file()
        os.makedirs(os.path.dirname(settings))
        session.settings_tool("write", settings, "--state", *STATE)

        session.start_app(app, "app")
        session.editor_in_place("app-window")

        x, y, width, _ = session.geometry(session.app_window)
        before = session.shot("before-close")
        button = red_centre(before, (x + width - CLOSE_STRIP_LEFT, y, CLOSE_STRIP_WIDTH, CLOSE_STRIP_HEIGHT))
        print("close button at %d,%d" % button)
        session.click(*button)
        session.wait_app_exit()

        found = sorted(os.path.join(folder, name)
                       for folder, dirs, files in os.walk(os.path.join(prefix, "drive_c", "users"))
                       for name in dirs + files if name == "Pivor.settings")
        print("settings files: %s" % " ".join(found))
        verdict.require(found == [settings], "the settings are in %s alone" % settings,
                        "the settings are not (only) in %s" % settings)
        saved = session.settings_tool("read", settings)
        print(saved.rstrip())
        lines = saved.splitlines()
        verdict.expect(STATE_READ in lines, "the saved state is the one the app started with",
                       "the saved state is not the one the app started with")
        # The file as written above has no window position: only the app's own save adds it.
        verdict.expect(any(line.startswith("windowX ") for line in lines)
                       and any(line.startswith("windowY ") for line in lines),
                       "the app saved its settings when closed", "the app did not save its settings when closed")


def audio_with_pulseaudio(verdict, app, prefix, work, linux_tools):
    """The app with a private PulseAudio server: a tone at its input comes out of its
    output, distorted. The settings unmute the input (the app mutes it by default, to
    avoid feedback); the window then has no notice above the editor, which must still sit
    at its bottom."""
    with WineSession(verdict, prefix, work, linux_tools) as session:
        session.first_start()
        session.start_pulse()
        settings = session.settings_file()
        os.makedirs(os.path.dirname(settings))
        session.settings_tool("write", settings, "--unmute")

        session.start_app(app, "app")
        session.editor_in_place("app-window")

        # wine names its PulseAudio streams after the program: one plays into the
        # speakers, one records the tone.
        def pivor_streams():
            return all('application.name = "Pivor"' in session.pulse_list(kind)
                       for kind in ("sink-inputs", "source-outputs"))

        streams = wait_for(pivor_streams, STREAMS_SECONDS)
        for kind, name, what in (("sink-inputs", "pulse-playing.txt", "playing"),
                                 ("source-outputs", "pulse-recording.txt", "recording")):
            listed = session.pulse_list(kind)
            with open(session.path(name), "w") as f:
                f.write(listed)
            print("%s: %s" % (what, " ".join(line.strip() for line in listed.splitlines()
                                              if "application.name" in line)))
        verdict.require(streams, "Pivor plays into PulseAudio and records from it",
                        "Pivor has no PulseAudio streams")

        output = session.record(OUTPUT_SECONDS, SPEAKERS + ".monitor", "output")
        tone = session.record(INPUT_SECONDS, TONE_SINK + ".monitor", "input")
        sys.stdout.flush()
        tone_check = script_module("tone-check.py")
        status = tone_check.main(["tone-check.py", output, tone, str(RECORD_RATE), str(TONE_HZ)])
        sys.stdout.flush()
        verdict.require(status == 0, "the tone at the input comes out of the output, distorted",
                        "the app's output is not the tone at its input, distorted")


def app_at_double_dpi(verdict, app, prefix, work, linux_tools):
    """The app on a Windows desktop at 200 % (192 DPI, which Windows' display settings set
    and wine reads from the prefix's registry): its editor fills 800 x 800 device pixels,
    drawn from the double-size skin, at the bottom of its window."""
    with WineSession(verdict, prefix, work, linux_tools, screen=DOUBLE_SIZE_SCREEN) as session:
        session.first_start()

        def set_dpi(dpi):
            for key in DPI_KEYS:
                session.set_dword(key, "LogPixels", dpi)
            session.stop_wine()

        # For this check only: the prefix is shared, so the setting goes again at the end.
        session.at_exit.append(lambda: set_dpi(STANDARD_DPI))
        set_dpi(DOUBLE_DPI)

        session.start_app(app, "app")
        session.editor_in_place("app-at-192-dpi", scale=2)


CHECKS = {
    "app-window-and-editor": (app_window_and_editor, 4),
    "options-menu": (options_menu, 4),
    "close-button-saves-settings": (close_button_saves_settings, 4),
    "audio-with-pulseaudio": (audio_with_pulseaudio, 4),
    "app-at-double-dpi": (app_at_double_dpi, 4),
}

if __name__ == "__main__":
    sys.exit(run_command(__doc__, sys.argv, CHECKS))
