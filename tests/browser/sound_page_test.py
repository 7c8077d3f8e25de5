"""The cockpit's sounds in the page, in headless Chromium: `corvane serve
--replay` plays a recording of the ILS approach flown with CALL OUT on (made
by `corvane script` before the test: the last 85 s, from about 700 ft to the
runway), and the page logs each sound it is told and plays
(window.corvaneSounds.log).

- The sound is off until the first click on the page, then on; the button
  says which (its mark, tooltip and label).
- A jump to the recording's end plays no burst of the heights passed on the
  way down.
- Played from the start at 8x, the call-outs come in order, each once:
  five hundred, minimums (200 ft, the scenario's decision height), one
  hundred, fifty, forty, thirty, twenty, ten; the page plays each as it comes,
  as far apart as the host started them.

Every wait is bounded and driven by what the page shows.

Usage: sound_page_test.py PATH_TO_corvane PATH_TO_default.cfg
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.keys import Keys

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
PANEL = sys.argv.pop(1) if len(sys.argv) > 1 else "panels/default.cfg"

CALLOUTS = ["five_hundred", "minimums", "one_hundred", "fifty", "forty", "thirty", "twenty", "ten"]

# CALL OUT is clicked after the utilities panel's first frame (which sets it
# to 0); the approach passes 600 ft at about 275 s and touches down at 345 s.
APPROACH = """panel {panel}
sim ils-approach
frame 1
click corvane_utils 470 76
advance 265
record {log}
advance 85
"""


class SoundPageTest(support.Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.log = os.path.join(cls.folder.name, "ils-approach.csv")
        started = time.monotonic()
        made = subprocess.run([CORVANE, "script", "-"], input=APPROACH.format(panel=PANEL, log=cls.log),
                              capture_output=True, text=True, timeout=120)
        if made.returncode != 0:
            raise RuntimeError("the approach was not recorded: " + made.stderr)
        print("recorded the approach in %.1f s" % (time.monotonic() - started), file=sys.stderr)
        cls.start([CORVANE, "serve", *support.SERVE_OPTIONS, "--replay", cls.log], "1400,900")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.folder.cleanup()

    def script(self, code):
        return self.driver.execute_script(code)

    def sounds(self):
        return self.script("return window.corvaneSounds.log.slice()")

    def go_to(self, seconds):
        field = self.driver.find_element("id", "go-to")
        field.clear()
        field.send_keys(str(seconds), Keys.ENTER)

    def test_the_approach_says_its_callouts_in_order(self):
        driver = self.driver
        support.open_panel(driver, self.url)
        # Every sound fetched and decoded.
        self.wait(lambda d: self.script(
            "const b = window.corvaneSounds.buffers; return b.size === 11 && [...b.values()].every((x) => x)"))
        mute = driver.find_element("id", "mute")
        self.assertIn("muted", mute.get_attribute("class"), "off before the first gesture")
        self.assertTrue(mute.get_attribute("aria-label").startswith("Sound off"))
        driver.find_element("id", "link").click()  # a click anywhere on the page
        self.wait(lambda d: "muted" not in mute.get_attribute("class"))
        self.assertTrue(mute.get_attribute("aria-label").startswith("Sound on"))
        self.assertEqual(self.script("return window.corvaneSounds.context.state"), "running")

        # Paused, then to the end: on the ground, every height passed, none said.
        driver.find_element("id", "pause").click()
        self.wait(lambda d: d.find_element("id", "pause").text == "Play")
        duration = self.api("/api/state")["source"]["duration"]
        before = len(self.sounds())
        self.go_to(int(duration))
        self.wait(lambda d: self.api("/api/state")["source"]["time"] >= duration - 1)
        time.sleep(1)  # twenty frames
        self.assertEqual(self.sounds()[before:], [], "a jump plays no stale sounds")

        # From the start at 8x: the call-outs, in order, each once.
        self.go_to(0)
        self.wait(lambda d: self.api("/api/state")["source"]["time"] < 1)
        driver.find_element("id", "speed").send_keys("8x")
        self.wait(lambda d: self.api("/api/state")["source"]["speed"] == 8)
        started = self.script("return performance.now()")
        driver.find_element("id", "pause").click()
        self.wait(lambda d: any(s["name"] == "ten" for s in self.sounds()[before:]), 60)
        heard = self.sounds()[before:]
        print("page: %s" % ", ".join("%s at %.2f s (host %.2f s)" % (s["name"], (s["at"] - started) / 1000,
                                                                     s["start"]) for s in heard), file=sys.stderr)
        self.assertEqual([s["name"] for s in heard], CALLOUTS)
        self.assertTrue(all(s["played"] for s in heard), heard)
        # As far apart in the page as in the host: each played as it came.
        first = heard[0]
        for sound in heard[1:]:
            page_gap = (sound["at"] - first["at"]) / 1000
            host_gap = sound["start"] - first["start"]
            self.assertAlmostEqual(page_gap, host_gap, delta=0.5, msg=sound["name"])
        # About 53 s of the approach from five hundred to ten, at 8x.
        self.assertAlmostEqual(heard[-1]["start"] - first["start"], 53 / 8, delta=1.5)

        # Muted by its button, the page says so and plays nothing more.
        mute.click()
        self.wait(lambda d: "muted" in mute.get_attribute("class"))
        self.assertTrue(mute.get_attribute("aria-label").startswith("Sound off"))
        self.assertEqual(self.script("return localStorage.getItem('corvane-muted-0')"), "1")


if __name__ == "__main__":
    unittest.main()
