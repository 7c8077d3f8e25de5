"""The real panel in headless Chromium: `corvane serve` with the default panel and
the aircraft model on the runway (autopilot heading mode off, engines idle).

- a click on the autopilot's HDG button on the canvas turns its caption green and
  the HSI shows the selected heading, in the pixels the page draws itself, which
  agree with the host's picture of the panel (/panel.png);
- dragging the throttles up the pedestal's slot raises N1;
- two browsers at once see the same panel;
- a bounded barrage of malformed requests and socket messages leaves the server
  answering the page, the state and the live socket.

Usage: live_panel_test.py PATH_TO_corvane
"""
import socket
import sys
import unittest
import urllib.error
import urllib.request

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.support.ui import WebDriverWait

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
PANEL_WIDTH, PANEL_HEIGHT = 1920, 1300
# Panel pixels of the default layout: the autopilot at (745, 24), its HDG button
# at (195, 56, 61, 44); the HSI at (943, 621), its heading texts along the top 36
# pixels; the pedestal at (436, 792), the both-levers slot at (136, 110, 68, 200).
HDG_BUTTON = (745 + 195, 24 + 56, 61, 44)
HSI_TOP = (943 + 15, 621, 417, 36)
SLOT_X, SLOT_TOP = 436 + 136 + 34, 792 + 110


# A window in which the page at ?scale=1 shows the whole panel.
WHOLE_PANEL = "1940,1400"


# Pixels of a panel rectangle on the page's canvas, and the same rectangle of the
# server's snapshot (fetched and decoded by the page), as flat RGBA lists.
REGION_JS = """
const [x, y, w, h] = arguments[0];
const c = document.getElementById('panel');
const s = c.width / %d;
const box = [Math.floor(x * s), Math.floor(y * s), Math.max(1, Math.floor(w * s)), Math.max(1, Math.floor(h * s))];
return Array.from(c.getContext('2d').getImageData(...box).data);
""" % PANEL_WIDTH

SNAPSHOT_JS = """
const [x, y, w, h] = arguments[0];
const done = arguments[arguments.length - 1];
fetch('/panel.png', {cache: 'no-store'}).then((r) => r.blob()).then(createImageBitmap).then((bitmap) => {
  const s = bitmap.width / %d;
  const box = [Math.floor(x * s), Math.floor(y * s), Math.max(1, Math.floor(w * s)), Math.max(1, Math.floor(h * s))];
  const off = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = off.getContext('2d');
  g.drawImage(bitmap, 0, 0);
  done(Array.from(g.getImageData(...box).data));
}).catch((e) => done(String(e)));
""" % PANEL_WIDTH


def green_pixels(rgba):
    return sum(1 for i in range(0, len(rgba), 4) if rgba[i + 1] > 120 and rgba[i + 1] > rgba[i] + 50
               and rgba[i + 1] > rgba[i + 2] + 50)


def agree(a, b):
    """The page's pixels and the host's agree: the same size, a mean difference of at
    most 2 levels a channel and 97 % of the pixels within 24 levels (small regions
    are mostly text, whose edges the two draw a little differently)."""
    if not isinstance(a, list) or not isinstance(b, list) or len(a) != len(b) or not a:
        return False
    pixels = range(0, len(a), 4)
    total = sum(abs(a[i + k] - b[i + k]) for i in pixels for k in range(3))
    within = sum(1 for i in pixels if max(abs(a[i + k] - b[i + k]) for k in range(3)) <= 24)
    return total / (3 * len(pixels)) <= 2 and within / len(pixels) >= 0.97


class LivePanelTest(support.Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start([CORVANE, "serve", *support.SERVE_OPTIONS, "--scenario", "runway"], WHOLE_PANEL)

    def token(self, token_id):
        return self.api("/api/state")["tokens"].get(str(token_id), 0)

    def open_page(self, driver, path="?scale=1"):
        return support.open_panel(driver, self.url + path)

    def restart(self):
        self.api("/api/control", {"scenario": "runway", "restart": True, "pause": False})
        WebDriverWait(self.driver, 10, poll_frequency=0.1).until(
            lambda d: self.api("/api/state")["simulated_time"] < 5 and self.token(106) == 0)

    def client_point(self, driver, x, y):
        box = driver.execute_script("const r = document.getElementById('panel').getBoundingClientRect();"
                                    "return [r.left, r.top, r.width, r.height];")
        return (int(round(box[0] + (x + 0.5) / PANEL_WIDTH * box[2])),
                int(round(box[1] + (y + 0.5) / PANEL_HEIGHT * box[3])))

    def click(self, driver, x, y):
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(*self.client_point(driver, x, y))
        actions.pointer_action.pointer_down()
        actions.pointer_action.pointer_up()
        actions.perform()

    def region(self, driver, rect):
        return driver.execute_script(REGION_JS, list(rect))

    def snapshot_region(self, driver, rect):
        return driver.execute_async_script(SNAPSHOT_JS, list(rect))

    def test_hdg_click_turns_the_caption_green_and_the_hsi_shows_the_selected_heading(self):
        self.restart()
        driver = self.driver
        wait = self.open_page(driver)
        caption_before = green_pixels(self.region(driver, HDG_BUTTON))
        hsi_before = self.region(driver, HSI_TOP)
        self.click(driver, HDG_BUTTON[0] + 30, HDG_BUTTON[1] + 22)
        wait.until(lambda d: self.token(106) == 1)
        wait.until(lambda d: green_pixels(self.region(d, HDG_BUTTON)) > caption_before + 40)
        hsi = [t["text"] for m in self.api("/api/state")["modules"] if m["module"] == "Tq3_HSI"
               for t in m["elements"] if t["kind"] == "string" and not t["hidden"] and t["text"].startswith("HDG")]
        self.assertEqual(hsi, ["HDG 270"])
        # The page's pixels of the HSI's heading line changed and equal what the
        # renderer drew (the server's snapshot), however many frames it took.
        wait.until(lambda d: self.region(d, HSI_TOP) != hsi_before)
        wait.until(lambda d: agree(self.region(d, HSI_TOP), self.snapshot_region(d, HSI_TOP)))
        wait.until(lambda d: agree(self.region(d, HDG_BUTTON), self.snapshot_region(d, HDG_BUTTON)))

    def test_dragging_the_throttles_up_raises_n1(self):
        self.restart()
        driver = self.driver
        wait = self.open_page(driver)
        idle = self.token(626)
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(*self.client_point(driver, SLOT_X, SLOT_TOP + 112))
        actions.pointer_action.pointer_down()
        for y in range(110, 10, -10):
            actions.pointer_action.move_to_location(*self.client_point(driver, SLOT_X, SLOT_TOP + y))
            actions.pointer_action.pause(0.05)
        actions.pointer_action.pointer_up()
        actions.perform()
        wait.until(lambda d: self.token(128) > 12000 and self.token(163) > 12000)
        wait.until(lambda d: self.token(626) > idle + 10 and self.token(645) > idle + 10)

    def test_two_browsers_see_the_same_panel(self):
        self.restart()
        first = self.driver
        second = support.chromium(WHOLE_PANEL)
        try:
            self.open_page(first)
            wait = self.open_page(second)
            wait.until(lambda d: d.find_element("id", "viewers").text == "2")
            self.click(first, HDG_BUTTON[0] + 30, HDG_BUTTON[1] + 22)
            wait.until(lambda d: self.token(106) == 1)
            for driver in (first, second):
                WebDriverWait(driver, 20, poll_frequency=0.1).until(
                    lambda d: agree(self.region(d, HDG_BUTTON), self.snapshot_region(d, HDG_BUTTON)))
            self.assertEqual(self.region(first, HDG_BUTTON), self.region(second, HDG_BUTTON))
            self.assertGreater(green_pixels(self.region(second, HDG_BUTTON)), 40)
        finally:
            second.quit()

    def test_a_barrage_of_malformed_input_leaves_the_server_serving(self):
        driver = self.driver
        wait = self.open_page(driver)
        host, port = self.url.split("//")[1].rstrip("/").split(":")
        garbage = [
            b"GARBAGE\r\n\r\n",
            b"GET / HTTP/9.9\r\n\r\n",
            b"POST /api/mouse HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n{",
            b"GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n",
            b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
            b"GET /api/state HTTP/1.1\r\n" + b"X-Many: 1\r\n" * 200 + b"\r\n",
            b"POST /api/control HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n\xff\xfe\x00{}",
            b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  # a TLS hello
        ]
        for round_number in range(25):
            for payload in garbage:
                with socket.create_connection((host, int(port)), timeout=5) as s:
                    try:
                        s.sendall(payload)
                        s.settimeout(5)
                        s.recv(4096)
                    except OSError:
                        pass  # a close is an answer too
        bad_bodies = ["{", "[]", '{"x":1e999,"y":0,"action":"press"}', '{"x":-1,"y":0,"action":"press"}',
                      '{"x":10,"y":10,"action":"explode"}', '{"scenario":"../../etc/passwd"}',
                      '{"source":{"command":"seek","value":"NaN"}}', '{"scale":1e308}']
        for body in bad_bodies * 5:
            for path in ("/api/mouse", "/api/control"):
                request = urllib.request.Request(self.url + path.lstrip("/"), data=body.encode(),
                                                 headers={"Content-Type": "application/json"})
                with self.assertRaises(urllib.error.HTTPError) as refused:
                    urllib.request.urlopen(request, timeout=10)
                self.assertEqual(refused.exception.code, 400, (path, body))
        # Malformed socket messages from the page's own origin, on sockets of their own:
        # each bad text message is answered with an error; then an oversized or a binary
        # message closes that socket. Driven by the answers, with no clock involved.
        driver.set_script_timeout(120)
        answers = driver.execute_async_script("""
          const done = arguments[arguments.length - 1];
          const bad = ['{', 'null', '[]', '{"type":7}', '{"type":"mouse","x":"a"}', '{"type":"key"}',
                       '{"type":"control","command":{"scale":"huge"}}'];
          const results = [];
          for (let i = 0; i < 4; ++i) {
            const ws = new WebSocket(location.origin.replace('http', 'ws') + '/ws');
            let errors = 0;
            ws.onopen = () => bad.forEach((m) => ws.send(m));
            ws.onmessage = (e) => {
              if (typeof e.data !== 'string' || JSON.parse(e.data).type !== 'error') return;
              if (++errors === bad.length) ws.send(i % 2 ? new Uint8Array([1, 2, 3]) : 'x'.repeat(100000));
            };
            ws.onclose = () => { results.push(errors); if (results.length === 4) done(results); };
          }
        """)
        self.assertEqual(answers, [7, 7, 7, 7])
        # Still serving: the page, the state, and this page's own socket.
        with urllib.request.urlopen(self.url, timeout=10) as answer:
            self.assertEqual(answer.status, 200)
        self.assertIn("modules", self.api("/api/state"))
        sequence = int(driver.execute_script("return document.getElementById('panel').dataset.sequence"))
        self.api("/api/control", {"lighting": "night"})
        try:
            wait.until(lambda d: int(d.execute_script("return document.getElementById('panel').dataset.sequence"))
                       > sequence)
            self.assertEqual(driver.find_element("id", "link").text, "live")
        finally:
            self.api("/api/control", {"lighting": "day"})


if __name__ == "__main__":
    unittest.main()
