#!/usr/bin/env python3
"""Loading a bank of sound files against a minimal decoder and resampler.

A bank of 20 one-minute 48000 Hz stereo WAV files and 20 one-minute 44100 Hz stereo Ogg Vorbis
files, every one named once by a song that never plays: the time from launching the program to
its line "type 'q' and enter to exit", against bench/ref_resample.cpp, which opens the mixer the
same way and reads and resamples the same files to 22050 Hz with the same libraries (libsndfile,
libsoxr at its very high quality) on one core, launch included in both. Each figure is the median
of several runs, taken in turns.

Goal: start-up(program) <= 1.2 x the reference.

    bench/sounds.py [--runs N] [--files N] [--seconds S]
"""

import argparse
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

    ours, theirs = [], []
    for _ in range(args.runs):
        ours.append(seconds_to([limits.tool("quellvar"), "playlist.txt"], directory, limits.READY))
        theirs.append(seconds_to([limits.tool("ref_resample"), *files], directory, "ready"))

    p, r = limits.median(ours), limits.median(theirs)
    label = "%d WAV + %d Ogg files of %d s" % (args.files, args.files, args.seconds)
    limits.table([["", "to ready, s", "per run"],
                  ["program, " + label, "%.2f" % p, " ".join("%.2f" % v for v in ours)],
                  ["reference, the same files", "%.2f" % r,
                   " ".join("%.2f" % v for v in theirs)]])
    print()
    print("start-up(program) / reference = %.2f  (goal <= 1.2: %s)"
          % (p / r, limits.verdict(p / r, 1.2)))


if __name__ == "__main__":
    main()
