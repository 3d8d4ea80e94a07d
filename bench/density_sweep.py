#!/usr/bin/env python3
"""The three pictures (one-bit, -g grey, -c colour) at every size from 512 to
8192, on one and two threads, beside the bare loop (bench/baseline.cpp) and
two bare loops at once, which is the machine's own ceiling for two cores.
Whole processes, each measured as it ends (wait4): CPU time (user + sys),
wall time and peak memory.  Each round runs every mode of a size once, in a
rotating order; each figure is the median over the rounds.

Usage: density_sweep.py FERNBAKE BASELINE [ROUNDS]
  SIZES=512,1024,...   the sides drawn (default 512 to 8192)
  PER_PIXEL=16         iterations per pixel, the same at every size"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

fernbake, baseline = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
fern = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "fern.ifs")
file_density = 10  # the fern's own iterations per pixel
sizes = [int(s) for s in os.environ.get("SIZES", "512,1024,2048,4096,8192").split(",")]
per_pixel = float(os.environ.get("PER_PIXEL", "16"))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def start(cmd, threads):
    """A run through /usr/bin/time, which reports its peak memory: a child
    forked from this interpreter would count the interpreter's own memory as
    its peak.  The CPU time comes from wait4, finer than time's."""
    env = dict(os.environ)
    env["FERN_THREADS"] = str(threads)
    peak = tempfile.NamedTemporaryFile(prefix="sweep", delete=False)
    peak.close()
    p = subprocess.Popen(["/usr/bin/time", "-o", peak.name, "-f", "%M"] + cmd, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return p, time.monotonic(), peak.name


def finish(p, began, peak):
    """wall, CPU seconds and peak KiB of a run started by start()."""
    _, status, use = os.wait4(p.pid, 0)
    wall = time.monotonic() - began
    p.returncode = status
    if status != 0:
        raise SystemExit("failed: %r" % p.args)
    with open(peak) as f:
        kib = int(f.read().split()[-1])
    os.unlink(peak)
    return wall, use.ru_utime + use.ru_stime, kib


def once(mode, picture):
    """wall, CPU and peak KiB of one mode; a pair's wall is the pair's, its CPU
    and memory those of one of the two."""
    _, flags, threads, pair = mode
    if flags is None:
        cmds = [[baseline] + picture] * (2 if pair else 1)
    else:
        cmds = [[fernbake, "-q"] + flags + picture]
    runs = [start(c, threads) for c in cmds]
    got = [finish(*r) for r in runs]
    return max(g[0] for g in got), sum(g[1] for g in got) / len(got), max(g[2] for g in got)


modes = [
    ("bare loop", None, 1, False),
    ("two bare loops", None, 1, True),
    ("one-bit  1 thread", [], 1, False),
    ("one-bit  2 threads", [], 2, False),
    ("-g       1 thread", ["-g"], 1, False),
    ("-g       2 threads", ["-g"], 2, False),
    ("-c       1 thread", ["-c"], 1, False),
    ("-c       2 threads", ["-c"], 2, False),
]

print("fern, %g iterations per pixel; %d rounds; %d CPUs; load before: %s"
      % (per_pixel, rounds, len(os.sched_getaffinity(0)), load()))
print("ns/it: CPU (user + sys) ns an iteration, of one process of a pair; wall ns/it: of the whole run")
print("per core: the bare loop's CPU ns/it over this one's; 2 cores: iterations per wall second against two")
print("bare loops at once (each drawing its own picture); CPU x1: CPU time against the same picture on 1 thread")
for side in sizes:
    iterations = side * side * per_pixel
    picture = ["-s", str(side), "-r", "%g" % (per_pixel / file_density), "-o", "/dev/null", fern]
    got = {m[0]: [] for m in modes}
    for r in range(rounds):
        for i in range(len(modes)):
            mode = modes[(i + r) % len(modes)]
            got[mode[0]].append(once(mode, picture))

    def median(name, k):
        return statistics.median(g[k] for g in got[name])

    bare_cpu = median("bare loop", 1)
    pair_rate = 2 * iterations / median("two bare loops", 0)
    print("\n%d x %d: %.3g iterations; load now %s" % (side, side, iterations, load()))
    print("%-20s %8s %9s %8s %8s %7s %9s" % ("", "ns/it", "wall ns/it", "per core", "2 cores", "CPU x1", "peak MiB"))
    for name, flags, threads, pair in modes:
        wall, cpu, kib = median(name, 0), median(name, 1), median(name, 2)
        per_core = bare_cpu / cpu
        two = ("%8.2f" % (iterations / wall / pair_rate)) if threads == 2 else "%8s" % ""
        solo = name.replace("2 threads", "1 thread")
        cpu_x1 = ("%7.2f" % (cpu / median(solo, 1))) if threads == 2 else "%7s" % ""
        print("%-20s %8.2f %9.2f %8.2f %s %s %9.1f"
              % (name, cpu / iterations * 1e9, wall / iterations * 1e9, per_core, two, cpu_x1, kib / 1024))
print("\nload after: %s" % load())
