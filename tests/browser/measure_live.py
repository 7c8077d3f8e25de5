"""Measures the live panel on loopback and prints the figures (nothing is asserted):

- a click's round trip: from the page sending a press on the autopilot's HDG
  button to the HDG caption's pixels changing on the page's canvas;
- bytes per second per viewer with the aircraft model in cruise, at the page's
  scale and at scale 1;
- the panel's frame rate with 1 and with 8 viewers (`--fps` asked: 30).

Usage: measure_live.py PATH_TO_corvane [SECONDS_PER_FIGURE]
"""
import statistics
import sys
import time

from selenium.webdriver.support.ui import WebDriverWait

from support import api, chromium, start_server

CORVANE = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 10
PANEL_WIDTH = 1920
HDG_BUTTON = (745 + 195, 24 + 56, 61, 44)




def frame_rate(url, seconds):
    first = api(url, "api/state")
    start = time.monotonic()
    time.sleep(seconds)
    last = api(url, "api/state")
    return (last["frame"] - first["frame"]) / (time.monotonic() - start)


ROUND_TRIP_JS = """
const [x, y, w, h] = arguments[0];
const done = arguments[arguments.length - 1];
const c = document.getElementById('panel');
const s = c.width / %d;
const box = [Math.floor(x * s), Math.floor(y * s), Math.max(1, Math.floor(w * s)), Math.max(1, Math.floor(h * s))];
const pixels = () => c.getContext('2d').getImageData(...box).data.join(',');
const before = pixels();
const start = performance.now();
send({type: 'mouse', action: 'press', x: x + Math.floor(w / 2), y: y + Math.floor(h / 2)});
send({type: 'mouse', action: 'release', x: x + Math.floor(w / 2), y: y + Math.floor(h / 2)});
let frames = 0;
const look = () => {
  if (pixels() !== before) return done(performance.now() - start);
  if (++frames > 600) return done(-1);
  requestAnimationFrame(look);
};
requestAnimationFrame(look);
""" % PANEL_WIDTH

COUNT_BYTES_JS = """
window.measured = {bytes: 0, frames: 0};
socket.addEventListener('message', (e) => {
  if (typeof e.data !== 'string') { window.measured.bytes += e.data.byteLength; ++window.measured.frames; }
});
"""

EXTRA_VIEWERS_JS = """
window.extra = [];
for (let i = 0; i < arguments[0]; ++i) {
  const ws = new WebSocket(location.href.replace('http', 'ws') + 'ws');
  ws.binaryType = 'arraybuffer';
  ws.onopen = () => ws.send(JSON.stringify({type: 'control', command: {scale: arguments[1]}}));
  window.extra.push(ws);
}
"""


def main():
    server, url = start_server([CORVANE, "serve", "--port", "0", "--scenario", "cruise", "--fps", "30"])
    driver = chromium("1000,700")
    driver.set_script_timeout(60)
    try:
        print("no viewer: %.1f frames/s" % frame_rate(url, SECONDS / 2))
        driver.get(url)
        wait = WebDriverWait(driver, 30, poll_frequency=0.2)
        wait.until(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
        wait.until(lambda d: api(url, "api/state")["scales"][0] != 1)  # the page's own scale
        time.sleep(1)
        scale = api(url, "api/state")["scales"][0]

        trips = []
        for _ in range(10):
            trips.append(driver.execute_async_script(ROUND_TRIP_JS, list(HDG_BUTTON)))
            time.sleep(0.3)
        good = [t for t in trips if t >= 0]
        print("click round trip to changed pixels: median %.0f ms, min %.0f, max %.0f (%d clicks)"
              % (statistics.median(good), min(good), max(good), len(good)))

        for asked in (scale, 1.0):
            driver.execute_script("send({type: 'control', command: {scale: arguments[0]}})", asked)
            time.sleep(1.5)
            driver.execute_script(COUNT_BYTES_JS)
            rate = frame_rate(url, SECONDS)
            measured = driver.execute_script("return window.measured")
            print("1 viewer at scale %.2f: %.1f frames/s, %.0f KB/s to the viewer (%.1f frames/s received)"
                  % (asked, rate, measured["bytes"] / SECONDS / 1024, measured["frames"] / SECONDS))
        driver.execute_script("send({type: 'control', command: {scale: arguments[0]}})", scale)
        time.sleep(1.5)
        driver.execute_script(EXTRA_VIEWERS_JS, 7, scale)
        WebDriverWait(driver, 30, poll_frequency=0.2).until(lambda d: api(url, "api/state")["viewers"] == 8)
        time.sleep(1)
        driver.execute_script(COUNT_BYTES_JS)
        rate = frame_rate(url, SECONDS)
        measured = driver.execute_script("return window.measured")
        print("8 viewers at scale %.2f: %.1f frames/s, %.0f KB/s to each viewer"
              % (scale, rate, measured["bytes"] / SECONDS / 1024))
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=20)


if __name__ == "__main__":
    main()
