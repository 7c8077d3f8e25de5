"""Measures the live panel on loopback and prints the figures (nothing is
asserted), the default panel flying the cruise scenario at 20 frames a second:

- bytes a second to one viewer (the page in a 1920 x 1080 window), and the
  first load: everything the page fetched and the socket's first message;
- the server's CPU (user + system, from /proc) with no viewer and with 16
  viewers (plain WebSocket clients in this script that read and discard);
- the page over SECONDS in headless Chromium (software drawing), at 1920 x 1080
  with devicePixelRatio 1 and at 1024 x 768 with devicePixelRatio 2: state
  messages received and drawn, the time from a message's arrival to its
  picture on the canvas (median, 95th percentile), the page's own draw time per
  frame where it reports one, and its main thread's busy time a second
  (DevTools `Performance.getMetrics`, TaskDuration);
- a click's round trip: from the page sending a press on the autopilot's HDG
  button to the HDG caption's pixels changing on the canvas (median of 10).

Usage: measure_live.py PATH_TO_corvane [SECONDS] [FIGURE...]
FIGURE: bytes, cpu, page, click (default: all).
"""
import base64
import os
import select
import socket
import statistics
import sys
import threading
import time

from support import api, chromium, open_panel, start_server, stop_server

CORVANE = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60
FIGURES = set(sys.argv[3:]) or {"bytes", "cpu", "page", "click"}
PANEL_WIDTH = 1920
HDG_BUTTON = (745 + 195, 24 + 56, 61, 44)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else float("nan")


# ---- plain WebSocket viewers ------------------------------------------------------

class Viewers:
    """`count` WebSocket viewers of window 0 that read every message and discard
    it (answering pings), on one thread."""

    def __init__(self, url, count):
        host, port = url.split("//")[1].rstrip("/").split(":")
        self.sockets = [self.connect(host, int(port)) for _ in range(count)]
        self.buffers = {s: bytearray() for s in self.sockets}
        self.bytes = 0
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    @staticmethod
    def connect(host, port):
        s = socket.create_connection((host, port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        s.sendall(("GET /ws HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (host, port, key)).encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += s.recv(1)
        if b" 101 " not in answer.split(b"\r\n")[0]:
            raise RuntimeError("no WebSocket: %r" % answer)
        s.setblocking(False)
        return s

    @staticmethod
    def pong(s, payload):
        mask = os.urandom(4)
        s.setblocking(True)
        s.sendall(bytes([0x8A, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
        s.setblocking(False)

    def parse(self, s):
        data, at = self.buffers[s], 0
        while len(data) - at >= 2:
            opcode, length, start = data[at] & 0x0F, data[at + 1] & 0x7F, at + 2
            if length == 126:
                if len(data) - at < 4:
                    break
                length, start = int.from_bytes(data[at + 2:at + 4], "big"), at + 4
            elif length == 127:
                if len(data) - at < 10:
                    break
                length, start = int.from_bytes(data[at + 2:at + 10], "big"), at + 10
            if len(data) < start + length:
                break
            if opcode == 0x9:
                self.pong(s, bytes(data[start:start + length]))
            at = start + length
        del data[:at]

    def run(self):
        while not self.stopping:
            ready, _, _ = select.select(self.sockets, [], [], 0.2)
            for s in ready:
                try:
                    chunk = s.recv(1 << 20)
                except BlockingIOError:
                    continue
                self.bytes += len(chunk)
                self.buffers[s] += chunk
                self.parse(s)

    def close(self):
        self.stopping = True
        self.thread.join(timeout=5)
        for s in self.sockets:
            s.close()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def server_cpu(server, seconds):
    """The server's CPU time a second of wall time over `seconds`."""
    start, wall = cpu_seconds(server.pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(server.pid) - start) / (time.monotonic() - wall)


# ---- the page -----------------------------------------------------------------------

# Counts the socket's binary bytes and, per state message, the time from its
# arrival to the canvas showing its sequence (the page sets
# canvas.dataset.sequence once a message's picture is drawn).
WATCH_JS = """
const c = document.getElementById('panel');
window.measured = {bytes: 0, messages: 0, arrivals: new Map(), latencies: [], drawnSequences: 0};
socket.addEventListener('message', (e) => {
  if (typeof e.data === 'string') return;
  window.measured.bytes += e.data.byteLength;
  ++window.measured.messages;
  const view = new DataView(e.data);
  const sequence = view.getUint32(4, true);
  window.measured.arrivals.set(sequence, performance.now());
});
let last = Number(c.dataset.sequence || 0);
new MutationObserver(() => {
  const now = performance.now(), sequence = Number(c.dataset.sequence);
  for (const [s, at] of window.measured.arrivals) {
    if (s > sequence) continue;
    if (s > last) window.measured.latencies.push(now - at);
    window.measured.arrivals.delete(s);
  }
  if (sequence > last) ++window.measured.drawnSequences;
  last = sequence;
}).observe(c, {attributes: true, attributeFilter: ['data-sequence']});
if (window.corvaneStats) window.corvaneStats.reset();
"""

RESULTS_JS = """
const m = window.measured;
const own = window.corvaneStats ? window.corvaneStats.summary() : null;
return {bytes: m.bytes, messages: m.messages, latencies: m.latencies, drawn: m.drawnSequences, own: own};
"""

FIRST_LOAD_JS = """
let bytes = 0;
for (const entry of performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation')))
  bytes += entry.transferSize || entry.encodedBodySize || 0;
return bytes;
"""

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


def open_page(driver, url):
    open_panel(driver, url, 60)
    time.sleep(2)  # the page settles at its own size


def task_seconds(driver):
    metrics = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return {m["name"]: m["value"] for m in metrics}["TaskDuration"]


def measure_page(url, size, density, seconds, label):
    driver = chromium(size, density, "--hide-scrollbars")
    driver.set_script_timeout(120)
    try:
        open_page(driver, url)
        first_load = driver.execute_script(FIRST_LOAD_JS)
        driver.execute_cdp_cmd("Performance.enable", {})
        driver.execute_script(WATCH_JS)
        busy, start = task_seconds(driver), time.monotonic()
        frame = api(url, "api/state")["frame"]
        time.sleep(seconds)
        busy = task_seconds(driver) - busy
        wall = time.monotonic() - start
        panel_frames = api(url, "api/state")["frame"] - frame
        r = driver.execute_script(RESULTS_JS)
        lat = r["latencies"]
        print("%s: canvas %s" % (label, driver.execute_script(
            "const c = document.getElementById('panel'); return c.width + ' x ' + c.height")))
        print("  first load %.0f KB (page, description, bitmaps, fonts)" % (first_load / 1024))
        print("  %.1f KB/s to the viewer; panel %.1f frames/s; %d state messages, %d drawn sequences"
              % (r["bytes"] / wall / 1024, panel_frames / wall, r["messages"], r["drawn"]))
        if lat:
            print("  arrival to drawn: median %.1f ms, 95th percentile %.1f ms (%d messages)"
                  % (statistics.median(lat), percentile(lat, 0.95), len(lat)))
        own = r["own"]
        if own:
            print("  page's draw time per frame: median %.2f ms, 95th percentile %.2f ms, max %.1f ms; "
                  "%d frames drawn, %d messages, %d superseded before a draw"
                  % (own["median"], own["p95"], own["max"], own["draws"], own["messages"], own["superseded"]))
        print("  main thread busy (TaskDuration): %.0f ms a second" % (busy / wall * 1000))
        return r["bytes"] / wall
    finally:
        driver.quit()


def main():
    server, url = start_server([CORVANE, "serve", "--port", "0", "--scenario", "cruise", "--fps", "20"])
    try:
        if "cpu" in FIGURES:
            cpu_seconds(server.pid)
            time.sleep(3)
            idle = server_cpu(server, min(SECONDS, 20))
            viewers = Viewers(url, 16)
            time.sleep(3)
            bytes_before, start = viewers.bytes, time.monotonic()
            busy = server_cpu(server, min(SECONDS, 20))
            rate = (viewers.bytes - bytes_before) / (time.monotonic() - start)
            viewers.close()
            print("server CPU: %.0f ms a second with no viewer, %.0f ms with 16 viewers (%.2f times); "
                  "%.0f KB/s to each of them" % (idle * 1000, busy * 1000, busy / idle, rate / 16 / 1024))
        if "page" in FIGURES or "bytes" in FIGURES:
            measure_page(url, "1920,1080", 1, SECONDS, "1920 x 1080 at devicePixelRatio 1")
        if "page" in FIGURES:
            measure_page(url, "1024,768", 2, SECONDS, "1024 x 768 at devicePixelRatio 2")
        if "click" in FIGURES:
            driver = chromium("1920,1080", 1, "--hide-scrollbars")
            driver.set_script_timeout(60)
            try:
                open_page(driver, url)
                trips = []
                for _ in range(10):
                    trips.append(driver.execute_async_script(ROUND_TRIP_JS, list(HDG_BUTTON)))
                    time.sleep(0.5)
                good = [t for t in trips if t >= 0]
                print("click round trip to changed pixels: median %.0f ms, min %.0f, max %.0f (%d clicks)"
                      % (statistics.median(good), min(good), max(good), len(good)))
            finally:
                driver.quit()
    finally:
        stop_server(server)


if __name__ == "__main__":
    main()
