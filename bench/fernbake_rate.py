#!/usr/bin/env python3
"""fernbake's iteration rate on the classic fern at 1024 x 1024, with and
without -q, with standard input a terminal and not, as a share of the bare
loop's rate; and its peak memory beside the size of its pixel matrix."""
import json
import os
import pty
import subprocess
import sys
import time

fernbake, bench_json = sys.argv[1], sys.argv[2]
fern = os.path.join(os.path.dirname(__file__), "..", "examples", "fern.ifs")
side, factor, file_density = 1024, 20, 10
iterations = side * side * file_density * factor


def baseline_rate():
    """The best of the bare loop's repetitions: like the best of the program's
    runs below, the run least disturbed by anything else on the machine."""
    with open(bench_json) as f:
        rates = [b["items_per_second"] for b in json.load(f)["benchmarks"]
                 if b["name"] == "Baseline" and b.get("run_type") == "iteration"]
    if not rates:
        raise SystemExit("no Baseline runs in " + bench_json)
    return max(rates)


def run(args, on_terminal):
    """Wall time of one run, standard output to /dev/null."""
    cmd = [fernbake] + args
    start = time.monotonic()
    if on_terminal:
        pid, fd = pty.fork()
        if pid == 0:
            out = os.open(os.devnull, os.O_WRONLY)
            os.dup2(out, 1)
            os.execv(fernbake, cmd)
        while True:
            try:
                if not os.read(fd, 4096):
                    break
            except OSError:
                break
        _, status = os.waitpid(pid, 0)
        os.close(fd)
    else:
        status = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode
    if status != 0:
        raise SystemExit("fernbake failed: %r" % cmd)
    return time.monotonic() - start


def best_rate(args, on_terminal, tries=5):
    return iterations / min(run(args, on_terminal) for _ in range(tries))


def peak_kib(args):
    # Through /usr/bin/time: a child forked from this interpreter would count
    # the interpreter's own memory as its peak.
    r = subprocess.run(["/usr/bin/time", "-f", "%M", fernbake] + args, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.split()[-1])


base = baseline_rate()
print("bare loop: %.1f M iterations/s" % (base / 1e6))
for quiet in (True, False):
    for on_terminal in (False, True):
        args = (["-q"] if quiet else []) + ["-s", str(side), "-r", str(factor), fern]
        rate = best_rate(args, on_terminal)
        print("fernbake %-3s stdin %-8s: %6.1f M iterations/s, %.2f of the bare loop"
              % ("-q" if quiet else "", "terminal" if on_terminal else "/dev/null", rate / 1e6, rate / base))

for s in (1024, 16384):
    matrix_kib = s * s // 8 // 1024
    kib = peak_kib(["-q", "-s", str(s), "-r", "0.01", fern])
    print("peak memory at %5d x %-5d: %7d KiB, matrix %7d KiB, beyond it %5d KiB"
          % (s, s, kib, matrix_kib, kib - matrix_kib))
