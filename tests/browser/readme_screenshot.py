"""The README's picture of the live panel: the 16:9 layout (panels/wide.cfg)
flown by the `tour` scenario on its ILS approach, the panel standing still at
that moment so the picture is the same each time it is made, as a browser
shows the page with its bar. The window is the panel's size below the bar, at
three quarters of a pixel per CSS pixel: the page draws its canvas at the
device's own pixels, so the picture is sharp at 1440 x 840.

Usage: readme_screenshot.py PATH_TO_corvane OUTPUT.png   (scripts/screenshot.sh)
"""
import os
import sys
import time

from selenium.webdriver.support.ui import WebDriverWait

from support import chromium, start_server, stop_server

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ON_THE_APPROACH = "430"  # seconds into the tour: gear down, flaps 20, the localizer captured


def main():
    corvane, output = sys.argv[1], sys.argv[2]
    server, url = start_server([corvane, "serve", "--bind", "127.0.0.1", "--port", "0", "--panel",
                                os.path.join(ROOT, "panels", "wide.cfg"), "--scenario", "tour",
                                "--still-at", ON_THE_APPROACH])
    try:
        driver = chromium("1920,1120", 0.75, "--hide-scrollbars")
        try:
            # The window's size holds the browser's own frame: the page gets what is left.
            inner = driver.execute_script("return [innerWidth, innerHeight]")
            driver.set_window_size(2 * 1920 - inner[0], 2 * 1120 - inner[1])
            driver.get(url)
            wait = WebDriverWait(driver, 60, poll_frequency=0.2)
            wait.until(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
            wait.until(lambda d: d.find_element("id", "link").text == "live")
            wait.until(lambda d: d.find_element("id", "scenario").get_attribute("value") == "tour")
            time.sleep(1.5)  # the fonts, a frame at the page's own scale and a status
            driver.execute_script("document.activeElement.blur()")
            os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
            with open(output, "wb") as f:
                f.write(driver.get_screenshot_as_png())
        finally:
            driver.quit()
    finally:
        stop_server(server)
    print(output)


if __name__ == "__main__":
    main()
