"""The page's renderer against the host's, in headless Chromium (software
drawing), on the golden states of tests/golden_test.cpp: cold and dark after
1 s, cruise after 2 s, an ILS approach after 5 s, cruise again at night. Every
module of the default panel stands unscaled in one window of a layout written
here; `corvane serve --still-at` flies the state and stands still; the page at
`?scale=1` draws it at the host's own size and is compared, gauge by gauge, with
the host's picture of the same state (/panel.png): the mean absolute difference
at most 1.5 levels a channel, and at least 99 % of the pixels within 24 levels
(text edges and filtering may differ a little). The figures are printed.

And two pages of different sizes at once (1920 x 1080 and 640 x 480): each
canvas has its own device pixels, and opening and closing the small one changes
nothing on the large one; a reload takes the panel's description, bitmaps and
fonts from the browser's cache.

Usage: agreement_test.py PATH_TO_corvane
"""
import os
import sys
import tempfile
import time
import unittest

import support

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
STATES = [("unpowered", "cold-and-dark", 1, "day"), ("cruise", "cruise", 2, "day"),
          ("approach", "ils-approach", 5, "day"), ("cruise-night", "cruise", 2, "night")]
MAX_MEAN, MIN_WITHIN = 1.5, 0.99

# The modules of the default panel, each once, in order of first placement.
MODULES = []
with open(os.path.join(SOURCE, "panels", "default.cfg")) as layout:
    for line in layout:
        line = line.split(";")[0].strip()
        if line.startswith("[Window01]"):
            break
        if line.lower().startswith("gauge"):
            name = line.split("=", 1)[1].split("!")[0].strip()
            if name not in MODULES:
                MODULES.append(name)


def write_layout(folder, sizes):
    """Every module unscaled, in rows 2000 pixels wide, 10 pixels apart."""
    x = y = row = 10
    lines = []
    width = 0
    for i, name in enumerate(MODULES):
        w, h = sizes[name]
        if x + w > 2000:
            x, y, row = 10, y + row + 10, 0
        lines.append("gauge%02d=%s!%s, %d, %d" % (i, name, name, x, y))
        width = max(width, x + w + 10)
        x += w + 10
        row = max(row, h)
    path = os.path.join(folder, "every-module.cfg")
    with open(path, "w") as out:
        out.write("[Window00]\nsize_mm=%d,%d\nbackground_color=38,40,43\n%s\n" % (width, y + row + 10, "\n".join(lines)))
    return path


# Per placement of the window: the mean absolute difference per channel between
# the canvas and the host's picture, and the share of pixels whose channels all
# lie within 24 levels.
COMPARE_JS = """
const done = arguments[arguments.length - 1];
(async () => {
  const c = document.getElementById('panel');
  const host = await createImageBitmap(await (await fetch('/panel.png', {cache: 'no-store'})).blob());
  if (host.width !== c.width || host.height !== c.height)
    return done('sizes differ: page ' + c.width + 'x' + c.height + ', host ' + host.width + 'x' + host.height);
  const off = new OffscreenCanvas(host.width, host.height);
  const g = off.getContext('2d');
  g.drawImage(host, 0, 0);
  const a = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const b = g.getImageData(0, 0, host.width, host.height).data;
  const description = await (await fetch('/api/panel')).json();
  const out = [];
  for (const p of description.windows[0].placements) {
    let sum = 0, within = 0, count = 0;
    for (let y = p.y; y < p.y + p.h; ++y)
      for (let x = p.x; x < p.x + p.w; ++x) {
        const i = 4 * (y * c.width + x);
        let worst = 0;
        for (let k = 0; k < 3; ++k) {
          const d = Math.abs(a[i + k] - b[i + k]);
          sum += d;
          worst = Math.max(worst, d);
        }
        within += worst <= 24;
        ++count;
      }
    out.push([description.modules[p.module].module, sum / (3 * count), within / count]);
  }
  done(out);
})().catch((e) => done(String(e)));
"""


class AgreementTest(unittest.TestCase):
    def test_the_page_agrees_with_the_host_on_every_golden_state(self):
        sizes = {}
        server, url = support.start_server([CORVANE, "serve", "--port", "0", "--still-at", "0"])
        try:
            for module in support.api(url, "api/panel")["modules"]:
                sizes[module["module"]] = module["size"]
        finally:
            support.stop_server(server)
        failures = []
        with tempfile.TemporaryDirectory() as folder:
            layout = write_layout(folder, sizes)
            driver = support.chromium("1400,900")
            driver.set_script_timeout(120)
            try:
                print("\nthe page at scale 1 against the host's picture: mean difference (levels a channel), "
                      "pixels within 24 levels")
                for name, scenario, seconds, light in STATES:
                    server, url = support.start_server(
                        [CORVANE, "serve", "--port", "0", "--panel", layout, "--scenario", scenario, "--still-at",
                         str(seconds), "--light", light])
                    try:
                        support.open_panel(driver, url + "?scale=1", 60)
                        figures = driver.execute_async_script(COMPARE_JS)
                    finally:
                        support.stop_server(server)
                    self.assertIsInstance(figures, list, figures)
                    for module, mean, within in figures:
                        print("  %-13s %-22s %5.2f  %6.2f %%" % (name, module, mean, 100 * within))
                        if mean > MAX_MEAN or within < MIN_WITHIN:
                            failures.append("%s %s: %.2f, %.2f %%" % (name, module, mean, 100 * within))
            finally:
                driver.quit()
        self.assertEqual(failures, [])

    def test_two_pages_of_different_sizes_each_draw_at_their_own_pixels(self):
        server, url = support.start_server([CORVANE, "serve", "--port", "0", "--scenario", "cruise"])
        large = support.chromium("1920,1080")
        try:
            support.api(url, "api/control", {"pause": True})
            support.open_panel(large, url, 60)
            time.sleep(1)  # a status or two: the panel stands still, paused
            canvas = ("const c = document.getElementById('panel'); const r = c.getBoundingClientRect();"
                      "return [c.width, c.height, r.width * devicePixelRatio, r.height * devicePixelRatio];")
            picture = ("const c = document.getElementById('panel');"
                       "return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.join(',');")
            before, pixels = large.execute_script(canvas), large.execute_script(picture)
            self.assertAlmostEqual(before[0], before[2], delta=0.5)
            self.assertAlmostEqual(before[1], before[3], delta=0.5)
            self.assertGreater(before[0], 1300, "a 1920 x 1080 page draws the panel large")
            small = support.chromium("640,480")
            try:
                support.open_panel(small, url, 60)
                own = small.execute_script(canvas)
                self.assertAlmostEqual(own[0], own[2], delta=0.5)
                self.assertLess(own[0], 640)
                time.sleep(1)
                self.assertEqual(large.execute_script(canvas), before)
                self.assertEqual(large.execute_script(picture), pixels, "the small page changed the large one")
            finally:
                small.quit()
            time.sleep(1)
            self.assertEqual(large.execute_script(canvas), before)
            self.assertEqual(large.execute_script(picture), pixels)
        finally:
            large.quit()
            support.stop_server(server)

    def test_a_reload_takes_the_panel_from_the_cache(self):
        server, url = support.start_server([CORVANE, "serve", "--port", "0", "--scenario", "cruise"])
        driver = support.chromium("1000,700")
        try:
            fetched = ("return performance.getEntriesByType('resource')"
                       ".filter((e) => e.name.includes('/panel/')).map((e) => [e.name, e.transferSize]);")
            support.open_panel(driver, url, 60)
            first = driver.execute_script(fetched)
            self.assertTrue(any(name.endswith("panel.json") for name, _ in first), first)
            self.assertTrue(all(size > 0 for _, size in first), first)
            driver.refresh()
            support.open_panel(driver, url, 60)
            again = driver.execute_script(fetched)
            self.assertEqual(sorted(name for name, _ in again), sorted(name for name, _ in first))
            self.assertEqual([name for name, size in again if size > 0], [], "fetched again")
        finally:
            driver.quit()
            support.stop_server(server)


if __name__ == "__main__":
    unittest.main()
