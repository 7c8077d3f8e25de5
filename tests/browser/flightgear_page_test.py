"""The live panel flown by a fake FlightGear, in headless Chromium: `corvane
serve --flightgear` listens to a fake simulator on loopback that sends the
recorded c172p datagrams and records the property writes it receives. The
gauges show the stream; a real click on the pedestal's gear lever arrives as
the amphibian's gear write; when the stream stops the page says "Data stale"
and the gauges hold their values, and when it resumes they follow it again.

Usage: flightgear_page_test.py PATH_TO_corvane SAMPLE_CSV
Every wait is bounded and waits for a condition, never for a time.
"""
import http.server
import json
import socket
import sys
import threading
import unittest

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.support.ui import WebDriverWait

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
SAMPLE = sys.argv.pop(1) if len(sys.argv) > 1 else "flightgear/samples/c172p-generic-sample.csv"
PANEL_WIDTH, PANEL_HEIGHT = 1920, 1300
# The pedestal (Corvane_ThrottlePanel) sits at (436, 792) on the default
# panel; its gear lever's hot spot is (237, 5) 20 x 62 in the gauge.
GEAR_LEVER = (436 + 247, 792 + 36)
AIRSPEED_MODULE, AIRSPEED_TEXT = "Corvane_Airspeed_PFD", 3


class FakeFlightGear:
    """Sends the sample's datagrams (their clock made to rise) while `sending`
    is set, and records the HTTP property writes it receives."""

    def __init__(self):
        with open(SAMPLE) as sample:
            header = sample.readline().strip().split(",")[1:]
            self.rows = [line.rstrip("\n").split(",")[1:] for line in sample]
        self.column = {name: i for i, name in enumerate(header)}
        # The amphibian's gear down; one airspeed all along (the sample's
        # lie either side of 102.5 kt).
        self.changes = {"gear_down_ctl": "1", "ias_kt": "102.40"}
        self.writes = []
        self.sending = threading.Event()
        self.stopping = threading.Event()
        self.sent = 0
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        self.udp_port = probe.getsockname()[1]
        probe.close()
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
                recorder.writes.append((self.path, json.loads(body)))
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.http_port = self.http.server_address[1]
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.thread = threading.Thread(target=self.send_loop, daemon=True)
        self.thread.start()

    def send_loop(self):
        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        out.bind(("127.0.0.1", 0))
        # 20 datagrams a second while sending; the wait ends at once on stop.
        while not self.stopping.wait(0.05):
            if not self.sending.is_set():
                continue
            fields = list(self.rows[self.sent % len(self.rows)])
            fields[self.column["t_elapsed_s"]] = "%.2f" % (100 + self.sent * 0.05)
            for name, value in self.changes.items():
                fields[self.column[name]] = value
            out.sendto((",".join(fields) + "\n").encode(), ("127.0.0.1", self.udp_port))
            self.sent += 1
        out.close()

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.http.shutdown()


class FlightGearPageTest(support.Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeFlightGear()
        endpoint = "127.0.0.1:%d:%d" % (cls.fake.udp_port, cls.fake.http_port)
        cls.start([CORVANE, "serve", *support.SERVE_OPTIONS, "--flightgear", endpoint, "--aircraft",
                   "c172p-amphibious"], "1200,900")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.fake.close()

    def state(self):
        return self.api("api/state")

    def airspeed_text(self):
        for module in self.state().get("modules", []):
            if module["module"] == AIRSPEED_MODULE:
                return module["elements"][AIRSPEED_TEXT]["text"]
        return None

    def source(self):
        return self.state().get("source") or {}

    def stale_banner(self):
        return self.driver.execute_script(
            "const b = document.getElementById('stale'); return b && !b.hidden ? b.textContent : null;")

    def test_stream_click_stale_and_resume(self):
        driver = self.driver
        wait = WebDriverWait(driver, 30, poll_frequency=0.1)
        driver.get(self.url)
        wait.until(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))

        # Waiting: nothing received, no banner; then the stream is in the gauges.
        self.assertEqual(self.source().get("kind"), "flightgear")
        self.fake.sending.set()
        wait.until(lambda d: self.source().get("receiving"))
        wait.until(lambda d: self.airspeed_text() == "102")
        self.assertIsNone(self.stale_banner())

        # A real click on the gear lever: the amphibian's gear command goes up.
        box = driver.execute_script("const r = document.getElementById('panel').getBoundingClientRect();"
                                    "return [r.left, r.top, r.width, r.height];")
        client = (box[0] + (GEAR_LEVER[0] + 0.5) / PANEL_WIDTH * box[2],
                  box[1] + (GEAR_LEVER[1] + 0.5) / PANEL_HEIGHT * box[3])
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(int(round(client[0])), int(round(client[1])))
        actions.pointer_action.pointer_down()
        actions.pointer_action.pointer_up()
        actions.perform()
        wait.until(lambda d: ("/json/controls/gear/gear-down-command", {"value": False}) in self.fake.writes)

        # The stream stops: the page says so, with the age; the gauges hold.
        self.fake.sending.clear()
        banner = wait.until(lambda d: self.stale_banner())
        self.assertIn("stale", banner.lower())
        self.assertTrue(self.source()["stale"])
        # Stale past 2 s; the status gives the age to a tenth, so 2.04 s reads 2.0.
        self.assertGreaterEqual(self.source()["age"], 2)
        self.assertEqual(self.airspeed_text(), "102", "frozen, not zero")

        # It resumes with another airspeed: the banner goes and the gauge follows.
        self.fake.changes["ias_kt"] = "95.20"
        self.fake.sending.set()
        wait.until(lambda d: self.stale_banner() is None)
        wait.until(lambda d: self.airspeed_text() == "095")
        self.assertTrue(self.source()["receiving"])


if __name__ == "__main__":
    unittest.main()
