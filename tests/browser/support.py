"""What every browser test and script needs: a server started on a free
loopback port, a headless Debian Chromium, and the JSON API.

The scripts run as `/usr/bin/python3 tests/browser/X.py`, so this folder is
on the import path."""
import json
import subprocess
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait


# A server's options in a test: loopback alone, a free port, 20 frames a second.
SERVE_OPTIONS = ("--bind", "127.0.0.1", "--port", "0", "--fps", "20")


def start_server(command):
    """Starts a server command that prints "... at URL" as its first line;
    returns the process and the URL. A server that does not start is killed
    and named with what it printed."""
    server = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if " at " not in line:
        server.kill()
        raise RuntimeError("%s did not start: %r" % (" ".join(command[:2]), line))
    return server, line.split(" at ")[1].strip()


def stop_server(server):
    """Ends a server started by start_server and closes its output."""
    server.terminate()
    server.wait(timeout=20)
    server.stdout.close()


def chromium(size="1000,700", density=1, *extra):
    """A headless Chromium window of `size` ("W,H") CSS pixels at `density`
    device pixels each."""
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=" + size,
                     "--force-device-scale-factor=%g" % density, *extra):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def api(url, path, body=None):
    """GET (or POST `body` as JSON to) `path` under the server's URL; the
    answer's JSON."""
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url + path.lstrip("/"), data=data, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.load(answer)


def open_panel(driver, url, seconds=30):
    """Opens the page at `url` and waits (at most `seconds` each) until it has
    drawn a state and its socket is live; returns the wait, for more."""
    driver.get(url)
    wait = WebDriverWait(driver, seconds, poll_frequency=0.1)
    wait.until(lambda d: d.execute_script("return document.getElementById('panel').dataset.sequence"))
    wait.until(lambda d: d.find_element("id", "link").text == "live")
    return wait


class Page:
    """What the tests of a page share: the server and a Chromium started for
    the class and ended after it, the JSON API, an element's text, and bounded
    waits. A class that keeps more (a folder, a fake simulator) ends it in its
    own tearDownClass after this one's."""

    @classmethod
    def start(cls, command, window_size):
        """Starts the server `command` (cls.server, at cls.url) and a Chromium
        window of `window_size` ("W,H") on it (cls.driver)."""
        cls.server, cls.url = start_server(command)
        cls.driver = chromium(window_size)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        stop_server(cls.server)

    def api(self, path, body=None):
        return api(self.url, path, body)

    def text(self, element_id):
        return self.driver.find_element("id", element_id).text

    def wait(self, condition, seconds=30):
        return WebDriverWait(self.driver, seconds, poll_frequency=0.1).until(condition)
