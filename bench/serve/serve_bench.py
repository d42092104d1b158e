#!/usr/bin/python3
"""What --serve costs, side by side in one run (a plain program, not run by the tests):

  serve_bench.py PROGRAM [--seconds S] [--rounds N] [--fast-seconds S] [--fast-rounds N]
                 [--browser-nice N] [--skip-cpu] [--skip-fast]

Every browser is a headless Chromium started before the program on about:blank
and idle there; once the program serves, it is sent to the page (and back to
about:blank after the run). So what a run measures is pages open, not browsers
starting beside it.

1. Processor time of headless runs at 100,000 records/s without a log, without
   --serve and with --serve and one page open, N rounds (default 4) of S-second
   runs (default 40), alternating, the order turned round every other round so
   that a drift of the machine's load weighs on both alike; per run also the
   processor time of the program's threads (main, device, server).
2. Runs at 10,000,000 records/s for 30 s (--fast-seconds), one without --serve
   and then --fast-rounds (default 1) with three pages open (three browsers,
   sent to the page one a second from 2 s into the run): the exit status, the
   overruns the status lines report, the records and rate /metrics gives near
   the end, how long the run lasted and its threads' processor time. --browser-nice 19 runs these browsers at
   the lowest priority, as if they were on another machine: then only what
   the program does for them competes with its poll.
3. The page's frame time in Chromium at the default span (10 s), during both:
   the time of each requestAnimationFrame callback that draws (the page
   measures it itself), and the renderer's main thread busy time (every task:
   the stream's events, the script, style, layout, paint) per frame drawn,
   from Chromium's Performance metrics; both read through its debugging
   protocol.

Run as root, the browsers are started without the right to raise a
priority (CAP_SYS_NICE), as a user's browser runs: Chromium otherwise raises
its compositor and IO threads to nice -8, above the program.

Run it on an otherwise idle machine: at 10 M records/s the device's ring lasts
13 ms, and any other load on the cores can make either run overrun.
"""
import argparse
import base64
import glob
import json
import os
import re
import shutil
import socket
import statistics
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


def user_privileges():
    """What a browser is started through so that it runs as a user's would.

    Run as root, Chromium raises its compositor and IO threads to nice -8,
    above the program's poll, which no user's browser may do; without the
    right to raise a priority (CAP_SYS_NICE) its threads stay where started."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        return []
    return ["setpriv", "--inh-caps=-sys_nice", "--bounding-set=-sys_nice"]


class Browser:
    """A headless Chromium on about:blank, driven through its debugging protocol."""

    def __init__(self, folder, niceness=0):
        self.port = free_port()
        self.process = subprocess.Popen(
            user_privileges() +
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             f"--user-data-dir={folder}", "--window-size=1000,800", f"--remote-debugging-port={self.port}",
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=lambda: os.nice(niceness))
        self.socket = None
        for _ in range(300):
            try:
                targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json", timeout=1))
                pages = [t for t in targets if t.get("type") == "page" and "webSocketDebuggerUrl" in t]
                if pages:
                    self.connect(pages[0]["webSocketDebuggerUrl"])
                    self.call("Performance.enable")
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("chromium's debugging port did not answer")

    def connect(self, address):
        host_port, path = re.match(r"ws://([^/]+)(/.*)", address).groups()
        host, port = host_port.rsplit(":", 1)
        self.socket = socket.create_connection((host, int(port)), timeout=30)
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

    def call(self, method, **params):
        call = self.next_id
        self.next_id += 1
        self.send(json.dumps({"id": call, "method": method, "params": params}))
        while True:
            opcode, data = self.receive()
            if opcode == 1:
                message = json.loads(data)
                if message.get("id") == call:
                    if "error" in message:
                        raise RuntimeError(f"{method}: {message['error']}")
                    return message["result"]

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", expression=expression, returnByValue=True)["result"].get("value")

    def open(self, url, alive=lambda: True):
        self.call("Page.navigate", url=url)
        for _ in range(100):
            if self.evaluate("document.getElementById('frames') !== null && document.readyState === 'complete'"):
                return
            if not alive():
                raise RuntimeError("the program has ended")
            time.sleep(0.1)
        raise RuntimeError(f"the page at {url} did not load")

    def blank(self):
        self.call("Page.navigate", url="about:blank")

    def task_seconds(self):
        metrics = self.call("Performance.getMetrics")["metrics"]
        return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

    def frames(self):
        return json.loads(self.evaluate("JSON.stringify(document.getElementById('frames').dataset)"))

    def close(self):
        if self.socket:
            self.socket.close()
        self.process.terminate()
        self.process.wait()


class FrameWatch:
    """The page's frames and its renderer's busy time from now to done()."""

    def __init__(self, browser):
        self.browser = browser
        self.frames = int(browser.frames()["frames"])
        self.tasks = browser.task_seconds()

    def done(self):
        frames = self.browser.frames()
        drawn = int(frames["frames"]) - self.frames
        busy = self.browser.task_seconds() - self.tasks
        frames["busyMsPerFrame"] = f"{1000 * busy / drawn:.2f}" if drawn > 0 else "-"
        frames["drawn"] = drawn
        return frames


def frame_text(frames):
    return (f"draw {frames['meanMs']} ms mean, {frames['maxMs']} ms longest over {frames['frames']} frames "
            f"(the first {frames['firstMs']} ms); renderer busy {frames['busyMsPerFrame']} ms per frame "
            f"over the last {frames['drawn']}")


class ThreadTimes:
    """Processor time of a process's threads, by kind, sampled until it ends."""

    def __init__(self, pid):
        self.pid = pid
        self.seconds = {}
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.watch)
        self.thread.start()

    def sample(self):
        for task in glob.glob(f"/proc/{self.pid}/task/*"):
            try:
                with open(task + "/comm") as comm, open(task + "/schedstat") as stat:
                    name, ns = comm.read().strip(), int(stat.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            tid = int(os.path.basename(task))
            kind = ("main" if tid == self.pid else "device" if name == "kelvus device"
                    else "server" if name.startswith("serve ") else "other")
            self.seconds[tid] = (kind, ns / 1e9)

    def watch(self):
        while not self.stop.wait(0.25):
            self.sample()

    def finish(self):
        self.stop.set()
        self.thread.join()
        kinds = {}
        for kind, seconds in self.seconds.values():
            kinds[kind] = kinds.get(kind, 0.0) + seconds
        return kinds


class Run:
    """A headless run of the program; its processor time once it has ended."""

    def __init__(self, program, seconds, rate, serve):
        environment = dict(os.environ, KELVUS_SIM=f"rate {rate}")
        arguments = [program, "--headless", "--quiet", "--no-log", "--seconds", str(seconds)]
        if serve:
            arguments += ["--serve", "127.0.0.1:0"]
        self.started = time.monotonic()
        self.ended_at = None
        self.process = subprocess.Popen(arguments, env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.threads = ThreadTimes(self.process.pid)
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

    def ended(self):
        """Whether the program has ended (left to wait() to reap); notes when."""
        if self.ended_at is None and os.waitid(os.P_PID, self.process.pid,
                                               os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
            self.ended_at = time.monotonic()
        return self.ended_at is not None

    def sleep_until(self, moment):
        """Sleeps until the monotonic moment or the program's end."""
        while time.monotonic() < moment and not self.ended():
            time.sleep(min(0.1, max(moment - time.monotonic(), 0)))

    def metrics(self):
        text = urllib.request.urlopen(self.base + "/metrics", timeout=5).read().decode()
        return {m.group(1): float(m.group(2)) for m in re.finditer(r"^(\w+)(?:\{[^}]*\})? (\S+)$", text, re.M)}

    def wait(self):
        _, status, usage = os.wait4(self.process.pid, 0)
        self.lasted = (self.ended_at or time.monotonic()) - self.started
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.drain.join()
        self.thread_seconds = self.threads.finish()
        return self.process.returncode, usage.ru_utime + usage.ru_stime


def threads_text(seconds, run):
    return ", ".join(f"{kind} {100.0 * cpu / seconds:.2f} %" for kind, cpu in sorted(run.thread_seconds.items()))


def cpu_runs(program, seconds, rounds, folder):
    print(f"1. Processor time at 100,000 records/s, no log, {rounds} rounds of {seconds} s runs (% of one core)")
    results = {False: [], True: []}
    frames = []
    browser = Browser(os.path.join(folder, "cpu-page"))
    try:
        for round_number in range(rounds):
            for serve in (False, True) if round_number % 2 == 0 else (True, False):
                run = Run(program, seconds, 100000, serve)
                watch = None
                if serve:
                    browser.open(run.base + "/")
                    time.sleep(3)
                    watch = FrameWatch(browser)
                    time.sleep(max(run.started + seconds - 1 - time.monotonic(), 0))
                    frames.append(watch.done())
                status, cpu = run.wait()
                if serve:
                    browser.blank()
                if status != 0:
                    sys.exit(f"a run ended with status {status}: {''.join(run.errors)}")
                results[serve].append(100.0 * cpu / seconds)
                label = "with --serve, one page" if serve else "without --serve"
                print(f"   {label:24} {results[serve][-1]:6.2f} %   ({threads_text(seconds, run)})", flush=True)
    finally:
        browser.close()
    plain, served = results[False], results[True]
    differences = [s - p for p, s in zip(plain, served)]
    print(f"   mean: without {statistics.mean(plain):.2f} %, with {statistics.mean(served):.2f} %: "
          f"{statistics.mean(served) - statistics.mean(plain):+.2f} % of a core "
          f"(per round {', '.join(f'{d:+.2f}' for d in differences)}; median {statistics.median(differences):+.2f})")
    for f in frames:
        print(f"   the page (10 s span): {frame_text(f)}")


def fast_run(program, seconds, browsers):
    """A run at 10 M records/s; with browsers, each shows its page."""
    serve = bool(browsers)
    run = Run(program, seconds, 10000000, serve)
    metrics = None
    frames = []
    if serve and run.base:
        try:
            # Once the acquisition runs, one page after another: a page's
            # loading is a burst of work for a browser on the same two cores.
            run.sleep_until(run.started + 2)
            for browser in browsers:
                browser.open(run.base + "/", lambda: not run.ended())
                run.sleep_until(time.monotonic() + 1)
            run.sleep_until(time.monotonic() + 3)
            watches = [FrameWatch(browser) for browser in browsers]
            run.sleep_until(run.started + seconds - 3)
            metrics = run.metrics()
            frames = [watch.done() for watch in watches]
        except (OSError, RuntimeError) as error:
            print(f"   (the pages could not be read: {error})")
    else:
        run.sleep_until(run.started + seconds)
    status, cpu = run.wait()
    for browser in browsers:
        browser.blank()
    overruns = sum("I/O error 7" in line for line in run.errors)
    label = "with --serve, three pages" if serve else "without --serve"
    print(f"   {label:26} exit status {status}, {overruns} overrun(s) in the status lines, "
          f"ended after {run.lasted:.1f} s of {seconds}, processor {cpu:.1f} s ({threads_text(seconds, run)})")
    if metrics:
        print(f"   {'':26} /metrics 3 s before the end: {int(metrics['tarnwick_records_total']):,} records, "
              f"{metrics['tarnwick_record_rate']:,.0f}/s, overruns {int(metrics['tarnwick_overruns_total'])}")
    for f in frames:
        print(f"   {'':26} a page (10 s span): {frame_text(f)}")


def fast_runs(program, seconds, folder, niceness, rounds):
    print(f"2. 10,000,000 records/s for {seconds} s, no log (the browsers started and idle before each run, "
          f"at nice {niceness})")
    browsers = [Browser(os.path.join(folder, f"fast-page-{i}"), niceness) for i in range(3)]
    try:
        time.sleep(5)  # the browsers' start-up done
        fast_run(program, seconds, [])
        for _ in range(rounds):
            fast_run(program, seconds, browsers)
    finally:
        for browser in browsers:
            browser.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seconds", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--fast-seconds", type=int, default=30)
    parser.add_argument("--fast-rounds", type=int, default=1,
                        help="how many 10 M records/s runs with three pages (one without, first)")
    parser.add_argument("--browser-nice", type=int, default=0,
                        help="niceness of the 10 M records/s runs' browsers (19: they take only what the "
                             "program leaves, as a browser on another machine would)")
    parser.add_argument("--skip-cpu", action="store_true")
    parser.add_argument("--skip-fast", action="store_true")
    options = parser.parse_args()
    if not shutil.which("chromium"):
        sys.exit("chromium is missing (scripts/deps.sh installs it)")
    with open("/proc/loadavg") as load:
        print(f"load average before: {' '.join(load.read().split()[:3])} on {os.cpu_count()} cores")
    folder = tempfile.mkdtemp()
    try:
        os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        if not options.skip_cpu:
            cpu_runs(options.program, options.seconds, options.rounds, folder)
        if not options.skip_fast:
            fast_runs(options.program, options.fast_seconds, folder, options.browser_nice, options.fast_rounds)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
