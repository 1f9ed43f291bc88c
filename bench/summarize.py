#!/usr/bin/env python3
"""Prints the medians of the benchmark programs' JSON reports, then each cost beside its limit
measured in the same run and the growth of each cost from 1,000 to 100,000 tasks.

    summarize.py REPORT.json...
"""
import json
import math
import re
import sys

# Each item, the limit it is set against and the largest ratio allowed.
PAIRS = [
    ("SaveQueueDatabase", "WriteAndFlush", 1.5),
    ("LoadQueueDatabase", "ReadAndSplit", 3.0),
    ("SchedulerTick", "SortPriorities", 5.0),
    ("ImportTaskFile", "ImportFileOperations", 2.0),
    ("ExecuteStep", "SpawnShell", 2.0),
    ("LoadTreeAndRefresh", "PlainModelReset", 2.0),
    ("WholeTick", "WholeTickFloor", 2.0),
]
# Ratios a benchmark reports itself, as a counter.
COUNTER_RATIOS = [("ServerResidentMemory", "rss_per_db", 2.0)]
# Waits of one size that a benchmark reports as a counter, the floor it measured beside them in
# the same run, and the longest wait allowed.
COUNTER_WAITS = [("BusFlood", "other_worst_s", "idle_median_ms", 1.0)]
SIZES = ["1000", "10000", "100000"]
# n log n from 1,000 to 100,000, unless a cost has its own bound: a tick costs what changed,
# which the queue's size does not change.
GROWTH_LIMIT = 100000 * math.log(100000) / (1000 * math.log(1000))
GROWTH_LIMITS = {"WholeTick": 2.0, "StepEndTick": 1.5, "WaitedSubmitTask": 1.5}
# Counters whose growth from 1,000 to 100,000 tasks has a bound of its own.
COUNTER_GROWTH_LIMITS = [("WaitedSubmitTask", "server_cpu_ms", 1.5)]

NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
STANDARD_KEYS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "threads", "aggregate_name", "aggregate_unit", "real_time", "cpu_time", "time_unit",
    "iterations", "repetition_index", "label", "error_occurred", "error_message",
}


def plain_name(run_name):
    """BM_Save/1000/iterations:1/manual_time -> ("Save", "1000")."""
    name = re.sub(r"/(iterations:\d+|manual_time|real_time)", "", run_name)
    name = name.removeprefix("BM_")
    base, _, size = name.partition("/")
    return base, size


def load_medians(paths):
    medians = {}
    for path in paths:
        with open(path) as report:
            text = report.read()
        # A program none of whose benchmarks the filter chose writes nothing.
        if not text.strip():
            continue
        entries = json.loads(text)["benchmarks"]
        print(f"== {path.rsplit('/', 1)[-1].removesuffix('.json')}")
        for entry in entries:
            if entry.get("error_occurred"):
                print(f'{entry["run_name"]:<44} failed: {entry.get("error_message", "")}')
                continue
            if entry.get("aggregate_name") != "median":
                continue
            counters = {k: v for k, v in entry.items() if k not in STANDARD_KEYS}
            shown = "  ".join(f"{k}={v:.4g}" for k, v in counters.items())
            base, size = plain_name(entry["run_name"])
            name = f"{base}/{size}" if size else base
            print(f'{name:<44} {entry["real_time"]:>14.3f} {entry["time_unit"]}  {shown}')
            medians[(base, size)] = {
                "ns": entry["real_time"] * NANOSECONDS[entry["time_unit"]],
                "counters": counters,
            }
    return medians


def verdict(ratio, limit):
    return "ok" if ratio <= limit else "MISSED"


def print_ratios(medians):
    print("\n== each cost over its limit (medians of this run)")
    print(f'{"item / limit":<44}' + "".join(f"{size:>10}" for size in SIZES) + "   target")
    for item, limit, allowed in PAIRS:
        cells = []
        worst = 0.0
        for size in SIZES + [""]:
            if (item, size) in medians and (limit, size) in medians:
                ratio = medians[(item, size)]["ns"] / medians[(limit, size)]["ns"]
                worst = max(worst, ratio)
                cells.append(f"{ratio:>10.2f}")
        if not cells:
            continue
        print(f"{item + ' / ' + limit:<44}" + "".join(cells) + f"   <= {allowed:g} {verdict(worst, allowed)}")
    for item, counter, allowed in COUNTER_RATIOS:
        values = [medians[(item, size)]["counters"].get(counter) for size in SIZES if (item, size) in medians]
        if values:
            cells = "".join(f"{value:>10.2f}" for value in values)
            print(f"{item + ' ' + counter:<44}{cells}   <= {allowed:g} {verdict(max(values), allowed)}")


def print_waits(medians):
    waits = [wait for wait in COUNTER_WAITS if (wait[0], "") in medians]
    if not waits:
        return
    print("\n== waits beside their floor in the same run (medians)")
    for item, counter, floor, allowed in waits:
        counters = medians[(item, "")]["counters"]
        value = counters[counter]
        print(f"{item + ' ' + counter:<44}{value:>10.3f}   floor {floor}={counters[floor]:.3g}"
              f"   <= {allowed:g} {verdict(value, allowed)}")


def print_growth(medians):
    print(f"\n== growth from 1,000 to 100,000 tasks (n log n allows {GROWTH_LIMIT:.0f})")
    for (item, size), small in sorted(medians.items()):
        if size != SIZES[0] or (item, SIZES[-1]) not in medians:
            continue
        growth = medians[(item, SIZES[-1])]["ns"] / small["ns"]
        allowed = GROWTH_LIMITS.get(item, GROWTH_LIMIT)
        print(f"{item:<44} {growth:>10.1f}   <= {allowed:g} {verdict(growth, allowed)}")
    for item, counter, allowed in COUNTER_GROWTH_LIMITS:
        small, large = medians.get((item, SIZES[0])), medians.get((item, SIZES[-1]))
        if not small or not large or not small["counters"].get(counter):
            continue
        growth = large["counters"][counter] / small["counters"][counter]
        print(f"{item + ' ' + counter:<44} {growth:>10.1f}   <= {allowed:g} {verdict(growth, allowed)}")


def main():
    medians = load_medians(sys.argv[1:])
    print_ratios(medians)
    print_waits(medians)
    print_growth(medians)


if __name__ == "__main__":
    main()
