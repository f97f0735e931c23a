#!/usr/bin/env python3
"""Start-up against a plain pass over the same file.

For generated playlists of 1 MB and 10 MB (many songs of many sub-patterns over a few shared
sound files), the time from launching the program to its line "type 'q' and enter to exit",
against the time a minimal program (bench/ref_scan.cpp) takes to read the file and look at every
byte once, launch included in both. Each figure is the median of several runs, taken in turns.

Goals: start-up(10 MB) <= 10 x plain pass(10 MB); start-up(10 MB) / start-up(1 MB) <= 11.

    bench/startup.py [--runs N]
"""

import argparse
import os

import limits

READY = "type 'q' and enter to exit"


def startup_seconds(directory):
    run = limits.Run([limits.tool("quellvar"), "playlist.txt"], directory)
    ready = run.wait_for(READY)
    run.finish()
    if run.status != 0:
        raise SystemExit("quellvar ended with status %d" % run.status)
    return ready - run.started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    limits.build()
    sizes = {"1 MB": 1000000, "10 MB": 10000000}
    dirs = {}
    for label, size in sizes.items():
        dirs[label] = os.path.join(limits.work_dir(), "input")
        os.mkdir(dirs[label])
        limits.make_inputs("startup", dirs[label], size)

    program = {label: [] for label in sizes}
    plain = {label: [] for label in sizes}
    for _ in range(args.runs):
        for label in sizes:
            program[label].append(startup_seconds(dirs[label]))
            seconds, _ = limits.run_to_end([limits.tool("ref_scan"), "playlist.txt"], dirs[label])
            plain[label].append(seconds)

    rows = [["playlist", "start-up ms", "plain pass ms", "start-up / plain"]]
    for label in sizes:
        p, s = limits.median(program[label]), limits.median(plain[label])
        rows.append([label, "%.1f" % (p * 1e3), "%.1f" % (s * 1e3), "%.1f" % (p / s)])
    limits.table(rows)

    ratio_plain = limits.median(program["10 MB"]) / limits.median(plain["10 MB"])
    growth = limits.median(program["10 MB"]) / limits.median(program["1 MB"])
    print()
    print("start-up(10 MB) / plain pass(10 MB) = %.1f  (goal <= 10: %s)"
          % (ratio_plain, limits.verdict(ratio_plain, 10)))
    print("start-up(10 MB) / start-up(1 MB)    = %.1f  (goal <= 11: %s)"
          % (growth, limits.verdict(growth, 11)))


if __name__ == "__main__":
    main()
