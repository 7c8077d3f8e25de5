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

from selenium.webdriver.support.ui import WebDriverWait

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"


class RecordPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.server, cls.url = support.start_server([CORVANE, "serve", "--bind", "127.0.0.1", "--port", "0", "--fps",
                                                    "20", "--scenario", "runway", "--recordings",
                                                    cls.folder.name])
        cls.driver = support.chromium("1400,900")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.terminate()
        cls.server.wait(timeout=20)
        cls.folder.cleanup()

    def text(self, element_id):
        return self.driver.find_element("id", element_id).text

    def wait(self, condition, seconds=30):
        return WebDriverWait(self.driver, seconds, poll_frequency=0.1).until(condition)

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
        status = support.api(self.url, "/api/state")["recording"]
        self.assertEqual(status["file"], name)
        self.assertGreater(status["rows"], 20)

        self.driver.find_element("id", "record").click()
        self.wait(lambda d: not d.find_element("id", "recording").is_displayed())
        self.assertEqual(self.text("record"), "Rec")
        self.assertIsNone(support.api(self.url, "/api/state")["recording"])

        path = os.path.join(self.folder.name, name)
        with open(path) as log:
            self.assertEqual(log.readline(), "# Corvane panel recording, format 1\n")
        replay = subprocess.run([CORVANE, "script", "-"], input="replay %s\nadvance 1\ntokens 769\n" % path,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(replay.returncode, 0, replay.stderr)
        self.assertIn('"769":1', replay.stdout.replace(" ", ""))


if __name__ == "__main__":
    unittest.main()
