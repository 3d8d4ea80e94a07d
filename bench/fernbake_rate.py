#!/usr/bin/env python3
"""fernbake against the fastest exact loop known (bench/baseline.cpp), whole
processes timed side by side in one run: each round runs every mode once, in
a rotating order, and each figure is the median over the rounds.  Then
fernbake's peak memory beside the size of its pixel matrix.

Usage: fernbake_rate.py FERNBAKE BASELINE [ROUNDS]   (FACTORS=10,20: the -r values timed)"""
import os
import pty
import statistics
import subprocess
import sys
import time

fernbake, baseline = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
fern = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "fern.ifs")
side, file_density = 1024, 10
# -r 10 and -r 20: 1.0e8 and 2.1e8 iterations.  A short run shows what
# planning and starting the threads cost beside the drawing.
factors = [int(f) for f in os.environ.get("FACTORS", "10,20").split(",")]


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(cmd, threads, on_terminal):
    """Wall time of one run, standard output to /dev/null.  On a terminal the
    program's standard input and error are a fresh pseudo-terminal."""
    env = dict(os.environ)
    env.pop("FERN_THREADS", None)
    if threads:
        env["FERN_THREADS"] = str(threads)
    start = time.monotonic()
    if on_terminal:
        pid, fd = pty.fork()
        if pid == 0:
            out = os.open(os.devnull, os.O_WRONLY)
            os.dup2(out, 1)
            os.execve(cmd[0], cmd, env)
        while True:
            try:
                if not os.read(fd, 4096):
                    break
            except OSError:
                break
        _, status = os.waitpid(pid, 0)
        os.close(fd)
    else:
        status = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode
    if status != 0:
        raise SystemExit("failed: %r" % cmd)
    return time.monotonic() - start


def timings(factor):
    picture = ["-s", str(side), "-r", str(factor), fern]
    iterations = side * side * file_density * factor
    # name, command, FERN_THREADS (None: every CPU), standard input a terminal
    modes = [
        ("baseline (bare loop)", [baseline] + picture, None, False),
        ("1 thread   -q", [fernbake, "-q"] + picture, 1, False),
        ("1 thread   bar, stdin /dev/null", [fernbake] + picture, 1, False),
        ("1 thread   bar, stdin terminal", [fernbake] + picture, 1, True),
        ("all CPUs   -q", [fernbake, "-q"] + picture, None, False),
        ("all CPUs   bar, stdin /dev/null", [fernbake] + picture, None, False),
        ("all CPUs   bar, stdin terminal", [fernbake] + picture, None, True),
        # The density pictures, against the one-bit picture's rate.
        ("1 thread   -q -g", [fernbake, "-q", "-g"] + picture, 1, False),
        ("1 thread   -q -c", [fernbake, "-q", "-c"] + picture, 1, False),
        ("all CPUs   -q -g", [fernbake, "-q", "-g"] + picture, None, False),
        ("all CPUs   -q -c", [fernbake, "-q", "-c"] + picture, None, False),
    ]
    print("fern %d x %d, -r %d: %.2e iterations; %d rounds; %d CPUs; load before: %s"
          % (side, side, factor, iterations, rounds, len(os.sched_getaffinity(0)), load()))
    times = {m[0]: [] for m in modes}
    for r in range(rounds):
        for i in range(len(modes)):
            name, cmd, threads, on_terminal = modes[(i + r) % len(modes)]
            times[name].append(run(cmd, threads, on_terminal))
    base = statistics.median(times[modes[0][0]])
    for name, _, _, _ in modes:
        t = statistics.median(times[name])
        print("%-32s median %6.3f s  %6.1f M iterations/s  %.2f x the baseline"
              % (name, t, iterations / t / 1e6, base / t))
    print("load after: %s" % load())


for f in factors:
    timings(f)


def peak_kib(args, threads):
    # Through /usr/bin/time: a child forked from this interpreter would count
    # the interpreter's own memory as its peak.
    env = dict(os.environ)
    env["FERN_THREADS"] = str(threads)
    r = subprocess.run(["/usr/bin/time", "-f", "%M", fernbake] + args, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.split()[-1])


# A set with a map of colour 0 draws its one-bit picture serially, its
# density pictures on every core.
erase = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fernbake", "data", "erase.ifs")
erase_picture = ["-q", "-s", "1024", "-r", "50", erase]
modes = [("1 thread   -q -g", 1, "-g"), ("all CPUs   -q -g", None, "-g"),
         ("1 thread   -q -c", 1, "-c"), ("all CPUs   -q -c", None, "-c")]
times = {m[0]: [] for m in modes}
for r in range(rounds):
    for i in range(len(modes)):
        name, threads, kind = modes[(i + r) % len(modes)]
        times[name].append(run([fernbake, kind] + erase_picture, threads, False))
print("a map of colour 0 (erase.ifs), 1024 x 1024, -r 50: %.2e iterations" % (1024 * 1024 * 4 * 50))
for name, _, kind in modes:
    serial = statistics.median(times[modes[0 if kind == "-g" else 2][0]])
    t = statistics.median(times[name])
    print("%-32s median %6.3f s  %.2f x its own serial rate" % (name, t, serial / t))

# A poster drawn in strips keeps within the memory it is given.
env = dict(os.environ)
env["FERN_MEMORY"] = "256M"
r = subprocess.run(["/usr/bin/time", "-f", "%M", fernbake, "-g", "-s", "16384", "-r", "0.1", "-o", "/dev/null", fern],
                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                   check=True)
strips = [l for l in r.stderr.splitlines() if "strips" in l]
print("peak memory of -g at 16384 x 16384, FERN_MEMORY=256M: %d KiB = 256 MiB + %d KiB  %s"
      % (int(r.stderr.split()[-1]), int(r.stderr.split()[-1]) - 256 * 1024, strips[0] if strips else ""))

# Big enough runs to be shared: a segment must have at least 4 iterations
# per byte of the matrix.
for s, r in ((1024, "0.1"), (8192, "0.1")):
    matrix_kib = s * s // 8 // 1024
    for threads in (1, 2):
        kib = peak_kib(["-q", "-s", str(s), "-r", r, fern], threads)
        print("peak memory at %5d x %-5d, %d thread%s: %7d KiB = %.2f matrices (%d KiB each) + %5d KiB"
              % (s, s, threads, "s" if threads > 1 else " ", kib, kib / matrix_kib, matrix_kib,
                 kib - (threads + 1 if threads > 1 else 1) * matrix_kib))
