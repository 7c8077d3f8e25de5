"""Screenshots of the live panel's page in headless Chromium, to look at: the
default panel in cruise by day and by night, every further window of the layout,
and the page in a tablet-sized viewport (1024 x 768 at twice the pixel density).

Usage: screenshots.py PATH_TO_corvane OUTPUT_FOLDER
"""
import json
import os
import subprocess
import sys
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

CORVANE, OUT = sys.argv[1], sys.argv[2]


def browser(size, density=1):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=" + size,
                     "--force-device-scale-factor=%g" % density, "--hide-scrollbars"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def api(url, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url + path, data=data, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.load(answer)


def settle(driver, url, path=""):
    driver.get(url + path)
    wait = WebDriverWait(driver, 30, poll_frequency=0.2)
    wait.until(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
    wait.until(lambda d: d.find_element("id", "link").text == "live")
    time.sleep(2)  # a frame at the page's own scale, and a status or two


def main():
    os.makedirs(OUT, exist_ok=True)
    server = subprocess.Popen([CORVANE, "serve", "--port", "0", "--scenario", "cruise"], stdout=subprocess.PIPE,
                              text=True)
    url = server.stdout.readline().split(" at ")[1].strip()
    shots = []
    try:
        windows = api(url, "api/windows")
        driver = browser("1600,1100")
        try:
            settle(driver, url)
            shots.append(("day", driver.get_screenshot_as_png()))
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
            settle(tablet, url, "window/1" if len(windows) > 1 else "")
            shots.append(("tablet", tablet.get_screenshot_as_png()))
        finally:
            tablet.quit()
    finally:
        server.terminate()
        server.wait(timeout=20)
    for name, png in shots:
        path = os.path.join(OUT, "page-%s.png" % name)
        with open(path, "wb") as f:
            f.write(png)
        print(path)


if __name__ == "__main__":
    main()
