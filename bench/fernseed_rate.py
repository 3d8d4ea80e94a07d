#!/usr/bin/env python3
"""fernseed's rate: kept sets a second, whole processes, on one thread and on
every core, for the default method with the filling-rate test at 256 x 256.
Each figure is the median over the rounds, with the CPU time the run took
beside it (so a busy machine shows as wall time well above CPU time / cores)
and the load of the machine when it started.

Usage: fernseed_rate.py FERNSEED [ROUNDS] [COUNT]   (COUNT: sets a run, 10000)"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

fernseed = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(threads, extra):
    """Wall and CPU seconds of one run into a fresh directory."""
    env = dict(os.environ)
    env.pop("FERN_THREADS", None)
    if threads:
        env["FERN_THREADS"] = str(threads)
    out = tempfile.mkdtemp(prefix="fernseed-bench-")
    try:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        subprocess.run([fernseed, "-n", str(count), "-o", out] + extra, env=env, check=True)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        files = len(os.listdir(out))
    finally:
        shutil.rmtree(out)
    return wall, cpu, files


cores = len(os.sched_getaffinity(0))
print(f"fernseed -n {count}, filling-rate test at 256 x 256; {cores} cores; load {load()}")
for label, threads, extra in [("every core", None, []), ("one thread", 1, []), ("every core, -v 1", None, ["-v", "1"])]:
    walls, cpus = [], []
    for _ in range(rounds):
        wall, cpu, files = run(threads, extra)
        walls.append(wall)
        cpus.append(cpu)
    wall, cpu = statistics.median(walls), statistics.median(cpus)
    print(f"  {label:18} {files / wall:8.0f} files/s   ({wall:.2f} s wall, {cpu:.2f} s CPU: "
          f"{files / cpu:.0f} files per CPU second)   load now {load()}")
