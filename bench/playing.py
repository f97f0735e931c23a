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
    bench/playing.py --instructions [--seconds S]

With --instructions, each layout's program and reference run under callgrind instead, side by
side, and the instructions each executes over the same stretch are counted (between two of
callgrind's dumps, so start-up and shutdown are left out), with the buffers mixed and the notes
started in it. Instruction counts do not depend on the machine's load, where CPU time here
varies more than a few per cent from one session to the next. The ratio compares instructions
per buffer mixed. Under callgrind the program is slower than real time: its songs keep to the
mixed stream's clock, the reference's threads to the wall clock, so the reference may start a
few more notes a buffer; the corrected ratio prices the reference at the program's notes per
buffer, from its own cost per note over that of the mixer alone (the reference with no notes).
"""

import argparse
import glob
import os
import re
import subprocess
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


def command(kind):
    """The command line of one of the programs, whether it plays the calm scene, and the line
    that says it is playing."""
    ring = kind.split()[-1]
    speakers = ["--speakers", ring] if ring in RINGS else []
    if kind == "program resting":
        return [limits.tool("quellvar"), "playlist.txt"], True, limits.READY
    if kind.startswith("program"):
        return [limits.tool("quellvar"), *speakers, "playlist.txt"], False, limits.READY
    songs = 0 if kind.startswith("mixer alone") else SONGS
    return [limits.tool("ref_player"), *speakers, str(songs), str(REST_MS), *FILES], False, "ready"


def start(kind, dense, calm):
    """Starts one of the programs; returns it with the line that says it is playing."""
    args, is_calm, ready = command(kind)
    return limits.Run(args, calm if is_calm else dense), ready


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


def callgrind_calls(path):
    """{(caller's object, callee's object, callee's name): calls} from a callgrind output file,
    whose names are compressed as "(id) name" on first use and "(id)" after."""
    names = {}
    ob = cob = cfn = None
    calls = {}
    for line in open(path, errors="replace"):
        found = re.match(r"(c?ob|c?fn|c?f[ile])=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if found:
            key, number, name = found.groups()
            space = names.setdefault(key.lstrip("c")[:2], {})
            if name is not None:
                space[number] = name
            if key == "ob":
                ob = cob = space.get(number)
            elif key == "fn":
                cob = ob
            elif key == "cob":
                cob = space.get(number)
            elif key == "cfn":
                cfn = space.get(number)
            continue
        found = re.match(r"calls=(\d+)", line)
        if found:
            where = (ob, cob, cfn)
            calls[where] = calls.get(where, 0) + int(found.group(1))
            cob = ob  # a callee's object holds for one call
    return calls


def callgrind_figures(path):
    """(instructions, buffers mixed, notes started) of one callgrind dump. SDL's audio thread
    calls into SDL_mixer once a buffer (its mixing callback); the reference's notes start by
    Mix_PlayChannelTimed, the program's on the voices its engine mixes (NoteVoices::start)."""
    instructions = 0
    with open(path, errors="replace") as dump:
        for line in dump:
            if line.startswith("summary:") or line.startswith("totals:"):
                instructions = int(line.split()[1])
    buffers = notes = 0
    for (ob, cob, cfn), count in callgrind_calls(path).items():
        if ob and cob and "libSDL-1.2" in ob and "libSDL_mixer" in cob:
            buffers += count
        if cfn and (cfn.startswith("Mix_PlayChannelTimed") or cfn.startswith("NoteVoices::start")):
            notes += count
    return instructions, buffers, notes


def measure_instructions(dense, seconds):
    """Every layout's program, its reference and the reference with no notes, under callgrind at
    once; returns {kind: (instructions, buffers, notes)} over the same stretch."""
    kinds = ["program", "reference", "mixer alone"] + ["%s %s" % (who, ring) for ring in RINGS
                                                       for who in ("program", "reference",
                                                                   "mixer alone")]
    out = limits.work_dir()
    runs = {}
    for kind in kinds:
        args, _, ready = command(kind)
        prefix = os.path.join(out, kind.replace(" ", "_").replace(".", ""))
        runs[kind] = (limits.Run(["valgrind", "--tool=callgrind", "--fair-sched=yes",
                                  "--callgrind-out-file=" + prefix + ".%p", *args],
                                 dense), ready, prefix)
    for run, ready, _ in runs.values():
        run.wait_for(ready, bound=600.0)
    time.sleep(2.0)  # past the first buffers and thread starts

    def dump_all():
        for run, _, _ in runs.values():
            subprocess.run(["callgrind_control", "--dump", str(run.proc.pid)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    dump_all()  # ends start-up's part
    time.sleep(seconds)
    dump_all()  # ends the stretch
    figures = {}
    for kind, (run, _, prefix) in runs.items():
        run.finish(bound=600.0)
        figures[kind] = callgrind_figures("%s.%d.2" % (prefix, run.proc.pid))
    return figures


def report_instructions(figures):
    rows = [["", "instructions", "buffers", "notes", "notes per buffer",
             "instructions per buffer"]]
    for kind, (ins, buffers, notes) in figures.items():
        rows.append([kind, "{:,}".format(ins), str(buffers), str(notes),
                     "%.2f" % (notes / buffers), "{:,.0f}".format(ins / buffers)])
    limits.table(rows)
    print()
    for suffix, name in [("", "stereo")] + [(" " + ring, ring) for ring in RINGS]:
        alone = figures["mixer alone" + suffix][0] / figures["mixer alone" + suffix][1]
        p_ins, p_buf, p_notes = figures["program" + suffix]
        r_ins, r_buf, r_notes = figures["reference" + suffix]
        ratio = (p_ins / p_buf) / (r_ins / r_buf)
        per_note = (r_ins - alone * r_buf) / r_notes
        corrected = (p_ins / p_buf) / (alone + per_note * p_notes / p_buf)
        print("%s: instructions per buffer, program / reference = %.3f; at the program's notes "
              "per buffer %.3f  (goal <= 1.05: %s)"
              % (name, ratio, corrected, limits.verdict(corrected, 1.05)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--instructions", action="store_true",
                        help="count instructions under callgrind instead of CPU time")
    args = parser.parse_args()

    limits.build()
    dense = limits.make_dense_inputs()
    if args.instructions:
        report_instructions(measure_instructions(dense, args.seconds))
        return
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
