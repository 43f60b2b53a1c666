#!/usr/bin/env python3
"""Runs the engine benchmarks and prints each case's engine figure beside the previous
implementation's (and any other variant of the same case), as medians of interleaved rounds.

Usage: bench/compare.py [--bench PATH] [--before PATH] [--filter REGEX] [--rounds N] [--min-time SECONDS]

A case is every row name up to its last "/"; the last part names the variant ("engine",
"previous", "formulas"). Figures are ns per stereo frame; "ratio" is previous / engine.
--before names the benchmark binary of an earlier tree: the two binaries then run in
alternation, one repetition each per round, its engine figures are shown as "before" and
"gain" is before / engine.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys


def ratio(medians, numerator):
    if "engine" in medians and numerator in medians and medians["engine"] > 0:
        return f"{medians[numerator] / medians['engine']:5.2f}"
    return " " * 5


def run_bench(bench, pattern, repetitions, min_time):
    command = [bench, f"--benchmark_filter={pattern}", f"--benchmark_repetitions={repetitions}",
               "--benchmark_enable_random_interleaving=true", f"--benchmark_min_time={min_time}",
               "--benchmark_format=json"]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr)
    return json.loads(run.stdout)["benchmarks"]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("VORNEL_BUILD_DIR", os.path.join(root, "build"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=os.path.join(build, "bench", "vornel_bench"))
    parser.add_argument("--before", help="the benchmark binary of an earlier tree, run in alternation")
    parser.add_argument("--filter", default="/(engine|previous|formulas)$")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.05)
    args = parser.parse_args()

    if not os.access(args.bench, os.X_OK):
        sys.exit(f"no benchmark binary at {args.bench} (build with -DVORNEL_BUILD_BENCH=ON)")

    figures = {}
    order = []

    def collect(rows, rename=None):
        for row in rows:
            if row.get("run_type") != "iteration" or "ns_per_frame" not in row:
                continue
            case, _, variant = row["run_name"].rpartition("/")
            if rename is not None:
                if variant not in rename:
                    continue
                variant = rename[variant]
            if case not in figures:
                figures[case] = {}
                order.append((row.get("family_index", 0), case))
            figures[case].setdefault(variant, []).append(row["ns_per_frame"] * 1e9)

    # Interleaved repetitions: a burst of load on the machine spreads over every case alike.
    if args.before is None:
        collect(run_bench(args.bench, args.filter, args.rounds, args.min_time))
    else:
        if not os.access(args.before, os.X_OK):
            sys.exit(f"no benchmark binary at {args.before}")
        for _ in range(args.rounds):
            collect(run_bench(args.bench, args.filter, 1, args.min_time))
            collect(run_bench(args.before, args.filter, 1, args.min_time), rename={"engine": "before"})

    order = [case for _, case in sorted(order)]
    variants = []
    for case in order:
        for variant in figures[case]:
            if variant not in variants:
                variants.append(variant)
    width = max(len(case) for case in order) if order else 10
    gain = "before" in variants
    print(f"{'case':<{width}}  " + "  ".join(f"{v:>9}" for v in variants) + "  ratio" + ("   gain" if gain else "")
          + f" (ns per stereo frame, medians of {args.rounds} interleaved rounds)")
    for case in order:
        medians = {v: statistics.median(x) for v, x in figures[case].items()}
        cells = "  ".join(f"{medians[v]:9.1f}" if v in medians else f"{'':>9}" for v in variants)
        ratios = [ratio(medians, "previous")] + ([ratio(medians, "before")] if gain else [])
        print(f"{case:<{width}}  {cells}  " + "  ".join(ratios))


if __name__ == "__main__":
    main()
