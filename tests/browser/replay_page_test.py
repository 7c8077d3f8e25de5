"""A recorded flight in headless Chromium: `corvane serve --replay LOG` with the
default panel and a small G1000 log written here (ten minutes from 12:00:00, one
row a second, the airspeed 100 kt plus a tenth of a knot a second).

- the page shows the recording's controls and its own clock, which runs;
- Pause stops the recording while the panel's frames go on;
- a seek on the timeline moves the recording, its clock and the gauges;
- the speed chooser changes the playback speed.

Every wait is bounded and driven by what the page and the server show (frame
numbers, texts), never by the clock.

Usage: replay_page_test.py PATH_TO_corvane
"""
import os
import sys
import tempfile
import unittest

from selenium.webdriver.support.ui import Select, WebDriverWait

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
AIRSPEED_READOUT = 6  # the standby airspeed indicator's figures


def write_log(folder):
    path = os.path.join(folder, "ten-minutes.csv")
    with open(path, "w") as log:
        log.write('#airframe_info, log_version="1.03"\n#yyy-mm-dd, hh:mm:ss, hh:mm, kt\n'
                  "  Lcl Date, Lcl Time, UTCOfst,     IAS\n")
        for t in range(601):
            log.write("2022-04-17, %02d:%02d:%02d,  +00:00, %7.2f\n" % (12 + t // 3600, t // 60 % 60, t % 60,
                                                                      100 + 0.1 * t))
    return path


class ReplayPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.server, cls.url = support.start_server([CORVANE, "serve", "--bind", "127.0.0.1", "--port", "0", "--fps",
                                                    "20", "--replay", write_log(cls.folder.name)])
        cls.driver = support.chromium("1400,900")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.terminate()
        cls.server.wait(timeout=20)
        cls.folder.cleanup()

    def api(self, path, body=None):
        return support.api(self.url, path, body)

    def source(self):
        return self.api("/api/state")["source"]

    def airspeed(self):
        for module in self.api("/api/state")["modules"]:
            if module["module"] == "Corvane_BckupAirspeed":
                return module["elements"][AIRSPEED_READOUT]["text"]
        raise AssertionError("no standby airspeed indicator")

    def text(self, element_id):
        return self.driver.find_element("id", element_id).text

    def wait(self, condition, seconds=30):
        return WebDriverWait(self.driver, seconds, poll_frequency=0.1).until(condition)

    def open_page(self):
        self.api("/api/control", {"restart": True, "pause": False})
        self.driver.get(self.url)
        self.wait(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
        self.wait(lambda d: d.find_element("id", "link").text == "live")
        self.wait(lambda d: d.find_element("id", "replay").is_displayed())

    def seek_on_timeline(self, seconds):
        # As a user's drag ends: the slider's value, then its change event.
        self.driver.execute_script(
            "const t = document.getElementById('timeline'); t.value = arguments[0];"
            "t.dispatchEvent(new Event('input')); t.dispatchEvent(new Event('change'));", seconds)

    def test_the_page_shows_the_recordings_clock_and_it_runs(self):
        self.open_page()
        self.assertEqual(self.text("play"), "Pause")  # playing: the button offers to pause
        self.wait(lambda d: self.text("rec-clock").startswith("12:0"))
        first = self.text("rec-clock")
        self.wait(lambda d: self.text("rec-clock") > first)
        self.assertRegex(self.text("rec-time"), r"^00:0\d:\d\d / 00:10:00$")

    def test_pause_stops_the_recording_while_the_frames_go_on(self):
        self.open_page()
        self.wait(lambda d: self.source()["time"] > 0)
        self.driver.find_element("id", "play").click()
        self.wait(lambda d: self.text("play") == "Play" and not self.source()["playing"])
        held = self.source()["time"]
        clock = self.text("rec-clock")
        frame = self.api("/api/state")["frame"]
        self.wait(lambda d: self.api("/api/state")["frame"] >= frame + 20)
        self.assertEqual(self.source()["time"], held)
        self.assertEqual(self.text("rec-clock"), clock)
        # Play goes on from there.
        self.driver.find_element("id", "play").click()
        self.wait(lambda d: self.source()["time"] > held)
        self.wait(lambda d: self.text("play") == "Pause")

    def test_a_seek_moves_the_recording_its_clock_and_the_gauges(self):
        self.open_page()
        self.driver.find_element("id", "play").click()  # paused, so the seek stays where it lands
        self.wait(lambda d: not self.source()["playing"])
        self.seek_on_timeline(300)
        self.wait(lambda d: self.source()["time"] == 300)
        self.wait(lambda d: self.text("rec-clock") == "12:05:00")
        self.assertTrue(self.text("rec-time").startswith("00:05:00 / "))
        self.assertEqual(self.airspeed(), "130")
        self.seek_on_timeline(30)
        self.wait(lambda d: self.text("rec-clock") == "12:00:30")
        self.assertEqual(self.airspeed(), "103")

    def test_the_speed_chooser_changes_the_playback_speed(self):
        self.open_page()
        Select(self.driver.find_element("id", "speed")).select_by_value("16")
        self.wait(lambda d: self.source()["speed"] == 16)
        before = self.api("/api/state")
        self.wait(lambda d: self.api("/api/state")["frame"] >= before["frame"] + 10)
        after = self.api("/api/state")
        # Each frame plays 16 times the panel's own time, however long the frames take.
        played = after["source"]["time"] - before["source"]["time"]
        panel_time = after["simulated_time"] - before["simulated_time"]
        self.assertGreater(panel_time, 0)
        self.assertAlmostEqual(played, 16 * panel_time, delta=0.01)

if __name__ == "__main__":
    unittest.main()
