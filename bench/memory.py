#!/usr/bin/env python3
"""Peak memory against a minimal decoder.

One endless song of 200 notes that name 5 distinct sound files of 1 MB each (22050 Hz mono, so
the mixer converts each to stereo as it loads it), against bench/ref_decode.cpp, which opens the
mixer the same way and decodes the same 5 files once. Both run through start-up, a moment of
playing (or idling) and a "q"; the figure is the peak resident size of the whole run (ru_maxrss).

Goal: peak(program) <= 1.1 x peak(reference) + 2 MB.

    bench/memory.py [--runs N]
"""

import argparse
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

NOTES = 200
FILES = 5
BYTES = 1 << 20


def peak_mb(args, directory, ready_line):
    run = limits.Run(args, directory)
    run.wait_for(ready_line)
    time.sleep(1.0)
    run.finish()
    return run.peak_rss_mb()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    limits.build()
    directory = limits.make_inputs("bank", "memory", NOTES, FILES, BYTES)
    files = ["m%d.wav" % f for f in range(FILES)]

    ours, theirs = [], []
    for _ in range(args.runs):
        ours.append(peak_mb([limits.tool("quellvar"), "playlist.txt"], directory, limits.READY))
        theirs.append(peak_mb([limits.tool("ref_decode"), *files], directory, "ready"))

    p, r = limits.median(ours), limits.median(theirs)
    limits.table([["", "peak RSS MB", "per run"],
                  ["program, %d notes over %d files" % (NOTES, FILES), "%.1f" % p,
                   " ".join("%.1f" % v for v in ours)],
                  ["reference, %d files decoded once" % FILES, "%.1f" % r,
                   " ".join("%.1f" % v for v in theirs)]])
    print()
    goal = 1.1 * r + 2
    print("peak(program) = %.1f MB; 1.1 x peak(reference) + 2 MB = %.1f MB  (%s)"
          % (p, goal, limits.verdict(p, goal)))
    print("peak(program) / peak(reference) = %.2f" % (p / r))


if __name__ == "__main__":
    main()
