#!/usr/bin/env python3
"""Start-up against a plain pass over the same file.

For generated playlists of 1 MB and 10 MB (many songs of many sub-patterns over a few shared
sound files), the time from launching the program to its line "type 'q' and enter to exit",
against the time a minimal program (bench/ref_scan.cpp) takes to read the file and look at every
byte once, launch included in both. Each figure is the median of several runs, taken in turns.

The pattern trees are objects on the heap, so start-up cannot be faster than allocating their
memory: bench/ref_alloc.cpp allocates as many bytes as the program's start-up made resident
(its peak, less that of an empty playlist) in blocks of a wrapper node's size. That floor is
printed beside the goals.

Goals: start-up(10 MB) <= 10 x plain pass(10 MB); start-up(10 MB) / start-up(1 MB) <= 11.

    bench/startup.py [--runs N]
"""

import argparse
import sys

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

SIZES = {"1 MB": 1000000, "10 MB": 10000000}


def startup(directory):
    """Seconds to the ready line, and the peak resident bytes by then."""
    run = limits.Run([limits.tool("quellvar"), "playlist.txt"], directory)
    ready = run.wait_for(limits.READY)
    peak = run.peak_resident_bytes_so_far()
    run.finish()
    return ready - run.started, peak


def allocation_floor_seconds(byte_count):
    _, _, output = limits.run_to_end([limits.tool("ref_alloc"), str(byte_count)], None)
    return float(output.split(" in ")[1].split()[0]) / 1e3


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    limits.build()
    dirs = {}
    for label, size in list(SIZES.items()) + [("empty", 0)]:
        dirs[label] = limits.make_inputs("input", "startup", size)

    program = {label: [] for label in SIZES}
    plain = {label: [] for label in SIZES}
    floor = {label: [] for label in SIZES}
    peaks = {label: [] for label in SIZES}
    for _ in range(args.runs):
        _, empty_peak = startup(dirs["empty"])
        for label in SIZES:
            seconds, peak = startup(dirs[label])
            program[label].append(seconds)
            peaks[label].append(peak)
            seconds, _, _ = limits.run_to_end([limits.tool("ref_scan"), "playlist.txt"],
                                              dirs[label])
            plain[label].append(seconds)
            floor[label].append(allocation_floor_seconds(max(0, peak - empty_peak)))

    med = limits.median
    rows = [["playlist", "start-up ms", "plain pass ms", "ratio", "peak MB",
             "allocating that ms", "start-up / allocating"]]
    for label in SIZES:
        p, s, f = med(program[label]), med(plain[label]), med(floor[label])
        rows.append([label, "%.1f" % (p * 1e3), "%.1f" % (s * 1e3), "%.1f" % (p / s),
                     "%.0f" % (med(peaks[label]) / 2**20), "%.1f" % (f * 1e3), "%.1f" % (p / f)])
    limits.table(rows)

    ratio_plain = med(program["10 MB"]) / med(plain["10 MB"])
    growth = med(program["10 MB"]) / med(program["1 MB"])
    floor_ratio = med(floor["10 MB"]) / med(plain["10 MB"])
    print()
    print("start-up(10 MB) / plain pass(10 MB) = %.1f  (goal <= 10: %s)"
          % (ratio_plain, limits.verdict(ratio_plain, 10)))
    print("start-up(10 MB) / start-up(1 MB)    = %.1f  (goal <= 11: %s)"
          % (growth, limits.verdict(growth, 11)))
    print("allocating the trees' memory alone  = %.1f x the plain pass (10 MB)" % floor_ratio)


if __name__ == "__main__":
    main()
