"""Recording the flight from the page in headless Chromium: `corvane serve` with
the default panel on the runway and its recordings folder in a temporary one.

- Record on the bar starts a recording: the bar shows REC, the file's name and
  its length, which runs; the file is there, a recording of this panel;
- Stop recording ends it: the bar hides the readout, and the file holds the
  rows of the flight, which `corvane script` replays.

Every wait is bounded and driven by what the page and the server show.

Usage: record_page_test.py PATH_TO_corvane
"""
import os
import subprocess
import sys
import tempfile
import unittest

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"


class RecordPageTest(support.Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.start([CORVANE, "serve", *support.SERVE_OPTIONS, "--scenario", "runway", "--recordings", cls.folder.name],
                  "1400,900")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.folder.cleanup()

    def test_record_then_stop_leaves_a_recording_that_replays(self):
        self.driver.get(self.url)
        self.wait(lambda d: d.find_element("id", "link").text == "live")
        self.wait(lambda d: d.find_element("id", "record").is_displayed())
        self.assertFalse(self.driver.find_element("id", "recording").is_displayed())
        self.assertEqual(self.text("record"), "Rec")

        self.driver.find_element("id", "record").click()
        self.wait(lambda d: d.find_element("id", "recording").is_displayed())
        self.assertEqual(self.text("record"), "Stop")
        name = self.text("recording-file")
        self.assertRegex(name, r"^corvane-\d{8}-\d{6}\.csv$")
        self.assertEqual(os.listdir(self.folder.name), [name])
        self.wait(lambda d: self.text("recording-length") >= "00:00:02")  # it runs with the flight
        status = self.api("/api/state")["recording"]
        self.assertEqual(status["file"], name)
        self.assertGreater(status["rows"], 20)

        self.driver.find_element("id", "record").click()
        self.wait(lambda d: not d.find_element("id", "recording").is_displayed())
        self.assertEqual(self.text("record"), "Rec")
        self.assertIsNone(self.api("/api/state")["recording"])

        path = os.path.join(self.folder.name, name)
        with open(path) as log:
            self.assertEqual(log.readline(), "# Corvane panel recording, format 1\n")
        replay = subprocess.run([CORVANE, "script", "-"], input="replay %s\nadvance 1\ntokens 769\n" % path,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(replay.returncode, 0, replay.stderr)
        self.assertIn('"769":1', replay.stdout.replace(" ", ""))


if __name__ == "__main__":
    unittest.main()
