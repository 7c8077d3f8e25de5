"""The live panel in a user's hands, in headless Chromium against `corvane serve`
with the aircraft model:

- choosing a scenario starts it, the chooser keeps it and shows its description;
- moving the throttle in `tour` hands the controls over ("You have control"),
  the lever stays where it was put, and Restart gives the timetable back;
- cold and dark, started from the page's systems strip and keys, reaches idle
  on both engines;
- full screen hides the bar, a tap at the top shows it again;
- a wheel notch over the heading knob moves the bug one degree, and a held
  knob speeds up;
- two windows of the per-instrument layout on two pages at once, each titled.

Usage: hands_on_page_test.py PATH_TO_corvane
"""
import os
import sys
import time
import unittest

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.support.ui import Select, WebDriverWait

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Panel pixels of the default layout: the autopilot at (745, 24), its heading
# knob's decreasing half at (210, 130); the pedestal at (436, 792), its
# both-levers slot at (136, 110, 68, 200).
HEADING_KNOB = (745 + 210, 24 + 130)
SLOT_X, SLOT_TOP = 436 + 136 + 34, 792 + 110
SELECTED_HEADING, THROTTLE_LEVER, N1 = "107", "128", ("626", "645")


def serve(*arguments):
    return [CORVANE, "serve", *support.SERVE_OPTIONS, *arguments]


class HandsOnPage(support.Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start(serve("--scenario", "cruise"), "1940,1400")  # the whole panel at ?scale=1

    def state(self):
        return self.api("api/state")

    def token(self, token):
        return self.state()["tokens"][token]

    def open(self, path="?scale=1"):
        self.driver.get(self.url + path)
        self.wait(lambda d: self.driver.execute_script("return document.getElementById('panel').dataset.sequence"))
        self.wait(lambda d: self.driver.find_element("id", "link").text == "live")
        self.wait(lambda d: len(Select(self.driver.find_element("id", "scenario")).options) > 1)

    def choose(self, name):
        Select(self.driver.find_element("id", "scenario")).select_by_value(name)
        self.wait(lambda d: self.state()["scenario"] == name)

    def client(self, x, y):
        """The page's client point of a panel pixel's centre."""
        return self.driver.execute_script(
            "const r = document.getElementById('panel').getBoundingClientRect();"
            "return [r.left + (arguments[0] + 0.5) * r.width / 1920, r.top + (arguments[1] + 0.5) * r.height / 1300];",
            x, y)

    def pointer(self, *steps):
        """Pointer steps: ("move", x, y) in panel pixels, ("down",), ("up",), ("pause", s)."""
        actions = ActionBuilder(self.driver)
        for step in steps:
            if step[0] == "move":
                cx, cy = self.client(step[1], step[2])
                actions.pointer_action.move_to_location(int(cx), int(cy))
            elif step[0] == "down":
                actions.pointer_action.pointer_down()
            elif step[0] == "up":
                actions.pointer_action.pointer_up()
            else:
                actions.pointer_action.pause(step[1])
        actions.perform()

    def test_choosing_a_scenario_starts_it_and_the_chooser_keeps_it(self):
        self.open()
        self.choose("runway")
        chooser = self.driver.find_element("id", "scenario")
        self.driver.execute_script("document.activeElement.blur()")  # the chooser loses the focus
        time.sleep(1.5)
        self.assertEqual(chooser.get_attribute("value"), "runway")
        self.assertIn("runway 27", self.driver.find_element("id", "scenario-about").text)
        # Restart starts the one shown again.
        self.wait(lambda d: self.state()["simulated_time"] > 2)
        self.driver.find_element("id", "restart").click()
        self.wait(lambda d: self.state()["simulated_time"] < 1.5)
        self.assertEqual(self.state()["scenario"], "runway")

    def test_moving_the_throttle_in_the_tour_hands_over_control(self):
        self.open()
        self.choose("tour")
        handover = self.driver.find_element("id", "handover")
        self.wait(lambda d: self.state()["source"]["timetable"] == "running")
        self.assertFalse(handover.is_displayed())
        # The throttles dragged to the bottom of their slot: idle.
        self.pointer(("move", SLOT_X, SLOT_TOP + 100), ("down",), ("move", SLOT_X, SLOT_TOP + 150),
                     ("move", SLOT_X, SLOT_TOP + 199), ("up",))
        self.wait(lambda d: handover.is_displayed())
        self.assertEqual(handover.text, "You have control")
        self.assertEqual(self.state()["source"]["timetable"], "handed over")
        lever = self.token(THROTTLE_LEVER)
        self.assertLess(lever, 16384 / 4)
        time.sleep(4)  # the tour's timetable moved the levers within 3 s
        self.assertEqual(self.token(THROTTLE_LEVER), lever)
        self.driver.find_element("id", "restart").click()
        self.wait(lambda d: self.state()["source"]["timetable"] == "running")
        self.wait(lambda d: not handover.is_displayed())

    def test_cold_and_dark_started_from_the_page_reaches_idle_on_both_engines(self):
        self.open()
        self.choose("cold-and-dark")
        strip = lambda name: self.driver.find_element("id", "systems-" + name)
        self.wait(lambda d: strip("battery").is_displayed())
        self.assertEqual([self.token(n) for n in N1], [0, 0])
        strip("battery").click()
        self.wait(lambda d: self.state()["source"]["battery"])
        # The page lights the button from the next status it reads.
        self.wait(lambda d: "on" in strip("battery").get_attribute("class").split(), 5)
        # Engine 1 by the strip, engine 2 by its keys (W its fuel lever, 2 its starter).
        strip("fuel1").click()
        strip("starter1").click()
        self.wait(lambda d: self.token(N1[0]) >= 54, 90)
        canvas = self.driver.find_element("id", "panel")
        canvas.send_keys("w")
        canvas.send_keys("2")
        self.wait(lambda d: self.state()["source"]["engines"][1]["starter"])
        self.wait(lambda d: self.token(N1[1]) >= 54, 90)
        engines = self.state()["source"]["engines"]
        self.assertEqual([e["running"] for e in engines], [True, True])
        self.assertEqual([e["starter"] for e in engines], [False, False])  # off by themselves at 50 % N1
        self.wait(lambda d: "running" in strip("starter2").get_attribute("class").split(), 5)

    def test_full_screen_hides_the_bar_and_a_tap_at_the_top_shows_it(self):
        self.open("")
        bar = self.driver.find_element("id", "bar")
        # The stage takes the whole window (the browser's full screen, where it
        # grants one, may change the window's size).
        stage_fills_window = lambda: self.driver.execute_script(
            "return Math.abs(document.getElementById('stage').getBoundingClientRect().height - innerHeight) < 1")
        self.assertFalse(stage_fills_window())
        self.driver.find_element("id", "full-screen").click()
        self.wait(lambda d: not bar.is_displayed())
        self.wait(lambda d: stage_fills_window())
        self.driver.find_element("id", "reveal").click()
        self.wait(lambda d: bar.is_displayed())
        self.driver.find_element("id", "full-screen").click()  # "Leave full screen", on the bar shown
        self.wait(lambda d: self.driver.execute_script("return !document.body.classList.contains('full-screen')"))
        self.assertTrue(bar.is_displayed())

    def test_a_wheel_notch_turns_the_heading_bug_one_degree_and_a_held_knob_speeds_up(self):
        self.open()
        self.choose("cruise")
        before = self.token(SELECTED_HEADING)
        cx, cy = self.client(*HEADING_KNOB)
        self.driver.execute_script(
            "document.getElementById('panel').dispatchEvent(new WheelEvent('wheel',"
            " {deltaY: -100, clientX: arguments[0], clientY: arguments[1], bubbles: true, cancelable: true}));",
            cx, cy)
        self.wait(lambda d: self.token(SELECTED_HEADING) != before)
        time.sleep(0.5)
        self.assertEqual((self.token(SELECTED_HEADING) - before) % 360, 1)
        # Held for 2 s: 1 step a 100 ms would be some 20 steps; the host's rule
        # gives about 110 (1 + held_steps(2000)).
        before = self.token(SELECTED_HEADING)
        self.pointer(("move", *HEADING_KNOB), ("down",), ("pause", 2.0), ("up",))
        time.sleep(0.5)
        turned = (before - self.token(SELECTED_HEADING)) % 360
        self.assertGreater(turned, 60)
        self.assertLess(turned, 140)

    def test_the_hot_spots_tooltip_names_it_beside_the_gauges_tooltip(self):
        self.open()
        self.pointer(("move", HEADING_KNOB[0], HEADING_KNOB[1] + 1), ("move", *HEADING_KNOB))
        tooltip = self.driver.find_element("id", "tooltip")
        self.wait(lambda d: tooltip.is_displayed())
        self.assertEqual(tooltip.text.split("\n"), ["Heading knob, decrease", "Autopilot"])


class PerInstrumentWindows(unittest.TestCase):
    def test_two_windows_of_the_screens_layout_on_two_pages_at_once(self):
        server, url = support.start_server(serve("--panel", os.path.join(ROOT, "panels", "screens.cfg"),
                                                 "--scenario", "cruise"))
        drivers = [support.chromium("800,600"), support.chromium("1000,400")]
        try:
            for driver, path in zip(drivers, ["", "window/3"]):
                driver.get(url + path)
            for driver in drivers:
                WebDriverWait(driver, 30, poll_frequency=0.1).until(
                    lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
            self.assertTrue(drivers[0].title.startswith("Primary Flight Display"))
            self.assertTrue(drivers[1].title.startswith("Pedestal"))
            # A narrow bar keeps the links behind "⋯" (arranged once the first
            # status has filled the bar): one click shows them.
            pedestal = drivers[1]
            WebDriverWait(pedestal, 30, poll_frequency=0.1).until(lambda d: d.find_element("id", "systems").is_displayed())
            if not pedestal.find_element("id", "windows").is_displayed():
                pedestal.find_element("id", "more").click()
            links = [a.text for a in pedestal.find_elements("css selector", "#windows a")]
            self.assertEqual(links, ["Primary Flight Display", "Engine Display", "Standby Instruments"])
            # Each page follows the one stream: both move on.
            first = [int(d.execute_script("return document.getElementById('panel').dataset.sequence")) for d in drivers]
            time.sleep(1)
            later = [int(d.execute_script("return document.getElementById('panel').dataset.sequence")) for d in drivers]
            self.assertTrue(all(b > a for a, b in zip(first, later)), (first, later))
        finally:
            for driver in drivers:
                driver.quit()
            support.stop_server(server)


if __name__ == "__main__":
    unittest.main()
