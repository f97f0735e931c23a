#!/usr/bin/env python3
"""Reporting: `quellvar --report` of the example scene, solo renders included (each song rendered
alone in a process of its own, side by side on the machine's cores), in seconds of scene per
second of wall time, and the peak memory and page size of a report of --hours (24) hours against
one of 1 hour. The peak memory is wait4's ru_maxrss: the largest of the report's process and the
solo renders it waited for. Median over the runs.

Goals: an hour's report at least 200 times faster than real time; the long report's peak memory
at most 1.2 times the hour's, and its page under 3 MB.

    bench/report.py [--runs N] [--hours H]
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402


def report(scene, seconds, page):
    """One report of seconds of the scene into page: (wall seconds, peak kB, page bytes)."""
    args = [limits.tool("quellvar"), "--seed", "7", "--length", "%ds" % seconds, "--report", page,
            "playlist.txt"]
    started = time.monotonic()
    proc = limits.subprocess.Popen(args, cwd=scene, env=limits.environment(),
                                   stdin=limits.subprocess.DEVNULL,
                                   stdout=limits.subprocess.DEVNULL,
                                   stderr=limits.subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed with status %d" % (args[0], os.waitstatus_to_exitcode(status)))
    return elapsed, usage.ru_maxrss, os.path.getsize(page)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--hours", type=float, default=24)
    args = parser.parse_args()

    limits.build()
    limits.subprocess.run(["cmake", "--build", limits.BUILD, "--target", "example_scene"], check=True,
                          stdout=limits.subprocess.DEVNULL)
    scene = os.path.join(limits.BUILD, "examples", "scene")
    page = os.path.join(limits.work_dir(), "report.html")

    hours = [report(scene, 3600, page) for _ in range(args.runs)]
    speed = limits.median([3600 / wall for wall, _, _ in hours])
    hour_kb = limits.median([kb for _, kb, _ in hours])
    hour_page = hours[-1][2]
    print("1 h of the example scene, median of %d runs, on %d cores:" % (args.runs, os.cpu_count()))
    print("  report %.0f x real time  (goal >= 200: %s)"
          % (speed, "meets" if speed >= 200 else "MISSES"))
    print("  peak memory %d kB, page %d kB" % (hour_kb, hour_page // 1024))

    wall, long_kb, long_page = report(scene, int(args.hours * 3600), page)
    growth = long_kb / hour_kb
    print("%g h, one run:" % args.hours)
    print("  report %.0f x real time" % (args.hours * 3600 / wall))
    print("  peak memory %d kB, %.3f x the hour's  (goal <= 1.2: %s)"
          % (long_kb, growth, limits.verdict(growth, 1.2)))
    print("  page %d kB  (goal < 3072: %s)"
          % (long_page // 1024, "meets" if long_page < 3 * 1024 * 1024 else "MISSES"))


if __name__ == "__main__":
    main()
