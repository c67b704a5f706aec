#!/usr/bin/python3
"""Idle cost of the home server: CPU time used over 60 s between checks (from /proc/<pid>/stat),
and its resident memory against the idle window's. Not a test: it prints figures.

Usage: serve_idle.py PROGRAM [SECONDS]
"""
import os
import re
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line; after the name they are 12 and 13.
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def environment(home):
    run = os.path.join(home, "run")
    os.makedirs(run, mode=0o700, exist_ok=True)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=run,
                QT_QPA_PLATFORM="offscreen")


def main():
    with tempfile.TemporaryDirectory() as home:
        service = subprocess.Popen([PROGRAM, "--serve", "--listen", "127.0.0.1:0"], env=environment(home),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        while "Listening on" not in service.stdout.readline():
            if service.poll() is not None:
                raise SystemExit("the service did not start")
        time.sleep(5)  # the engine check at start is over
        before = cpu_seconds(service.pid)
        time.sleep(SECONDS)
        used = cpu_seconds(service.pid) - before
        service_rss = rss_kib(service.pid)
        service.terminate()
        service.wait(30)
    with tempfile.TemporaryDirectory() as home:
        window = subprocess.Popen([PROGRAM], env=environment(home), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        time.sleep(15)  # built, painted, engine checked
        window_rss = rss_kib(window.pid)
        window.terminate()
        window.wait(30)
    print("service idle CPU over %.0f s: %.2f s (%.3f %%)" % (SECONDS, used, 100.0 * used / SECONDS))
    print("resident memory: service %.1f MiB, window (offscreen) %.1f MiB" % (service_rss / 1024, window_rss / 1024))


if __name__ == "__main__":
    main()
