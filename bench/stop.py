#!/usr/bin/env python3
"""Stopping: the time from "q" to the end of the process while every song sits in a long rest.

Eight endless songs, each a short note then rests of many seconds (fixed, random, and one whose
last part is a remainder shorter than a 500 ms slice). Each run waits until every song is
playing, then waits a random part of a second more (so "q" falls anywhere within a slice), types
"q" and measures until the process has ended. Median and worst over the runs.

Goal: worst under one second, as the rests' 500 ms slices promise.

    bench/stop.py [--runs N]
"""

import argparse
import random
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

SONGS = 8


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()

    limits.build()
    directory = limits.make_inputs("calm", "stop", SONGS)

    chooser = random.Random(1)
    times = []
    for _ in range(args.runs):
        run = limits.Run([limits.tool("quellvar"), "playlist.txt"], directory)
        run.wait_for(limits.READY)
        for song in range(SONGS):
            run.wait_for('playing infinite time(s) of "calm%d"' % song)
        time.sleep(1.0 + chooser.random())
        asked = time.monotonic()
        ended = run.finish()
        times.append(ended - asked)

    worst = max(times)
    print("q to exit over %d runs: median %.0f ms, worst %.0f ms, best %.0f ms"
          % (len(times), limits.median(times) * 1e3, worst * 1e3, min(times) * 1e3))
    print("each run (ms): " + " ".join("%.0f" % (t * 1e3) for t in times))
    verdict = "meets" if worst < 1.0 else "MISSES"
    print("worst %.0f ms  (goal < 1000 ms: %s)" % (worst * 1e3, verdict))


if __name__ == "__main__":
    main()
