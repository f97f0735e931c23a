#!/usr/bin/env python3
"""Peak memory against a minimal decoder.

One endless song of 200 notes that name 5 distinct sound files of 1 MB each (22050 Hz mono, so
the mixer converts each to stereo as it loads it), against bench/ref_decode.cpp, which opens the
mixer the same way and decodes the same 5 files once. Both run through start-up, a moment of
playing (or idling) and a "q"; the figure is the peak resident size of the whole run (ru_maxrss).

Goal: peak(program) <= 1.1 x peak(reference) + 2 MB.

Then the example scene idling (two seconds after its ready line): its address space (VmSize), its
resident size (VmRSS) and its threads, from /proc/PID/status. Goal: its players, the mixer's and
the main threads and little more.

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


def idle_status(directory):
    """VmSize and VmRSS in MB, and the threads, of the program idling in the scene of directory."""
    run = limits.Run([limits.tool("quellvar"), "playlist.txt"], directory)
    run.wait_for(limits.READY)
    time.sleep(2.0)
    fields = {}
    with open("/proc/%d/status" % run.proc.pid) as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()[0] if value.split() else ""
    run.finish()
    return int(fields["VmSize"]) / 1024.0, int(fields["VmRSS"]) / 1024.0, int(fields["Threads"])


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

    limits.subprocess.run(["cmake", "--build", limits.BUILD, "--target", "example_scene"],
                          check=True, stdout=limits.subprocess.DEVNULL)
    scene = limits.os.path.join(limits.BUILD, "examples", "scene")
    with open(limits.os.path.join(scene, "playlist.txt")) as playlist:
        songs = sum(1 for line in playlist if line.strip().startswith("_main"))
    idle = [idle_status(scene) for _ in range(args.runs)]
    size = limits.median([v[0] for v in idle])
    resident = limits.median([v[1] for v in idle])
    threads = limits.median([v[2] for v in idle])
    print()
    limits.table([["example scene, idle", "address space MB", "resident MB", "threads"],
                  ["program", "%.0f" % size, "%.1f" % resident, "%d" % threads]])
    print("threads: %d beside the main and the mixer's threads, for %d songs"
          % (threads - 2, songs))


if __name__ == "__main__":
    main()
