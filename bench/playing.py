#!/usr/bin/env python3
"""Playing cost against a minimal SDL_mixer player.

Eight endless songs of dense notes and short rests (each song starts four 20 ms samples in turn,
a 40 ms rest after each, at its own angle), against bench/ref_player.cpp, which opens the mixer
the same way and starts the same samples at the same rate on the same 16 channels from eight
threads. Both are measured the same way: CPU time (user + system, every thread) over the same
stretch of wall time once they are playing, so start-up and shutdown are left out. The programs
run in turns, several times; each figure is the median.

Goal: CPU(program) / CPU(reference) <= 1.2, and no busy waiting: with nothing to play (songs in
long rests) the program's CPU time is the mixer's alone.

    bench/playing.py [--runs N] [--seconds S]
"""

import argparse
import os
import time

import limits

SONGS = 8
REST_MS = 40
NOTE_MS = 20
FILES = ["a.wav", "b.wav", "c.wav", "d.wav"]


def cpu_per_second(run, ready_line, seconds, ready_count=1):
    run.wait_for(ready_line, ready_count)
    time.sleep(0.5)  # past the first buffers and thread starts
    cpu0, wall0 = run.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    cpu1, wall1 = run.cpu_seconds(), time.monotonic()
    run.finish()
    if run.status != 0:
        raise SystemExit("%s ended with status %d" % (run.proc.args[0], run.status))
    return (cpu1 - cpu0) / (wall1 - wall0)


def program(directory, seconds):
    run = limits.Run([limits.tool("quellvar"), "playlist.txt"], directory)
    value = cpu_per_second(run, "type 'q' and enter to exit", seconds)
    failed = sum(1 for line in run.seen if "Unable to play channel" in line)
    return value, failed


def reference(directory, seconds, songs):
    run = limits.Run([limits.tool("ref_player"), str(songs), str(REST_MS), *FILES], directory)
    return cpu_per_second(run, "ready", seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    limits.build()
    dense = os.path.join(limits.work_dir(), "dense")
    os.mkdir(dense)
    limits.make_inputs("playing", dense, SONGS, REST_MS, NOTE_MS)
    calm = os.path.join(limits.work_dir(), "calm")
    os.mkdir(calm)
    limits.make_inputs("stop", calm, SONGS)

    ours, theirs, idle, idle_ref, failures = [], [], [], [], 0
    for _ in range(args.runs):
        value, failed = program(dense, args.seconds)
        ours.append(value)
        failures += failed
        theirs.append(reference(dense, args.seconds, SONGS))
        idle.append(program(calm, args.seconds)[0])
        idle_ref.append(reference(dense, args.seconds, 0))

    notes = SONGS * 1000.0 / REST_MS
    rows = [["", "CPU s per s", "per run"]]
    rows.append(["program, %d dense songs" % SONGS, "%.4f" % limits.median(ours),
                 " ".join("%.4f" % v for v in ours)])
    rows.append(["reference, same notes", "%.4f" % limits.median(theirs),
                 " ".join("%.4f" % v for v in theirs)])
    rows.append(["program, %d songs in long rests" % SONGS, "%.4f" % limits.median(idle),
                 " ".join("%.4f" % v for v in idle)])
    rows.append(["reference, mixer open, no notes", "%.4f" % limits.median(idle_ref),
                 " ".join("%.4f" % v for v in idle_ref)])
    limits.table(rows)
    print()
    print("about %.0f note starts per second; %d starts found no free channel" % (notes, failures))
    ratio = limits.median(ours) / limits.median(theirs)
    print("CPU(program) / CPU(reference) = %.2f  (goal <= 1.2: %s)"
          % (ratio, limits.verdict(ratio, 1.2)))
    resting = limits.median(idle) / limits.median(idle_ref)
    print("CPU(program resting) / CPU(mixer alone) = %.2f  (no busy waiting: close to 1)" % resting)


if __name__ == "__main__":
    main()
