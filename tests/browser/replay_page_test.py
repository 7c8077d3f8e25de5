"""A recorded flight in headless Chromium: `corvane serve --replay LOG` with the
default panel and a small G1000 log written here (ten minutes from 12:00:00, one
row a second, the airspeed 100 kt plus a tenth of a knot a second).

- the page shows the recording's controls and its own clock, which runs;
- the bar's one Pause stops the recording while the panel's frames go on, and
  shows the recording's own state however it was paused;
- a seek on the timeline moves the recording, its clock and the gauges;
- a typed time (the recording's clock, or seconds) goes there, and a time
  outside the recording or malformed is said so;
- hovering on the timeline shows the time under the pointer;
- the speed chooser changes the playback speed;
- a click on the panel says that a recording cannot answer it;
- at 1280 px the bar stays one line with a long log name, cut with an ellipsis,
  and while the flight is recorded (the Rec button then shows the length).

Every wait is bounded and driven by what the page and the server show (frame
numbers, texts), never by the clock.

Usage: replay_page_test.py PATH_TO_corvane
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
AIRSPEED_READOUT = 6  # the standby airspeed indicator's figures
HDG_BUTTON = (970, 102)  # the autopilot's HDG button, in the default panel's pixels
LONG_NAME = ("2022-04-17 N123AB cross-country from Lakeview Municipal to Harbour Springs with two touch-and-goes "
             "and the long way home over the lake.csv")


def write_log(folder):
    path = os.path.join(folder, "ten-minutes.csv")
    with open(path, "w") as log:
        log.write('#airframe_info, log_version="1.03"\n#yyy-mm-dd, hh:mm:ss, hh:mm, kt\n'
                  "  Lcl Date, Lcl Time, UTCOfst,     IAS\n")
        for t in range(601):
            log.write("2022-04-17, %02d:%02d:%02d,  +00:00, %7.2f\n" % (12 + t // 3600, t // 60 % 60, t % 60,
                                                                      100 + 0.1 * t))
    return path


class Page(support.Page):
    """What the tests of a replay's page share: support.Page's, the server of a
    log in a folder of its own, the source's state, and the page opened on a
    restarted recording."""

    @classmethod
    def serve(cls, log, window_size, *options):
        """Serves LOG (a path in cls.folder) with OPTIONS to a Chromium window of WINDOW_SIZE ("W,H")."""
        cls.start([CORVANE, "serve", *support.SERVE_OPTIONS, "--replay", log, *options], window_size)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.folder.cleanup()

    def source(self):
        return self.api("/api/state")["source"]

    def open_page(self):
        self.api("/api/control", {"restart": True, "pause": False})
        support.open_panel(self.driver, self.url)
        self.wait(lambda d: d.find_element("id", "replay").is_displayed())


class ReplayPageTest(Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.serve(write_log(cls.folder.name), "1400,900")

    def airspeed(self):
        for module in self.api("/api/state")["modules"]:
            if module["module"] == "Corvane_BckupAirspeed":
                return module["elements"][AIRSPEED_READOUT]["text"]
        raise AssertionError("no standby airspeed indicator")

    def pause(self):
        self.driver.find_element("id", "pause").click()
        self.wait(lambda d: self.text("pause") == "Play" and not self.source()["playing"])

    def seek_on_timeline(self, seconds):
        # As a user's drag ends: the slider's value, then its change event.
        self.driver.execute_script(
            "const t = document.getElementById('timeline'); t.value = arguments[0];"
            "t.dispatchEvent(new Event('input')); t.dispatchEvent(new Event('change'));", seconds)

    def test_the_page_shows_the_recordings_clock_and_it_runs(self):
        self.open_page()
        self.assertEqual(self.text("pause"), "Pause")  # playing: the button offers to pause
        self.wait(lambda d: self.text("rec-clock").startswith("12:0"))
        first = self.text("rec-clock")
        self.wait(lambda d: self.text("rec-clock") > first)
        self.assertRegex(self.text("rec-time"), r"^00:0\d:\d\d / 00:10:00$")

    def test_one_pause_stops_the_recording_while_the_frames_go_on(self):
        self.open_page()
        self.assertEqual(len(self.driver.find_elements("css selector", "#bar button[id=play]")), 0)
        self.wait(lambda d: self.source()["time"] > 0)
        self.pause()
        self.assertTrue(self.api("/api/state")["paused"])
        held = self.source()["time"]
        clock = self.text("rec-clock")
        frame = self.api("/api/state")["frame"]
        self.wait(lambda d: self.api("/api/state")["frame"] >= frame + 20)
        self.assertEqual(self.source()["time"], held)
        self.assertEqual(self.text("rec-clock"), clock)
        # Play goes on from there.
        self.driver.find_element("id", "pause").click()
        self.wait(lambda d: self.source()["time"] > held)
        self.wait(lambda d: self.text("pause") == "Pause")
        # The recording paused by its own command shows on the same button.
        self.api("/api/control", {"source": {"command": "pause"}})
        self.wait(lambda d: self.text("pause") == "Play")
        self.api("/api/control", {"source": {"command": "play"}})
        self.wait(lambda d: self.text("pause") == "Pause")

    def test_a_seek_moves_the_recording_its_clock_and_the_gauges(self):
        self.open_page()
        self.pause()  # so the seek stays where it lands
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

    def go_to(self, text):
        field = self.driver.find_element("id", "go-to")
        field.clear()
        field.send_keys(text, Keys.ENTER)

    def test_a_typed_time_goes_there_and_one_the_recording_lacks_is_said_so(self):
        self.open_page()
        self.pause()
        self.go_to("12:05:00")
        self.wait(lambda d: self.source()["time"] == 300)
        self.wait(lambda d: self.text("rec-clock") == "12:05:00")
        self.go_to("42.5")
        self.wait(lambda d: self.source()["time"] == 42.5)
        self.assertTrue(self.driver.find_element("id", "notice").get_attribute("hidden"))
        for typed, message in (
                ("13:05:00", '"13:05:00" is outside the recording (12:00:00 to 12:10:00)'),
                ("700", '"700" is outside the recording (0 to 600.00 s)'),
                ("12:5", '"12:5" is neither seconds from the start nor a time of day HH:MM:SS'),
                ("12:61:00", '"12:61:00" is not a time of day HH:MM:SS'),
                ("-3", '"-3" is neither seconds from the start nor a time of day HH:MM:SS')):
            with self.subTest(typed=typed):
                self.go_to(typed)
                self.wait(lambda d: self.text("notice") == message)
                self.assertIn("bad", self.driver.find_element("id", "go-to").get_attribute("class"))
                self.assertEqual(self.source()["time"], 42.5)

    def test_hovering_on_the_timeline_shows_the_time_under_the_pointer(self):
        self.open_page()
        timeline = self.driver.find_element("id", "timeline")
        width = timeline.rect["width"]
        self.assertGreater(width, 200)  # the timeline takes the room the bar has left
        for share in (0.25, 0.5, 0.9):
            with self.subTest(share=share):
                # The thumb's centre runs from 6 px in to 6 px before the end.
                x = 6 + share * (width - 12)
                ActionChains(self.driver).move_to_element_with_offset(timeline, x - width / 2, 0).perform()
                self.wait(lambda d: d.find_element("id", "timeline-tip").is_displayed())
                clock, offset = re.fullmatch(r"(\d\d:\d\d:\d\d) · (\d\d:\d\d:\d\d)",
                                             self.text("timeline-tip")).groups()
                seconds = lambda text, base: sum(int(p) * f for p, f in zip(text.split(":"), (3600, 60, 1))) - base
                # The driver puts the pointer on whole pixels from the element's centre (a pixel and
                # a half off at most, both roundings), and the tip shows whole seconds.
                self.assertAlmostEqual(seconds(offset, 0), share * 600, delta=1.5 * 600 / (width - 12) + 1)
                self.assertEqual(seconds(clock, 12 * 3600), seconds(offset, 0))
        ActionChains(self.driver).move_to_element(self.driver.find_element("id", "link")).perform()
        self.wait(lambda d: not d.find_element("id", "timeline-tip").is_displayed())

    def test_a_click_on_the_panel_says_the_recording_cannot_answer(self):
        self.open_page()
        self.assertFalse(self.driver.find_element("id", "notice").is_displayed())
        canvas = self.driver.find_element("id", "panel")
        box = canvas.rect
        x = (HDG_BUTTON[0] + 0.5) / 1920 * box["width"] - box["width"] / 2
        y = (HDG_BUTTON[1] + 0.5) / 1300 * box["height"] - box["height"] / 2
        ActionChains(self.driver).move_to_element_with_offset(canvas, x, y).click().perform()
        self.wait(lambda d: d.find_element("id", "notice").is_displayed())
        self.assertEqual(self.text("notice"), "A recording cannot answer the panel's controls: it plays what was flown.")


class LongNameTest(Page, unittest.TestCase):
    """The bar at 1280 px with a log whose name is long."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        log = os.path.join(cls.folder.name, LONG_NAME)
        shutil.copy(write_log(cls.folder.name), log)
        cls.serve(log, "1280,800", "--recordings", cls.folder.name)

    def test_the_bar_stays_one_line_and_cuts_the_name_with_an_ellipsis(self):
        self.open_page()
        self.assertEqual(self.driver.execute_script("return window.innerWidth"), 1280)
        name = self.driver.find_element("id", "rec-name")
        self.wait(lambda d: name.get_attribute("title").endswith(LONG_NAME))
        self.assertTrue(self.driver.execute_script(
            "const n = arguments[0]; return n.scrollWidth > n.clientWidth && "
            "getComputedStyle(n).textOverflow === 'ellipsis'", name))
        self.assert_one_line()
        # Recording: the button shows the recorded length, the file's name is in its tooltip.
        record = self.driver.find_element("id", "record")
        self.assertEqual((record.text, record.get_attribute("aria-label")), ("", "Record the flight"))
        record.click()
        self.wait(lambda d: re.fullmatch(r"0:0[1-9]", record.text))
        self.assertRegex(record.get_attribute("title"), r"corvane-\d{8}-\d{6}\.csv")
        self.assert_one_line()
        record.click()
        self.wait(lambda d: record.text == "")
        self.assertEqual(len(os.listdir(self.folder.name)), 3)  # the two logs and the recording

    def assert_one_line(self):
        """Every shown item of the bar on one line, inside the window."""
        items = self.driver.execute_script(
            "return [...document.querySelectorAll('#bar > *, #replay > *')]"
            ".filter((e) => e.offsetParent && e.id !== 'replay')"
            ".map((e) => { const r = e.getBoundingClientRect(); return [e.id || e.className, r.top, r.bottom, r.right]; })")
        self.assertGreater(len(items), 10)
        middles = [(top + bottom) / 2 for _, top, bottom, _ in items]
        self.assertLess(max(middles) - min(middles), 4, items)
        self.assertLessEqual(max(right for *_, right in items), 1280, items)
        self.assertLess(self.driver.find_element("id", "bar").rect["height"], 50)
        self.assertGreater(self.driver.find_element("id", "timeline").rect["width"], 150)

if __name__ == "__main__":
    unittest.main()
