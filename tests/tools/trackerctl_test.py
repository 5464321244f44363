#!/usr/bin/env python3
"""trackerctl against the simulated tracker: every command through `trackerctl run` with a script,
as text and as JSON lines (each line parsed), the failure paths, the argument checks and Ctrl-C.

Run by ctest: python3 trackerctl_test.py TestClass, with TRACKERCTL and KAV_FIXTURES set.
Tracker time runs 10 times faster than real time; nothing here sleeps to let the tool catch up.
"""

import csv
import json
import os
import pty
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

TRACKERCTL = os.environ.get("TRACKERCTL", "trackerctl")
FIXTURES = os.environ.get("KAV_FIXTURES", "tests/fixtures")
SCALE = "10"
PATIENCE = 600  # real seconds a whole run may take on a loaded machine under the sanitizers


def run(args, script=None, stdin=None, json_lines=True):
    """Runs trackerctl; returns (exit code, events or text lines, stderr)."""
    command = [TRACKERCTL, "--scale", SCALE] + (["--json"] if json_lines else []) + args
    done = subprocess.run(command, input=stdin, capture_output=True, text=True, timeout=PATIENCE)
    lines = done.stdout.splitlines()
    return done.returncode, [json.loads(line) for line in lines] if json_lines else lines, done.stderr


def named(events, name):
    return [e for e in events if e.get("event") == name]


class Workspace(unittest.TestCase):
    """A folder with a copy of the fixture's parameter file (some commands rewrite it)."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="trackerctl_test_")
        shutil.copy(os.path.join(FIXTURES, "adm_tracker.prm"), self.folder)
        self.prm = os.path.join(self.folder, "adm_tracker")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def script(self, text, name="script.txt"):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def path(self, name):
        return os.path.join(self.folder, name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class EveryCommand(Workspace):
    """One session that runs every command that succeeds on the built-in scene."""

    def session(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        device = os.ttyname(slave)
        return self.script(f"""
# every command of trackerctl, in a sensible order
connect --port COM1 --rate 115200 --prm "{self.prm}"
info
env get
env set --pressure 760 --temperature 20 --humidity 50 --interval 10
refraction
adm
adm --fly on --criteria 0.5 0.0005 --average 10 --target-offset 0 --nest-offset 0
adm --fly off
home
truth
carry nest -300 1200 0          # the operator carries the nest's reflector; the tracker follows
measure nest --count 20
measure static --count 20
capture immediate 50
fifo
retrieve --out "{self.path('immediate.csv')}"
capture interval 10 --interval 5
trigger
retrieve --out "{self.path('interval.json')}"
capture points 1 --count 10
trigger
retrieve --out "{self.path('points.csv')}"
capture triggered 10
trigger
retrieve
capture distance 3 --step 40    # a record every 40 mm the reflector moves after the trigger
trigger
carry nest -300 1350 0 --speed 100
retrieve
carry nest -300 1200 0
capture stable 1 --dwell 200 --samples 10
trigger
retrieve
capture averaged 5 --count 10
trigger                         # a trigger during a capture also latches a sample
latched
capture-stop
press-trigger 0.05
serial-out {device}
capture interval 5 --interval 1000
trigger
latched --send
capture-stop
watch --rate 5 --for 0.5
serve --port {free_port()} --for 0.5
adm-search
read-adm
adm-reference
backsight
backsight
check --seconds 1
reset
reset --distance 1236.9
mode track
jog 10 5
jog 2 1 --relative
jog4 0 0 0 0
jog-xyz -300 1200 0
jog-polar 10 5 2000
jog-encoder 0 0
move 5 5
mode servo
wait 0.5
one-point-qvc 0 0
distance-cal 0.01
default-recovery
beam break
beam restore
place nest 0 1000 0
close
""")

    def test_json_lines(self):
        code, events, err = run(["run", self.session()])
        self.assertEqual(code, 0, "\n".join(json.dumps(e) for e in events) + err)
        self.assertEqual(named(events, "error"), [])
        connected = named(events, "connected")[0]
        self.assertEqual(connected["port"], "COM1")
        self.assertEqual(connected["rate_baud"], 115200)
        measured = named(events, "measured")
        self.assertEqual(len(measured), 2)
        self.assertLess(measured[0]["error_mm"], 0.05, measured[0])
        self.assertIn("distance_mm", measured[1])
        retrieved = named(events, "retrieved")
        self.assertEqual([r["records"] for r in retrieved], [50, 10, 1, 10, 3, 1])
        with open(self.path("immediate.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(len(rows), 50)
        self.assertAlmostEqual(float(rows[0]["x_mm"]), -300.0, delta=0.1)
        with open(self.path("interval.json")) as f:
            self.assertEqual(json.load(f)["count"], 10)
        self.assertEqual(len(named(events, "latched")), 2)
        self.assertGreaterEqual(len(named(events, "live")), 2)
        self.assertEqual(len(named(events, "face-changed")), 2)
        self.assertEqual(len(named(events, "jogged")), 6)
        self.assertEqual(named(events, "closed")[0]["text"], "link closed")
        with open(self.path("adm_tracker.prm")) as f:
            self.assertTrue(f.read(), "the parameter file was rewritten, not lost")

    def test_text(self):
        code, lines, err = run(["run", self.session()], json_lines=False)
        self.assertEqual(code, 0, "\n".join(lines) + err)
        self.assertTrue(any(line.startswith("connected") and "rate=115200 baud" in line for line in lines))
        self.assertTrue(any(line.startswith("measured") and " mm" in line for line in lines))
        self.assertFalse(any(line.startswith("error") for line in lines))


class Procedures(Workspace):
    """The long procedures: verification with the operator carrying the reflector, level, search."""

    def test_verify_then_apply(self):
        stands = "-300 1200 0  800 6000 0  -400 1400 2079.415  600 1300 -2044.797"  # C, D: 55 degrees up, down
        code, events, err = run(["run", self.script(f"""
connect --prm "{self.prm}"
home
verify --mode 2 --stands {stands}
qvc-update
""")])
        self.assertEqual(code, 0, "\n".join(json.dumps(e) for e in events) + err)
        verified = named(events, "verified")[0]
        self.assertEqual(verified["error"], 0)
        for key in ("squareness_deg", "t_axis_offset_mm", "z_axis_offset_mm", "tv_distance_mm"):
            self.assertIsInstance(verified[key], float, verified)
        self.assertEqual(len(named(events, "carrying")), 4)
        self.assertTrue(os.path.exists(self.path("adm_tracker.log")))

    def test_two_face_capture(self):
        # The first face's point is taken at the trigger; the tracker turns over by itself, and the
        # operator triggers again in the second face (a trigger given early waits for it).
        code, events, err = run(["run", self.script(f"""
connect --prm "{self.prm}"
home
carry nest -300 1200 0
capture two-face 1 --dwell 200 --samples 10
trigger
wait 30
trigger
retrieve --within 60
""")])
        self.assertEqual(code, 0, "\n".join(json.dumps(e) for e in events) + err)
        retrieved = named(events, "retrieved")[0]
        self.assertEqual(retrieved["records"], 1)
        self.assertLess(retrieved["mean_error_now_mm"], 0.05)

    def test_level_and_search(self):
        code, events, err = run(["run", self.script(f"""
connect --prm "{self.prm}"
home
level
home
search --distance 4127
search
""")])
        self.assertEqual(code, 0, "\n".join(json.dumps(e) for e in events) + err)
        self.assertEqual(len(named(events, "levelled")), 1)
        self.assertEqual(len(named(events, "found")), 2)


    def test_serve_streams_position_packets(self):
        port = free_port()
        proc = subprocess.Popen([TRACKERCTL, "--json", "--scale", SCALE, "connect", "--prm", self.prm, "--", "home",
                                 "--", "carry", "nest", "0", "900", "0", "--", "serve", "--port", str(port), "--for",
                                 "60"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in proc.stdout:
            if json.loads(line)["event"] == "serving":
                break
        with socket.create_connection(("127.0.0.1", port), timeout=60) as client:
            client.sendall(bytes([0x80] * 4 + [144, 0, 0, 0] + [0x80] * 4))
            packet = b""
            while len(packet) < 56:
                chunk = client.recv(56 - len(packet))
                self.assertTrue(chunk, "the server closed before a whole packet")
                packet += chunk
        proc.send_signal(signal.SIGINT)
        rest, err = proc.communicate(timeout=PATIENCE)
        self.assertEqual(proc.returncode, 130, err)
        self.assertEqual(json.loads(rest.splitlines()[-1])["event"], "closed")


class Failures(Workspace):
    """Each failure carries the tracker's number, its text and where it happened."""

    def test_failures_in_a_script(self):
        # (script line, error number the tracker reports); --keep-going runs them all.
        cases = [
            ("jog 300 0", 39),                     # past the azimuth soft limit
            ("measure nest --count 0", 36),        # no samples
            ("measure ball --ball 1 2 3", 45),     # not supported
            ("env set --pressure 900 --temperature 20 --humidity 50", 31),
            # 20 s of instrument time (2 s at the test's time scale): long enough that the next
            # command always finds it running, however slow the machine.
            ("capture interval 1000 --interval 20", None),
            ("trigger", None),
            ("capture immediate 10", 15),          # one capture at a time; the first one goes on
            ("retrieve", None),
            ("carry nest 0 90000 0 --speed 5000", None),  # carried out of reach: the tracker loses it
            ("search --distance 5000", 38),        # and no search finds it there
            ("capture-stop", 29),                  # nothing to stop
            ("qvc-update", 33),                    # no verification has run
        ]
        lines = "\n".join(line for line, _ in cases)
        path = self.script(f'connect --prm "{self.prm}"\nhome\n{lines}\n')
        code, events, err = run(["--keep-going", "run", path])
        self.assertEqual(code, 1, err)
        errors = named(events, "error")
        self.assertEqual([e["error"] for e in errors], [n for _, n in cases if n is not None], errors)
        for e in errors:
            self.assertTrue(e["message"].endswith(f"({e['error']})"), e)
            self.assertEqual(e["context"]["source"], path)
            self.assertEqual(e["context"]["item"].split()[0], e["command"])
        self.assertEqual(errors[0]["context"]["line"], 3)
        self.assertEqual([r["records"] for r in named(events, "retrieved")], [1000])
        self.assertEqual(named(events, "closed")[0]["text"], "link closed")

    def test_first_failure_ends_the_run_and_closes(self):
        code, events, err = run(["run", self.script(f'connect --prm "{self.prm}"\nhome\njog 300 0\ninfo\n')])
        self.assertEqual(code, 1, err)
        self.assertEqual(named(events, "error")[0]["error"], 39)
        self.assertEqual(named(events, "info"), [], "nothing runs after the failure")
        self.assertEqual(events[-1]["event"], "closed")

    def test_missing_parameter_file_names_the_paths_tried(self):
        base = self.path("nowhere/tracker")
        for json_lines in (True, False):
            code, out, err = run(["connect", "--prm", base], json_lines=json_lines)
            self.assertEqual(code, 1, err)
            if json_lines:
                failure = named(out, "error")[0]
                self.assertEqual(failure["error"], 3)
                self.assertEqual(failure["context"]["paths_tried"],
                                 [base + ".prm", base + "12345.prm", "12345.prm"])
            else:
                text = "\n".join(out)
                self.assertIn("error 3", text)
                self.assertIn("tried " + base + "12345.prm", text)

    def test_commands_that_need_a_connection(self):
        code, events, _ = run(["home"])
        self.assertEqual(code, 1)
        self.assertIn("not connected", named(events, "error")[0]["message"])


class Usage(Workspace):
    """Arguments: help, strict numbers, the time scale, scenes and scripts."""

    def test_help(self):
        done = subprocess.run([TRACKERCTL, "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0)
        for word in ["connect", "home", "search", "adm-search", "read-adm", "adm", "mode", "jog", "jog4", "jog-xyz",
                     "jog-polar", "jog-encoder", "move", "reset", "measure", "capture", "retrieve", "trigger",
                     "latched", "level", "verify", "qvc-update", "default-recovery", "distance-cal", "check",
                     "backsight", "env", "refraction", "serve", "serial-out", "watch", "wait", "close", "carry",
                     "beam", "truth", "run", "shell", "demo", "Exit codes", "130", "--keep-going", "--pressure"]:
            self.assertIn(word, done.stdout)
        one = subprocess.run([TRACKERCTL, "jog", "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(one.returncode, 0)
        self.assertIn("--relative", one.stdout)

    def test_bad_arguments(self):
        cases = [
            ["--scale", "5x", "info"], ["--scale", "inf", "info"], ["--scale", "nan", "info"],
            ["--scale", "0", "info"], ["--scale", "1000", "info"], ["--scale", "-3", "info"],
            ["jog", "5x", "0"], ["jog", "1e999", "0"], ["measure", "--count", "2.5"], ["capture", "sideways", "3"],
            ["--scene", FIXTURES, "info"], ["frobnicate"], [],
        ]
        for args in cases:
            done = subprocess.run([TRACKERCTL, "--json"] + args, capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 2, args)
            failure = json.loads(done.stdout.splitlines()[-1])
            self.assertEqual(failure["event"], "error", args)
            self.assertIsNone(failure["error"])

    def test_error_table(self):
        code, events, _ = run(["errors"])
        self.assertEqual(code, 0)
        self.assertEqual([e["number"] for e in events], list(range(96)))
        self.assertEqual(events[39]["text"], "Azimuth Axis Positive Softlimit.....(39)")

    def test_time_scale_limit_is_explained(self):
        done = subprocess.run([TRACKERCTL, "--json", "--scale", "26", "info"], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertIn("up to 25", json.loads(done.stdout)["message"])

    def test_a_bad_script_line_stops_the_script_before_it_runs(self):
        path = self.script(f'connect --prm "{self.prm}"\nhome\njog 5x 0\n"unterminated\n')
        code, events, _ = run(["run", path])
        self.assertEqual(code, 2)
        self.assertEqual(named(events, "connected"), [])
        lines = [e["context"]["line"] for e in named(events, "error")]
        self.assertEqual(lines, [3, 4])

    def test_missing_script(self):
        code, events, _ = run(["run", self.path("none.txt")])
        self.assertEqual(code, 2)
        self.assertIn("none.txt", named(events, "error")[0]["message"])

    def test_chained_on_the_command_line(self):
        code, events, err = run(["connect", "--prm", self.prm, "--", "home", "--", "carry", "nest", "0", "900", "0",
                                 "--", "measure", "nest", "--count", "10"])
        self.assertEqual(code, 0, err)
        self.assertEqual([e["event"] for e in events if e["event"] in ("connected", "homed", "carried", "measured")],
                         ["connected", "homed", "carried", "measured"])


class Shell(Workspace):
    """The shell takes the same commands and goes on after a failed one."""

    def test_shell_goes_on_after_a_failure(self):
        code, events, err = run(["shell"], stdin=f'connect --prm "{self.prm}"\nfrobnicate\njog 300 0\ninfo\nquit\n')
        self.assertEqual(code, 2, err)  # the first failure was bad usage
        self.assertEqual([e["error"] for e in named(events, "error")], [None, 39])
        self.assertEqual(len(named(events, "info")), 1)
        self.assertEqual(events[-1]["event"], "closed")


class Interrupt(Workspace):
    """Ctrl-C during a long operation stops it and closes the link."""

    def test_ctrl_c_stops_the_operation_and_closes(self):
        path = self.script(f'connect --prm "{self.prm}"\nhome\nlevel\ninfo\n')
        proc = subprocess.Popen([TRACKERCTL, "--json", "--scale", SCALE, "run", path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        events = []
        for line in proc.stdout:
            events.append(json.loads(line))
            if events[-1].get("event") == "progress" and events[-1].get("operation") == "level":
                proc.send_signal(signal.SIGINT)
                break
        rest, _ = proc.communicate(timeout=PATIENCE)
        events += [json.loads(line) for line in rest.splitlines()]
        self.assertEqual(proc.returncode, 130)
        stopped = named(events, "stopped")
        self.assertEqual(len(stopped), 1, events)
        self.assertTrue(stopped[0]["text"].startswith("level"))
        self.assertEqual(events[-1]["event"], "closed")
        self.assertEqual(named(events, "info"), [], "nothing runs after the interruption")


if __name__ == "__main__":
    unittest.main()
