#!/usr/bin/env python3
"""Loading a bank of sound files against a minimal decoder and resampler.

A bank of 20 one-minute 48000 Hz stereo WAV files and 20 one-minute 44100 Hz stereo Ogg Vorbis
files, every one named once by a song that never plays: the time from launching the program to
its line "type 'q' and enter to exit", against bench/ref_resample.cpp, which opens the mixer the
same way and reads and resamples the same files to 22050 Hz with the same libraries (libsndfile,
libsoxr at its very high quality), once on one core and once on as many threads as the machine
has cores (as the program decodes), launch included in all three. Each figure is the median of
several runs, the three programs taking turns in every round.

Goals: start-up(program) <= 1.2 x the reference on as many threads; with 8 cores or more,
start-up(one-core reference) / start-up(program) >= 0.6 x the cores.

    bench/sounds.py [--runs N] [--files N] [--seconds S]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402


def seconds_to(args, directory, line):
    run = limits.Run(args, directory)
    ready = run.wait_for(line, bound=600.0)
    run.finish()
    return ready - run.started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--files", type=int, default=20, help="files of each form")
    parser.add_argument("--seconds", type=int, default=60, help="length of each file")
    args = parser.parse_args()

    limits.build()
    directory = limits.make_inputs("bank", "sounds", args.files, args.seconds)
    files = ["%s%d.%s" % (kind, f, ext) for f in range(args.files)
             for kind, ext in (("w", "wav"), ("o", "ogg"))]

    # The program decodes on as many threads as the machine shows cores.
    cores = os.cpu_count() or 1
    ours, alone, parallel = [], [], []
    loads = [os.getloadavg()[0]]
    for _ in range(args.runs):
        ours.append(seconds_to([limits.tool("quellvar"), "playlist.txt"], directory, limits.READY))
        alone.append(seconds_to([limits.tool("ref_resample"), *files], directory, "ready"))
        parallel.append(seconds_to([limits.tool("ref_resample"), "--threads", str(cores), *files],
                                   directory, "ready"))
        loads.append(os.getloadavg()[0])

    p, a, r = limits.median(ours), limits.median(alone), limits.median(parallel)
    label = "%d WAV + %d Ogg files of %d s" % (args.files, args.files, args.seconds)
    limits.table([["", "to ready, s", "per run"],
                  ["program, " + label, "%.2f" % p, " ".join("%.2f" % v for v in ours)],
                  ["reference on one core", "%.2f" % a, " ".join("%.2f" % v for v in alone)],
                  ["reference on %d threads" % cores, "%.2f" % r,
                   " ".join("%.2f" % v for v in parallel)]])
    print()
    print("cores: %d; load average (1 min) during the runs: %.1f to %.1f"
          % (cores, min(loads), max(loads)))
    print("start-up(program) / reference on %d threads = %.2f  (goal <= 1.2: %s)"
          % (cores, p / r, limits.verdict(p / r, 1.2)))
    speedup = a / p
    if cores >= 8:
        print("one core / program = %.2f  (goal >= 0.6 x %d cores = %.1f: %s)"
              % (speedup, cores, 0.6 * cores,
                 "meets" if speedup >= 0.6 * cores else "MISSES"))
    else:
        print("one core / program = %.2f  (no goal below 8 cores)" % speedup)


if __name__ == "__main__":
    main()
