#!/usr/bin/python3
"""What --serve costs, side by side in one run (a plain program, not run by the tests):

  serve_bench.py PROGRAM [--seconds S] [--repeat N] [--fast-seconds S]

1. Processor time of headless runs at 100,000 records/s without a log, without
   --serve and with --serve and one page open in headless Chromium, N times
   each, alternating (default 20 s, 3 times).
2. A run at 10,000,000 records/s for 30 s (--fast-seconds) with three pages
   open: its exit status, the overruns /metrics counts and the status lines
   report, the records acquired.
3. The page's frame time in Chromium, as the page measures it itself (the time
   of each requestAnimationFrame callback that draws), read through Chromium's
   remote debugging protocol: at the default span (10 s) during both runs.
"""
import argparse
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Page:
    """A headless Chromium showing URL, evaluated through its debugging protocol."""

    def __init__(self, url, folder):
        self.port = free_port()
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             f"--user-data-dir={folder}", "--window-size=1000,800", f"--remote-debugging-port={self.port}", url],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.socket = None
        for _ in range(300):
            try:
                targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json", timeout=1))
                pages = [t for t in targets if t.get("type") == "page" and "webSocketDebuggerUrl" in t]
                if pages:
                    self.connect(pages[0]["webSocketDebuggerUrl"])
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("chromium's debugging port did not answer")

    def connect(self, address):
        host_port, path = re.match(r"ws://([^/]+)(/.*)", address).groups()
        host, port = host_port.rsplit(":", 1)
        self.socket = socket.create_connection((host, int(port)), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall((f"GET {path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                             f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                             "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += self.socket.recv(4096)
        if b" 101 " not in answer.split(b"\r\n", 1)[0]:
            raise RuntimeError("no websocket: " + answer.decode(errors="replace"))
        self.buffer = answer.split(b"\r\n\r\n", 1)[1]
        self.next_id = 1

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        else:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        self.socket.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def read_exact(self, count):
        while len(self.buffer) < count:
            self.buffer += self.socket.recv(65536)
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        first, second = self.read_exact(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", self.read_exact(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", self.read_exact(8))[0]
        return first & 0x0F, self.read_exact(length)

    def evaluate(self, expression):
        call = self.next_id
        self.next_id += 1
        self.send(json.dumps({"id": call, "method": "Runtime.evaluate",
                              "params": {"expression": expression, "returnByValue": True}}))
        while True:
            opcode, data = self.receive()
            if opcode == 1:
                message = json.loads(data)
                if message.get("id") == call:
                    return message["result"]["result"].get("value")

    def frames(self):
        return json.loads(self.evaluate("JSON.stringify(document.getElementById('frames').dataset)"))

    def close(self):
        if self.socket:
            self.socket.close()
        self.process.terminate()
        self.process.wait()


class Run:
    """A headless run of the program; its processor time once it has ended."""

    def __init__(self, program, seconds, rate, serve):
        environment = dict(os.environ, KELVUS_SIM=f"rate {rate}")
        arguments = [program, "--headless", "--quiet", "--no-log", "--seconds", str(seconds)]
        if serve:
            arguments += ["--serve", "127.0.0.1:0"]
        self.process = subprocess.Popen(arguments, env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.base = None
        self.errors = []
        if serve:
            for line in self.process.stderr:
                found = re.match(r"Serving the live page on (http://\S+)/$", line.strip())
                if found:
                    self.base = found.group(1)
                    break
                self.errors.append(line)
        self.drain = threading.Thread(target=lambda: self.errors.extend(self.process.stderr))
        self.drain.start()

    def metrics(self):
        text = urllib.request.urlopen(self.base + "/metrics", timeout=5).read().decode()
        return {m.group(1): float(m.group(2)) for m in re.finditer(r"^(\w+)(?:\{[^}]*\})? (\S+)$", text, re.M)}

    def wait(self):
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.drain.join()
        return self.process.returncode, usage.ru_utime + usage.ru_stime


def frame_text(frames):
    return (f"{frames['meanMs']} ms mean, {frames['maxMs']} ms longest over {frames['frames']} frames "
            f"after the first ({frames['firstMs']} ms)")


def cpu_runs(program, seconds, repeat, folder):
    print(f"1. Processor time at 100,000 records/s, no log, {seconds} s runs (% of one core)")
    results = {False: [], True: []}
    frames = []
    for _ in range(repeat):
        for serve in (False, True):
            run = Run(program, seconds, 100000, serve)
            page = Page(run.base + "/", os.path.join(folder, "cpu-page")) if serve else None
            if page:
                time.sleep(seconds - 2)
                frames.append(page.frames())
            status, cpu = run.wait()
            if page:
                page.close()
            if status != 0:
                sys.exit(f"a run ended with status {status}: {''.join(run.errors)}")
            results[serve].append(100.0 * cpu / seconds)
            print(f"   {'with --serve, one page' if serve else 'without --serve':24} {results[serve][-1]:6.2f} %")
    plain = sum(results[False]) / repeat
    served = sum(results[True]) / repeat
    print(f"   mean: without {plain:.2f} %, with {served:.2f} %: {served - plain:+.2f} % of a core")
    for f in frames:
        print(f"   the page's frames (10 s span): {frame_text(f)}")


def fast_run(program, seconds, folder, serve):
    """A run at 10 M records/s; with serve, three pages watch it."""
    started = time.monotonic()
    run = Run(program, seconds, 10000000, serve)
    pages = []
    metrics = None
    if serve and run.base:
        pages = [Page(run.base + "/", os.path.join(folder, f"fast-page-{i}")) for i in range(3)]
        time.sleep(max(started + seconds - 3 - time.monotonic(), 0))
        try:
            metrics = run.metrics()
        except OSError:
            pass  # the run has ended already: an overrun
    frames = [page.frames() for page in pages if metrics]
    status, cpu = run.wait()
    for page in pages:
        page.close()
    overruns = sum("I/O error 7" in line for line in run.errors)
    label = "with --serve, three pages" if serve else "without --serve"
    ended = f"ran its {seconds} s" if overruns == 0 else "ended early on the overrun"
    print(f"   {label:26} exit status {status}, {overruns} overrun(s) in the status lines, {ended}, "
          f"processor {cpu:.1f} s")
    if metrics:
        print(f"   {'':26} /metrics {3} s before the end: {int(metrics['tarnwick_records_total']):,} records, "
              f"{metrics['tarnwick_record_rate']:,.0f}/s, overruns {int(metrics['tarnwick_overruns_total'])}")
    for f in frames:
        print(f"   {'':26} a page's frames (10 s span): {frame_text(f)}")


def fast_runs(program, seconds, folder):
    print(f"2. 10,000,000 records/s for {seconds} s, no log")
    for serve in (False, True):
        fast_run(program, seconds, folder, serve)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fast-seconds", type=int, default=30)
    options = parser.parse_args()
    if not shutil.which("chromium"):
        sys.exit("chromium is missing (scripts/deps.sh installs it)")
    folder = tempfile.mkdtemp()
    try:
        os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        cpu_runs(options.program, options.seconds, options.repeat, folder)
        fast_runs(options.program, options.fast_seconds, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
