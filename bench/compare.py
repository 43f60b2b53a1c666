#!/usr/bin/env python3
"""Runs the engine benchmarks and prints each case's engine figure beside the previous
implementation's (and any other variant of the same case), as medians of interleaved rounds.

Usage: bench/compare.py [--bench PATH] [--filter REGEX] [--rounds N] [--min-time SECONDS]

A case is every row name up to its last "/"; the last part names the variant ("engine",
"previous", "formulas"). Figures are ns per stereo frame; "ratio" is previous / engine.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("VORNEL_BUILD_DIR", os.path.join(root, "build"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=os.path.join(build, "bench", "vornel_bench"))
    parser.add_argument("--filter", default="/(engine|previous|formulas)$")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.05)
    args = parser.parse_args()

    if not os.access(args.bench, os.X_OK):
        sys.exit(f"no benchmark binary at {args.bench} (build with -DVORNEL_BUILD_BENCH=ON)")

    # Interleaved repetitions: a burst of load on the machine spreads over every case alike.
    command = [args.bench, f"--benchmark_filter={args.filter}", f"--benchmark_repetitions={args.rounds}",
               "--benchmark_enable_random_interleaving=true", f"--benchmark_min_time={args.min_time}",
               "--benchmark_format=json"]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stderr)

    figures = {}
    order = []
    for row in json.loads(run.stdout)["benchmarks"]:
        if row.get("run_type") != "iteration" or "ns_per_frame" not in row:
            continue
        name = row["run_name"]
        case, _, variant = name.rpartition("/")
        if case not in figures:
            figures[case] = {}
            order.append((row.get("family_index", 0), case))
        figures[case].setdefault(variant, []).append(row["ns_per_frame"] * 1e9)

    order = [case for _, case in sorted(order)]
    variants = []
    for case in order:
        for variant in figures[case]:
            if variant not in variants:
                variants.append(variant)
    width = max(len(case) for case in order) if order else 10
    print(f"{'case':<{width}}  " + "  ".join(f"{v:>9}" for v in variants) + "  ratio (ns per stereo frame, medians of"
          f" {args.rounds} interleaved rounds)")
    for case in order:
        medians = {v: statistics.median(x) for v, x in figures[case].items()}
        cells = "  ".join(f"{medians[v]:9.1f}" if v in medians else f"{'':>9}" for v in variants)
        ratio = ""
        if "engine" in medians and "previous" in medians and medians["engine"] > 0:
            ratio = f"{medians['previous'] / medians['engine']:5.2f}"
        print(f"{case:<{width}}  {cells}  {ratio}")


if __name__ == "__main__":
    main()
