#!/usr/bin/python3
"""Pivor.clap played by Qtractor: Qtractor's own program, under a private X display,
on JACK's dummy driver, opens a session file of the test's whose one audio track
monitors Qtractor's Master input through Pivor.clap to its Master output. The probe
plays its known signal into that input and records the output, which must be the
formulas at the session's values within 1e-5, every period. Then a double click on
the plug-in in the track's list opens Pivor's panel as Qtractor shows a CLAP GUI, in
a window of Qtractor's, which must be the panel's size and drawn (its white rings and
lettering), with no other input.

Qtractor restores a CLAP plug-in from its state (the session's "state" config, the
plug-in's state compressed as Qt's qCompress does); it drops the parameter values it
queues before the plug-in runs, so the session carries Pivor's state, which holds
them. Qtractor's session starts only with both its engines, and its MIDI engine opens
the kernel's ALSA sequencer, which a machine without sound hardware lacks: the test
preloads a stand-in for it (SequencerStandIn.c) that offers a sequencer with no
clients.

  qtractor_play.py CLAP_FILE JACK_PROBE SEQUENCER_STAND_IN

Prints a PASS or FAIL line per check; exits 1 if any failed.
"""
import base64
import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e import Session, run_check, wait_for  # noqa: E402

# The values the session gives Pivor, in its parameter order, and the algorithm.
VALUES = [("dissl", 3.3), ("amp", 1.2), ("make", 0.8), ("d3", 5.5), ("button", 1.0), ("bypass", 0.0)]


def compressed_int(value):
    """A count as JUCE's streams write it: its byte count, then its bytes, lowest first."""
    data = value.to_bytes(4, "little").rstrip(b"\0")
    return bytes([len(data)]) + data


def pivor_state(values):
    """Pivor's state as the plug-in saves it: JUCE's binary tree of type "Param" with a
    "PARAM" child (id, value) per parameter."""
    def string(s):
        return s.encode() + b"\0"

    def property_string(name, value):
        text = string(value)
        return string(name) + compressed_int(len(text) + 1) + b"\x05" + text

    def property_double(name, value):
        return string(name) + compressed_int(9) + b"\x04" + struct.pack("<d", value)

    tree = string("Param") + compressed_int(0) + compressed_int(len(values))
    for parameter_id, value in values:
        tree += string("PARAM") + compressed_int(2) + property_string("id", parameter_id) \
            + property_double("value", value) + compressed_int(0)
    return tree


def session_file(directory, clap_file, state):
    # Qt's qCompress: the length, big-endian, then a zlib stream.
    blob = base64.b64encode(struct.pack(">I", len(state)) + zlib.compress(state)).decode()
    return """<!DOCTYPE qtractorSession>
<session version="0.9.31" name="pivor">
 <properties>
  <directory>%s</directory>
  <sample-rate>48000</sample-rate>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <monitor>0</monitor>
    <channels>2</channels>
    <auto-connect>0</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Pivor" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <mute>0</mute>
    <solo>0</solo>
    <record>0</record>
    <monitor>1</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <plugins>
    <plugin type="CLAP">
     <filename>%s</filename>
     <index>0</index>
     <label>Pivor</label>
     <activated>1</activated>
     <configs>
      <config key="state">%s</config>
     </configs>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
""" % (directory, clap_file, blob)


def main(checks, clap_file, probe, stand_in):
    with Session() as session:
        checks.require(session.start_x_server("1600x1200"), "a private X display", "Xvfb did not start")
        checks.require(session.start_jack(), "JACK's dummy driver", "jackd did not start")
        path = session.path("pivor.qtr")
        with open(path, "w") as f:
            f.write(session_file(session.work, os.path.abspath(clap_file), pivor_state(VALUES)))

        env = dict(session.env, LD_PRELOAD=stand_in, QT_QPA_PLATFORM="xcb")
        qtractor = session.start(["qtractor", path], "qtractor.log", env=env)

        def ports():
            return subprocess.run(["jack_lsp"], env=session.env, capture_output=True, text=True).stdout.split()

        checks.require(wait_for(lambda: "Qtractor:Master/out_2" in ports(), 30),
                       "Qtractor opened the session on JACK",
                       "Qtractor's Master bus never showed on JACK:\n" + session.log("qtractor.log"))

        recording = session.path("recording")
        recorder = session.start([probe, "4", recording], "probe.log")
        checks.require(wait_for(lambda: "pivor-sink:in_2" in ports(), 10), "the probe is on JACK",
                       "the probe did not start:\n" + session.log("probe.log"))
        for c in ("1", "2"):
            subprocess.run(["jack_connect", "pivor-source:out_" + c, "Qtractor:Master/in_" + c], env=session.env)
            subprocess.run(["jack_connect", "Qtractor:Master/out_" + c, "pivor-sink:in_" + c], env=session.env)
        recorder.wait(30)
        result = subprocess.run([probe, "--check-settled", recording, "3.3", "1.2", "0.8", "5.5", "1"],
                                capture_output=True, text=True)
        print(result.stdout.strip())
        checks.expect(result.returncode == 0,
                      "Qtractor played the probe through Pivor.clap as the formulas give (Drive 3.3, Input 1.2, "
                      "Output 0.8, FM 5.5, algorithm 2), within 1e-5 on every period",
                      detail=result.stdout + result.stderr)

        # The plug-in's entry in the track's plug-in list, where Qtractor's main window
        # puts it on a 1600 x 1200 screen with its default layout.
        subprocess.run(["xdotool", "mousemove", "172", "179", "click", "--repeat", "2", "--delay", "80", "1"],
                       env=session.env)
        subprocess.run(["xdotool", "mousemove", "1590", "1190"], env=session.env)
        panel = []
        checks.require(wait_for(lambda: panel.extend(session.windows("^Pivor - Pivor")) or panel, 10),
                       "Qtractor opened Pivor's panel", "no window of Pivor's panel:\n" + session.log("qtractor.log"))
        time.sleep(1)
        geometry = session.geometry(panel[0])
        shot = session.path("panel.png")
        subprocess.run(["import", "-window", panel[0], shot], env=session.env)
        white = subprocess.run(["convert", shot, "-colorspace", "gray", "-threshold", "90%", "-format", "%[fx:mean]",
                                "info:"], capture_output=True, text=True).stdout.strip()
        checks.expect(geometry[2:] == (400, 400), "the panel's window is 400 x 400", detail=str(geometry))
        checks.expect(white and 0.02 < float(white) < 0.2,
                      "the panel is drawn: %s of its pixels white" % white, detail=white)
        checks.expect(qtractor.poll() is None, "Qtractor still runs", detail=session.log("qtractor.log"))


if __name__ == "__main__":
    sys.exit(run_check(__doc__, sys.argv, main, 3))
