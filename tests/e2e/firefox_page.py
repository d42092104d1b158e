#!/usr/bin/python3
"""firefox_page.py URL SCREENSHOT [SECONDS]: URL in headless Firefox (Debian's firefox-esr),
driven through its Marionette protocol; after SECONDS (default 3) of the page, a screenshot
of the window (900 x 900) to SCREENSHOT. Exits 1 with the reason on failure."""
import base64, json, os, socket, subprocess, sys, tempfile, time

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

class Marionette:
    def __init__(self, port):
        for _ in range(300):
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=30)
                break
            except OSError:
                time.sleep(0.1)
        else:
            raise RuntimeError("Firefox's Marionette port did not answer")
        self.buffer = b""
        self.next_id = 1
        self.read()  # the greeting

    def read(self):
        while b":" not in self.buffer:
            self.more()
        length, self.buffer = self.buffer.split(b":", 1)
        while len(self.buffer) < int(length):
            self.more()
        data, self.buffer = self.buffer[:int(length)], self.buffer[int(length):]
        return json.loads(data)

    def more(self):
        data = self.socket.recv(65536)
        if not data:
            raise RuntimeError("Firefox closed its Marionette connection")
        self.buffer += data

    def call(self, command, **params):
        call = self.next_id
        self.next_id += 1
        text = json.dumps([0, call, command, params]).encode()
        self.socket.sendall(str(len(text)).encode() + b":" + text)
        while True:
            message = self.read()
            if message[0] == 1 and message[1] == call:
                if message[2]:
                    raise RuntimeError(f"{command}: {message[2]}")
                return message[3]

def main():
    url, screenshot = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
    profile = tempfile.mkdtemp()
    port = free_port()
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        prefs.write(f'user_pref("marionette.port", {port});\n')
    firefox = subprocess.Popen(["firefox-esr", "--headless", "--marionette", "--no-remote", "--profile", profile,
                                "--width=900", "--height=900"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        driver = Marionette(port)
        driver.call("WebDriver:NewSession", capabilities={})
        driver.call("WebDriver:SetWindowRect", width=900, height=900)
        driver.call("WebDriver:Navigate", url=url)
        time.sleep(seconds)
        image = driver.call("WebDriver:TakeScreenshot", full=False)["value"]
        with open(screenshot, "wb") as out:
            out.write(base64.b64decode(image))
    finally:
        firefox.terminate()
        firefox.wait()

if __name__ == "__main__":
    try:
        main()
    except (OSError, RuntimeError) as error:
        sys.exit(f"firefox: {error}")
