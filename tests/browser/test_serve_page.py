#!/usr/bin/python3
"""The home server's page in a real browser: headless Chromium signs in with the token, adds a
loopback address, sees its row go from waiting to done through the events stream, searches the
history and fetches the file. Keeps a screenshot of the page.

Usage: test_serve_page.py PROGRAM SOURCE_DIR SCREENSHOT
Exit code 77 (skipped) when chromium, chromedriver or selenium are missing.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as DriverService
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as ec
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("python3-selenium is not installed: skipped (scripts/setup installs it)")
    sys.exit(77)

PROGRAM, SOURCE, SHOT = sys.argv[1], sys.argv[2], sys.argv[3]
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not (os.path.exists(CHROMIUM) and os.path.exists(DRIVER)):
    print("chromium and chromium-driver are not installed: skipped (scripts/setup installs them)")
    sys.exit(77)

WAIT = 120


def start_media(root):
    media = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE, "tests/fixtures/media_server.py"),
                              "--root", root], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(media.stdout.readline())
    return media, port


def start_service(home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"), LANG="C.UTF-8")
    env.pop("LANGUAGE", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    service = subprocess.Popen([PROGRAM, "--serve", "--listen", "127.0.0.1:0"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        line = service.stdout.readline()
        found = re.search(r"Listening on (http://127\.0\.0\.1:\d+/)", line)
        if found:
            return service, found.group(1)
        if service.poll() is not None:
            break
    raise SystemExit("the service did not start: " + service.stderr.read())


def main():
    work = tempfile.mkdtemp(prefix="orvella-browser-")
    media_root = os.path.join(work, "media")
    home = os.path.join(work, "home")
    os.makedirs(media_root)
    os.makedirs(home)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=128x96:rate=10:duration=2", "-f", "lavfi", "-i", "sine=duration=2",
                    "-pix_fmt", "yuv420p", "-shortest", os.path.join(media_root, "browser-clip.mp4")], check=True)
    media, media_port = start_media(media_root)
    service, page = start_service(home)
    token = open(os.path.join(home, ".config/orvella-media-toolkit/serve-token")).read().strip()
    clip = "http://127.0.0.1:%d/browser-clip.mp4" % media_port
    shutil.copy(os.path.join(media_root, "browser-clip.mp4"), os.path.join(media_root, "browser-second.mp4"))
    second = "http://127.0.0.1:%d/browser-second.mp4" % media_port

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    options.add_argument("--headless=new")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_argument("--window-size=430,1100")  # a phone's width
    options.add_argument("--lang=en-US")
    options.add_argument("--user-data-dir=" + os.path.join(work, "profile"))
    options.add_experimental_option("prefs", {"intl.accept_languages": "en-US,en"})
    driver = webdriver.Chrome(service=DriverService(DRIVER), options=options)
    failed = True
    try:
        wait = WebDriverWait(driver, WAIT)
        driver.get(page)
        # Not signed in: the page asks for the token, and nothing of the queue shows.
        wait.until(ec.visibility_of_element_located((By.ID, "token_input")))
        assert not driver.find_element(By.ID, "app_view").is_displayed()
        driver.find_element(By.ID, "token_input").send_keys("not-the-token")
        driver.find_element(By.ID, "signin_btn").click()
        wait.until(lambda d: d.find_element(By.ID, "signin_error").text.strip() != "")
        driver.find_element(By.ID, "token_input").clear()
        driver.find_element(By.ID, "token_input").send_keys(token)
        driver.find_element(By.ID, "signin_btn").click()
        wait.until(ec.visibility_of_element_located((By.ID, "add_input")))
        cookies = {c["name"]: c for c in driver.get_cookies()}
        assert cookies["orvella_session"]["httpOnly"], cookies
        assert cookies["orvella_session"].get("sameSite") == "Strict", cookies
        assert driver.execute_script("return document.cookie") == "", "the session cookie is readable by scripts"
        wait.until(lambda d: d.find_element(By.ID, "live_state").text == "live")

        # Every state a row of the queue shows is noted as the page draws it from the events stream.
        driver.execute_script("""
            window.seenStates = [];
            const note = () => document.querySelectorAll('#queue_list li').forEach(
                li => window.seenStates.push(li.dataset.state));
            new MutationObserver(note).observe(document.getElementById('queue_list'),
                                               {childList: true, subtree: true, attributes: true});
        """)
        driver.find_element(By.ID, "add_input").send_keys(clip)
        driver.find_element(By.ID, "add_btn").click()
        wait.until(lambda d: "done" in d.execute_script("return window.seenStates"))
        seen = driver.execute_script("return window.seenStates")
        assert seen[0] == "waiting", seen
        assert "downloading" in seen, seen
        row = driver.find_element(By.CSS_SELECTOR, "#queue_list li")
        assert row.get_attribute("data-state") == "done"
        assert "browser-clip" in row.text, row.text

        # Text from outside is shown as text: an address with markup in it makes no element.
        hostile = "http://127.0.0.1:9/<b>bold</b><img/src=x/onerror=alert(1)>"
        driver.find_element(By.ID, "add_input").send_keys(hostile)
        driver.find_element(By.ID, "add_btn").click()
        wait.until(lambda d: d.execute_script(
            "return [...document.querySelectorAll('#queue_list li')].some(li => li.textContent.includes('<b>bold</b>'))"))
        assert not driver.find_elements(By.CSS_SELECTOR, "#queue_list b, #queue_list img")

        # History: search finds the record, another word nothing; its file is fetched.
        driver.find_element(By.CSS_SELECTOR, "button[data-view=history]").click()
        search = driver.find_element(By.ID, "history_search")
        search.send_keys("no-such-record")
        wait.until(lambda d: d.find_element(By.ID, "history_empty").is_displayed())
        search.clear()
        search.send_keys("browser-clip")
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#history_list a.file-link.play")) == 1)
        href = driver.find_element(By.CSS_SELECTOR, "#history_list a.file-link.play").get_attribute("href")
        fetched = driver.execute_script(
            "return fetch(arguments[0], {headers: {Range: 'bytes=0-99'}}).then(r => r.status + ' ' + "
            "r.headers.get('Content-Range'))", href)
        size = os.path.getsize(os.path.join(home, "Videos", "browser-clip.mp4"))
        assert fetched == "206 bytes 0-99/%d" % size, fetched
        whole = driver.execute_script(
            "return fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => b.byteLength)", href)
        assert whole == size, (whole, size)
        # Without the cookie (a foreign client) the same address is refused.
        try:
            urllib.request.urlopen(href, timeout=10)
            raise AssertionError("the file was served without signing in")
        except urllib.error.HTTPError as e:
            assert e.code == 401, e.code
        driver.find_element(By.CSS_SELECTOR, "button[data-view=queue]").click()

        # The page's bookmarklet, used on another page, opens the "add" view with that page's
        # address filled in; one click queues it.
        bookmarklet = driver.find_element(By.ID, "bookmarklet").get_attribute("href")
        assert bookmarklet.startswith("javascript:"), bookmarklet
        driver.get(second)
        # Run as a browser runs a javascript: address: percent-decoded.
        driver.execute_script(urllib.parse.unquote(bookmarklet[len("javascript:"):]))
        wait.until(lambda d: d.current_url.rstrip("/") == page.rstrip("/"))
        wait.until(ec.visibility_of_element_located((By.ID, "add_confirm")))
        assert driver.find_element(By.ID, "add_input").get_attribute("value") == second
        in_queue = ("return [...document.querySelectorAll('#queue_list li')]"
                    ".some(li => li.textContent.includes(arguments[0]))")
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#queue_list li"))
        assert not driver.execute_script(in_queue, second), "queued before the click"
        driver.find_element(By.ID, "add_btn").click()
        wait.until(lambda d: d.execute_script(in_queue, second))
        driver.save_screenshot(SHOT)

        # A browser that asks for German gets the page in German.
        german = webdriver.ChromeOptions()
        german.binary_location = CHROMIUM
        for argument in options.arguments:
            if not argument.startswith(("--lang=", "--user-data-dir=")):
                german.add_argument(argument)
        german.add_argument("--lang=de-DE")
        german.add_argument("--user-data-dir=" + os.path.join(work, "profile-de"))
        german.add_experimental_option("prefs", {"intl.accept_languages": "de-DE,de"})
        second = webdriver.Chrome(service=DriverService(DRIVER), options=german)
        try:
            second.get(page)
            WebDriverWait(second, WAIT).until(ec.visibility_of_element_located((By.ID, "signin_btn")))
            assert second.find_element(By.ID, "signin_btn").text == "Anmelden", second.find_element(By.ID, "signin_btn").text
            assert second.execute_script("return document.documentElement.lang") == "de"
            podcast = second.execute_script("return document.querySelector('#sub_podcast + span').textContent")
            assert podcast == "Podcast-Feed", podcast
        finally:
            second.quit()
        failed = False
        print("PASS: signed in, queued, saw done through the events stream, searched and fetched the file")
    finally:
        if failed:
            try:
                driver.save_screenshot(os.path.join(work, "failure.png"))
                print("page at failure:", driver.page_source[:4000])
                print("screenshot:", os.path.join(work, "failure.png"))
            except Exception:
                pass
        driver.quit()
        service.send_signal(signal.SIGTERM)
        service.wait(30)
        media.stdin.close()
        media.wait(10)
        if not failed:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
