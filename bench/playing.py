#!/usr/bin/env python3
"""Playing cost against a minimal SDL_mixer player.

Eight endless songs of dense notes and short rests (each song starts four 20 ms samples in turn,
a 40 ms rest after each, at its own angle), against bench/ref_player.cpp, which opens the mixer
the same way and starts the same samples at the same rate on as many channels from eight
threads. Both run at the same time, with the program resting in long rests and the reference
with its mixer open and nothing to play beside them, and all four are measured the same way: CPU
time (user + system, every thread) and wake-ups over one stretch of wall time once they are
playing, so start-up and shutdown are left out and the machine's other load falls on all alike.
Each figure is the median over several such stretches.

The same dense songs are played again on the rings of four and six speakers (--speakers quad
and 5.1) against ref_player on the same ring, which places every note with the same gains by the
least effect that can (bench/bench_mixer.h); all eight programs run at once.

Goal: CPU(program) / CPU(reference) <= 1.2 in stereo, quad and 5.1, and no busy waiting: with
nothing to play (songs in long rests) the program's CPU time is the mixer's alone.

    bench/playing.py [--runs N] [--seconds S]
"""

import argparse
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

SONGS = limits.DENSE_SONGS
REST_MS = limits.DENSE_REST_MS
FILES = limits.DENSE_FILES
RINGS = ["quad", "5.1"]
KINDS = (["program", "reference", "program resting", "mixer alone"] +
         ["%s %s" % (who, ring) for ring in RINGS for who in ("program", "reference")])


def start(kind, dense, calm):
    """Starts one of the programs; returns it with the line that says it is playing."""
    who, _, ring = kind.partition(" ")
    speakers = ["--speakers", ring] if ring in RINGS else []
    if who == "program" and ring != "resting":
        return limits.Run([limits.tool("quellvar"), *speakers, "playlist.txt"], dense), limits.READY
    if kind == "program resting":
        return limits.Run([limits.tool("quellvar"), "playlist.txt"], calm), limits.READY
    songs = 0 if kind == "mixer alone" else SONGS
    return limits.Run([limits.tool("ref_player"), *speakers, str(songs), str(REST_MS), *FILES],
                      dense), "ready"


def measure_together(dense, calm, seconds):
    """Runs the four programs at once and reads each one's CPU time and wake-ups over the same
    stretch of wall time, so that whatever else loads the machine loads them all alike. Returns
    {kind: (CPU seconds per second, wake-ups per second)} and the failed note starts."""
    runs = {kind: start(kind, dense, calm) for kind in KINDS}
    for run, ready in runs.values():
        run.wait_for(ready)
    time.sleep(0.5)  # past the first buffers and thread starts
    before = {kind: (run.cpu_seconds(), run.wakeups()) for kind, (run, _) in runs.items()}
    wall0 = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - wall0
    after = {kind: (run.cpu_seconds(), run.wakeups()) for kind, (run, _) in runs.items()}
    figures = {}
    for kind, (run, _) in runs.items():
        run.finish()
        figures[kind] = ((after[kind][0] - before[kind][0]) / wall,
                         (after[kind][1] - before[kind][1]) / wall)
    failed = sum(1 for kind in KINDS if kind.startswith("program")
                 for line in runs[kind][0].seen if "Unable to play channel" in line)
    return figures, failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    limits.build()
    dense = limits.make_dense_inputs()
    calm = limits.make_inputs("calm", "stop", SONGS)

    cpu = {kind: [] for kind in KINDS}
    wakes = {kind: [] for kind in KINDS}
    failures = 0
    for _ in range(args.runs):
        figures, failed = measure_together(dense, calm, args.seconds)
        failures += failed
        for kind, (c, w) in figures.items():
            cpu[kind].append(c)
            wakes[kind].append(w)

    med = limits.median
    described = {
        "program": "program, %d dense songs" % SONGS,
        "reference": "reference, same notes",
        "program resting": "program, %d songs in long rests" % SONGS,
        "mixer alone": "reference, mixer open, no notes",
    }
    for ring in RINGS:
        described["program " + ring] = "program, %d dense songs, %s" % (SONGS, ring)
        described["reference " + ring] = "reference, same notes, %s" % ring
    rows = [["", "CPU ms per s", "wake-ups per s", "CPU per run"]]
    for kind in KINDS:
        rows.append([described[kind], "%.2f" % (med(cpu[kind]) * 1e3),
                     "%.0f" % med(wakes[kind]),
                     " ".join("%.2f" % (v * 1e3) for v in cpu[kind])])
    limits.table(rows)
    print()
    print("about %.0f note starts per second; %d starts found no free channel"
          % (SONGS * 1000.0 / REST_MS, failures))
    # The ratio of each stretch compares two programs that ran under the same load.
    for suffix, name in [("", "stereo")] + [(" " + ring, ring) for ring in RINGS]:
        ratios = [p / r for p, r in zip(cpu["program" + suffix], cpu["reference" + suffix])]
        ratio = med(ratios)
        print("%s: CPU(program) / CPU(reference) = %.2f, median of the stretches %s  "
              "(goal <= 1.2: %s)" % (name, ratio, " ".join("%.2f" % r for r in ratios),
                                     limits.verdict(ratio, 1.2)))
    extra = med(wakes["program resting"]) - med(wakes["mixer alone"])
    print("resting songs wake %.1f times a second each beyond the mixer (500 ms slices: 2)"
          % (extra / SONGS))


if __name__ == "__main__":
    main()
