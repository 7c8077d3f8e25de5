"""Screenshots of the live panel's page in headless Chromium, to look at: the
default panel in cruise by day and by night in a 1920 x 1080 window, every
further window of the layout, and the page in a tablet-sized viewport (1024 x 768
at twice the pixel density); and the page's canvas itself, at its own device
pixels, beside the host's picture of the same window (/panel.png).

Usage: screenshots.py PATH_TO_corvane OUTPUT_FOLDER
"""
import base64
import os
import sys
import time
import urllib.request

from support import api, chromium, open_panel, start_server, stop_server

CORVANE, OUT = sys.argv[1], sys.argv[2]


def browser(size, density=1):
    return chromium(size, density, "--hide-scrollbars")


def canvas_png(driver):
    """The canvas's own pixels, as PNG."""
    data = driver.execute_script("return document.getElementById('panel').toDataURL('image/png')")
    return base64.b64decode(data.split(",", 1)[1])


def settle(driver, url, path=""):
    open_panel(driver, url + path)
    time.sleep(2)  # a frame at the page's own scale, and a status or two


def main():
    os.makedirs(OUT, exist_ok=True)
    server, url = start_server([CORVANE, "serve", "--port", "0", "--scenario", "cruise"])
    shots = []
    try:
        windows = api(url, "api/windows")
        driver = browser("1920,1080")
        try:
            settle(driver, url)
            shots.append(("day", driver.get_screenshot_as_png()))
            shots.append(("day-canvas", canvas_png(driver)))
            api(url, "api/control", {"pause": True})
            time.sleep(1)
            shots.append(("paused-canvas", canvas_png(driver)))
            with urllib.request.urlopen(url + "panel.png", timeout=30) as answer:
                shots.append(("paused-host", answer.read()))
            api(url, "api/control", {"pause": False})
            api(url, "api/control", {"lighting": "night"})
            time.sleep(2)
            shots.append(("night", driver.get_screenshot_as_png()))
            api(url, "api/control", {"lighting": "day"})
            for index in range(1, len(windows)):
                settle(driver, url, "window/%d" % index)
                shots.append(("window%d" % index, driver.get_screenshot_as_png()))
        finally:
            driver.quit()
        tablet = browser("1024,768", 2)
        try:
            settle(tablet, url)
            shots.append(("tablet", tablet.get_screenshot_as_png()))
            shots.append(("tablet-canvas", canvas_png(tablet)))
            if len(windows) > 1:
                settle(tablet, url, "window/1")
                shots.append(("tablet-window1", tablet.get_screenshot_as_png()))
        finally:
            tablet.quit()
    finally:
        stop_server(server)
    for name, png in shots:
        path = os.path.join(OUT, "page-%s.png" % name)
        with open(path, "wb") as f:
            f.write(png)
        print(path)


if __name__ == "__main__":
    main()
