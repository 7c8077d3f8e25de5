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
