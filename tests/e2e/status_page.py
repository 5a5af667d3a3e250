#!/usr/bin/env python3
"""The status page in a real browser: headless Chromium driven through
chromedriver's WebDriver protocol, against a real kestrelond whose hosts are
services on loopback that the test opens and closes. It checks that every host
is shown, that a description holding markup shows as text, and that a host
going down (its port closed) shows within one refresh of the page.

    status_page.py KESTRELOND                 the test (exit 77: no chromium)
    status_page.py KESTRELOND --shots DIR     screenshots at 1280 and 390 px
"""
import base64
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

REFRESH_S = 5  # the page's own (status.js REFRESH_MS)
SLACK_S = 3    # a loaded machine's browser and daemon
# A description holds at most 80 characters.
MARKUP = "<img src=x onerror=\"document.title='owned'\"><b>bold</b>"


NOTES = []  # what to show beside a failure: the daemon's standard error


def fail(why):
    for note in NOTES:
        print(note(), flush=True)
    print("status page: FAIL: " + why, flush=True)
    sys.exit(1)


def wait_for(what, seconds, check):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.2)
    fail("waited %d s for %s" % (seconds, what))


class Service:
    """A TCP service on loopback that answers every connection until closed."""

    def __init__(self, address="127.0.0.1"):
        self.listener = socket.socket()
        self.listener.bind((address, 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            connection.close()

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()


class Daemon:
    def __init__(self, program, root, hosts_yaml, password):
        self.program, self.root = program, root
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(root, "run"),
                        XDG_CONFIG_HOME=os.path.join(root, "cfg"),
                        XDG_DATA_HOME=os.path.join(root, "data"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        with open(os.path.join(root, "hosts.yaml"), "w") as out:
            out.write(hosts_yaml)
        secret = os.path.join(root, "metrics-password")
        with open(os.open(secret, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
            out.write(password)
        self.err = open(os.path.join(root, "daemon.err"), "w+")
        self.process = subprocess.Popen(
            [program, "--config", os.path.join(root, "kestrelon.ini"), "--log-dir", root,
             "--hosts-file", os.path.join(root, "hosts.yaml"), "--metrics-listen", "127.0.0.1:0",
             "--metrics-password-file", secret], env=self.env, stdout=subprocess.DEVNULL,
            stderr=self.err)
        NOTES.append(self._stderr)
        self.port = int(wait_for("the metrics port", 30, self._port))

    def _stderr(self):
        self.err.seek(0)
        return "kestrelond's standard error:\n" + self.err.read()

    def _port(self):
        self.err.seek(0)
        found = re.search(r"metrics at http://127\.0\.0\.1:(\d+)/metrics", self.err.read())
        return found and found.group(1)

    def command(self, *args):
        return subprocess.run([self.program, *args], env=self.env, capture_output=True, text=True,
                              timeout=60)

    def status(self):
        return json.loads(self.command("--status", "--json").stdout)

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


class Browser:
    """Headless Chromium through chromedriver, signed in by an Authorization
    header on every request, as a browser that was given the password is."""

    def __init__(self, root, authorization):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.driver = subprocess.Popen([shutil.which("chromedriver"), "--port=%d" % self.port],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("chromedriver", 30, self._ready)
        options = {"binary": shutil.which("chromium"),
                   "args": ["--headless=new", "--no-sandbox", "--disable-gpu",
                            "--window-size=1280,900", "--user-data-dir=" + os.path.join(root, "chromium")]}
        self.session = self.ask("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": options}}})["sessionId"]
        self.cdp("Network.enable")
        self.cdp("Network.setExtraHTTPHeaders", headers={"Authorization": authorization})

    def _ready(self):
        try:
            return self.ask("GET", "/status")["ready"]
        except OSError:
            return False

    def ask(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                         method=method, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=120) as answer:
            return json.load(answer)["value"]

    def cdp(self, cmd, **params):
        return self.ask("POST", "/session/%s/goog/cdp/execute" % self.session,
                        {"cmd": cmd, "params": params})

    def open(self, url):
        self.ask("POST", "/session/%s/url" % self.session, {"url": url})

    def run(self, script):
        return self.ask("POST", "/session/%s/execute/sync" % self.session,
                        {"script": script, "args": []})

    def rows(self):
        """What the page shows of each host: name, status and description."""
        return self.run("""return [...document.querySelectorAll('li[data-host]')].map((row) => ({
            name: row.querySelector('.name').textContent,
            status: row.querySelector('.status').textContent,
            desc: row.querySelector('.desc') ? row.querySelector('.desc').textContent : '',
            descElements: row.querySelector('.desc') ? row.querySelector('.desc').children.length : 0,
            group: row.closest('section').querySelector('h2').firstChild.textContent}));""")

    def shot(self, path, width, height, mobile):
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
                 deviceScaleFactor=1, mobile=mobile)
        time.sleep(1)  # the layout settles before the picture
        picture = self.cdp("Page.captureScreenshot", format="png", captureBeyondViewport=True)
        with open(path, "wb") as out:
            out.write(base64.b64decode(picture["data"]))

    def quit(self):
        try:
            self.ask("DELETE", "/session/%s" % self.session)
        finally:
            self.driver.terminate()
            self.driver.wait(30)


def row_of(rows, name):
    return next((r for r in rows if r["name"] == name), None)


def test(program, root):
    up, going = Service(), Service()
    hosts = ("- name: 127.0.0.1\n  port: %d\n  description: web front\n  interval: 1\n"
             "  labels: {site: office, role: web}\n"
             "- name: 127.0.0.1\n  port: %d\n  description: %s\n  interval: 1\n"
             "  labels: {site: branch-3}\n" % (up.port, going.port, json.dumps(MARKUP)))
    daemon = Daemon(program, root, hosts, "let me in")
    browser = None
    try:
        daemon.command("--check", "--all")
        wait_for("both hosts checked", 60, lambda: all(
            h["status"] == "Service OK" for h in daemon.status()["hosts"]) and len(daemon.status()["hosts"]) == 2)
        browser = Browser(root, "Basic " + base64.b64encode(b"kestrelon:let me in").decode())
        browser.open("http://127.0.0.1:%d/" % daemon.port)
        going_name = "127.0.0.1:%d (TCP)" % going.port
        rows = wait_for("both hosts on the page", 30, lambda: (
            lambda r: len(r) == 2 and all(x["status"] == "Service OK" for x in r) and r)(browser.rows()))
        shown = row_of(rows, going_name)
        if shown["desc"] != MARKUP or shown["descElements"] != 0:
            fail("the description is not shown as text: %r" % shown)
        if browser.run("return document.title") != "Kestrelon":
            fail("the description's markup ran")
        if shown["group"] != "site: branch-3" or row_of(rows, "127.0.0.1:%d (TCP)" % up.port)["group"] != "site: office":
            fail("hosts not grouped by site: %r" % rows)
        print("status page: ok: both hosts shown, grouped by site, markup shown as text", flush=True)

        going.close()
        daemon.command("--check", "127.0.0.1:%d" % going.port)
        wait_for("the daemon to see the closed port", 60, lambda: any(
            h["port"] == going.port and h["status"] == "Service failed" for h in daemon.status()["hosts"]))
        seen = time.monotonic()
        wait_for("the page to show the host down", REFRESH_S + SLACK_S, lambda: (
            row_of(browser.rows(), going_name) or {}).get("status") == "Service failed")
        print("status page: ok: the host down shown %.1f s after the daemon saw it (refresh %d s)"
              % (time.monotonic() - seen, REFRESH_S), flush=True)
    finally:
        if browser:
            browser.quit()
        daemon.stop()


def shots(program, root, folder):
    """A small office and two branches, some of them down, after a few checks."""
    services = [Service("127.0.0.%d" % (i + 1)) for i in range(9)]
    names = [("office", "Core router", "core"), ("office", "Mail server", "mail"),
             ("office", "Intranet <wiki>", "web"), ("office", "File server", "storage"),
             ("branch-3", "Branch router", "core"), ("branch-3", "Print server", "print"),
             ("branch-3", "Camera NVR", "video"), ("branch-7", "Branch router", "core"),
             ("branch-7", "Point of sale", "pos")]
    hosts = "".join("- name: 127.0.0.%d\n  port: %d\n  description: %s\n  interval: 1\n"
                    "  labels: {site: %s, role: %s}\n" % (i + 1, s.port, json.dumps(d), site, role)
                    for i, (s, (site, d, role)) in enumerate(zip(services, names)))
    daemon = Daemon(program, root, hosts, "shots")
    browser = None
    try:
        for round_ in range(12):
            if round_ == 8:
                services[5].close()
                services[7].close()
            daemon.command("--check", "--all")
            time.sleep(1.5)
        browser = Browser(root, "Basic " + base64.b64encode(b"kestrelon:shots").decode())
        browser.open("http://127.0.0.1:%d/" % daemon.port)
        wait_for("the hosts on the page", 30, lambda: len(browser.rows()) == len(services))
        os.makedirs(folder, exist_ok=True)
        browser.shot(os.path.join(folder, "status-page-1280.png"), 1280, 720, False)
        browser.shot(os.path.join(folder, "status-page-390.png"), 390, 844, True)
    finally:
        if browser:
            browser.quit()
        daemon.stop()


def main():
    if not shutil.which("chromium") or not shutil.which("chromedriver"):
        print("status page: skipped: chromium and chromium-driver are not installed "
              "(scripts/install-deps.sh installs them)")
        return 77
    root = tempfile.mkdtemp(prefix="kestrelon-status-")
    try:
        if len(sys.argv) == 4 and sys.argv[2] == "--shots":
            shots(sys.argv[1], root, sys.argv[3])
        else:
            test(sys.argv[1], root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
