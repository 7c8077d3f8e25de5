"""The page in headless Chromium against corvane-serve-demo's fake panel: the
panel appears on the canvas, a click reaches the panel's input queue at the
panel pixel under the pointer, and the changed pixels come back to the canvas.

Usage: page_test.py PATH_TO_corvane-serve-demo
"""
import sys
import unittest

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.support.ui import WebDriverWait

import support

DEMO = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane-serve-demo"
PANEL_WIDTH, PANEL_HEIGHT = 480, 320


class PageTest(support.Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start([DEMO, *support.SERVE_OPTIONS], "1000,700")

    def state(self):
        return self.api("api/state")

    def canvas_pixel(self, x, y):
        return self.driver.execute_script(
            "const c = document.getElementById('panel');"
            "const s = c.width / arguments[2];"
            "return Array.from(c.getContext('2d').getImageData(Math.floor((arguments[0] + 0.5) * s),"
            " Math.floor((arguments[1] + 0.5) * s), 1, 1).data);", x, y, PANEL_WIDTH)

    def test_click_reaches_the_panel_pixel_and_comes_back_drawn(self):
        driver = self.driver
        driver.get(self.url)
        wait = WebDriverWait(driver, 20, poll_frequency=0.1)
        wait.until(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
        self.assertEqual(driver.find_element("id", "link").text, "live")
        box = driver.execute_script("const r = document.getElementById('panel').getBoundingClientRect();"
                                    "return [r.left, r.top, r.width, r.height];")
        target = (300, 170)  # a panel pixel away from the hot spots of the top row
        client = (box[0] + (target[0] + 0.5) / PANEL_WIDTH * box[2],
                  box[1] + (target[1] + 0.5) / PANEL_HEIGHT * box[3])
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(int(round(client[0])), int(round(client[1])))
        actions.pointer_action.pointer_down()
        actions.pointer_action.pointer_up()
        actions.perform()
        # The fake panel lists the mouse actions it took; wait (bounded) for the press.
        pressed = wait.until(lambda d: [m for m in self.state()["mouse"] if m["action"] == "press"])
        press = pressed[-1]
        self.assertEqual(press["window"], 0)
        # Whole CSS pixels against panel pixels: within one pixel of the target.
        self.assertLessEqual(abs(press["x"] - target[0]), 1, press)
        self.assertLessEqual(abs(press["y"] - target[1]), 1, press)
        wait.until(lambda d: [m for m in self.state()["mouse"] if m["action"] == "release"])
        # The panel marks a press with white; the marker reaches the canvas.
        wait.until(lambda d: self.canvas_pixel(press["x"], press["y"]) == [255, 255, 255, 255])

    def test_hover_shows_the_cursor_and_tooltip(self):
        driver = self.driver
        driver.get(self.url)
        wait = WebDriverWait(driver, 20, poll_frequency=0.1)
        wait.until(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
        canvas = driver.find_element("id", "panel")
        box = driver.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width];",
                                    canvas)
        scale = box[2] / PANEL_WIDTH
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(int(box[0] + 30 * scale), int(box[1] + 30 * scale))
        actions.pointer_action.move_to_location(int(box[0] + 40 * scale), int(box[1] + 40 * scale))
        actions.perform()
        wait.until(lambda d: canvas.value_of_css_property("cursor") == "pointer")
        tooltip = driver.find_element("id", "tooltip")
        wait.until(lambda d: tooltip.is_displayed())
        self.assertEqual(tooltip.text, "Top left")


if __name__ == "__main__":
    unittest.main()
