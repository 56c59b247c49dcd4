#!/usr/bin/env python3
"""Prints one table from Google Benchmark JSON reports: every Halvex figure beside the
reference measured in the same program, their speed ratio and the goal where one is set.

A Halvex row is named `Row/args...` and its reference `Row@ref/args...` (same args). The
figure of a row is its median over the repetitions: items or bytes per second where the
row counts them, its real time otherwise. The ratio is always Halvex speed ÷ reference
speed, so a time compares inversely.

Usage: bench_table.py REPORT.json...   Exit status 1 when a report is missing or unreadable
or a benchmark stopped with an error, 0 otherwise: ratios never fail a run (shared
machines are too noisy for a ratio gate)."""

import json
import re
import sys

# Goals, Halvex ÷ reference speed. A key names a row, a row and its reference
# ("Row@ref") and may add leading args ("Row/clients:8") that the pair's args must start with.
GOALS = {
    "Crc32": 0.9,
    "Md5": 0.95,
    "SharedReadLock": 0.5,
    "Dictionary@std_map": 0.7,
    "ConfigurationWrite": 0.67,  # the write takes at most 1.5x the reference's time
    "DecisionTreeWalk@logging_off": 0.9,
    "ServiceApi/clients:8": 0.8,
    "AclRoundTrip/clients:8": 0.8,
    # A request's owning-process lookup among 500 extra processes: at most twice the socket
    # table query that every lookup makes.
    "OwnerLookup@sock_diag_only": 0.5,
    "SignatureUpdate@plain_download": 0.67,  # the update takes at most 1.5x the plain download's time
    # An open the kernel answers from an ignore mark: at most 1.5x an unmarked open at p50 and 3x
    # at p99.
    "CachedOpen/p50": 0.67,
    "CachedOpen/p99": 0.33,
    "KernelRoad@bare_client": 0.5,
    # A clean miss through the real engine daemon (bench.sh's second run, --tech engine).
    "DecisionRoad@worker_pool/file_clean_miss/producers:1": 0.3,
    "DecisionRoad@worker_pool/file_clean_miss/producers:4": 0.3,
    "KitAnalyzeSet@one_pattern": 0.5,
    "TunnelThroughput@bare_openvpn": 0.9,
    # web_proxy_bench: requests through Squid, the ACL helper and the service beside Squid alone
    # on the same configuration without the ACL lines, 8 clients; it prints the p99 ratio (goal:
    # at most 2x) and the load average.
    "WebProxy@squid_alone": 0.8,
    # hx_scanbench --product: one on-demand scan job through the service API of 10,000 files
    # beside clamdscan --multiscan, and its second pass over the unchanged tree beside its first.
    "ProductScan@clamdscan/pass:1": 2.0,
    "ProductRescan@first_pass/side:halvex": 5.0,
    # hx_scanbench --product --zip: the same scan job over 1,000 stored ZIP archives of ten
    # members each, which both sides enter.
    "ProductZipScan@clamdscan/pass:1": 1.0,
}

# Goals on a row's own time, in seconds, where the goal is a time rather than a ratio; the ratio
# to its reference is still shown. A first open: 0.2 ms at p50 and 1 ms at p99. As a ratio these
# would move with the unmarked open beside them, which is 1-5 us from one machine to the next.
LIMITS = {
    "FirstOpen/p50": 200e-6,
    "FirstOpen/p99": 1e-3,
}

# Name parts that say how a row was run rather than what it measures.
RUN_PARTS = ("iterations:", "repeats:", "min_time:", "min_warmup_time:", "real_time", "manual_time",
             "process_time")

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def split_name(name):
    """'Row@ref/a/b' -> ('Row', 'ref', ('a', 'b')); ref is None for a Halvex row."""
    head, *args = name.split("/")
    row, _, ref = head.partition("@")
    return row, (ref or None), tuple(args)


def median_rows(report):
    """{run name: figures} of one report: the median aggregate where the report has
    aggregates, the single run otherwise."""
    rows = {}
    for entry in report.get("benchmarks", []):
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                rows[name] = entry
        elif name not in rows or rows[name].get("run_type") != "aggregate":
            rows[name] = entry
    return rows


def speed(entry):
    """(kind, value): items or bytes per second, else runs per second of real time."""
    for kind in ("items_per_second", "bytes_per_second"):
        if entry.get(kind):
            return kind, float(entry[kind])
    seconds = seconds_of(entry)
    return "time", (1.0 / seconds if seconds > 0 else 0.0)


def ratio(halvex, reference):
    kind, mine = speed(halvex)
    ref_kind, theirs = speed(reference)
    if kind != ref_kind or theirs <= 0:
        return None
    return mine / theirs


def seconds_of(entry):
    return float(entry["real_time"]) * TIME_UNITS[entry.get("time_unit", "ns")]


def goal_for(row, ref, args, goals=None):
    """The goal of GOALS (or of `goals`) whose key matches the row best."""
    best = None
    for key, goal in (GOALS if goals is None else goals).items():
        goal_row, goal_ref, goal_args = split_name(key)
        if goal_row != row or (goal_ref is not None and goal_ref != ref):
            continue
        if args[:len(goal_args)] != goal_args:
            continue
        # The key that says most wins: a named reference, then more args.
        rank = (goal_ref is not None, len(goal_args))
        if best is None or rank > best[0]:
            best = (rank, goal)
    return None if best is None else best[1]


def time_text(seconds):
    for unit, size in (("ns", 1e-9), ("us", 1e-6), ("ms", 1e-3)):
        if seconds < size * 1000:
            return f"{seconds / size:.3g} {unit}"
    return f"{seconds:.3g} s"


def goal_text(entry, value, row, ref, args):
    """The goal cell: a limit on the row's own time where one is set, else a goal on the ratio."""
    limit = goal_for(row, ref, args, LIMITS)
    if limit is not None:
        if entry.get("error_occurred"):
            return f"<= {time_text(limit)}"
        return f"<= {time_text(limit)}" + (" met" if seconds_of(entry) <= limit else " NOT met")
    goal = goal_for(row, ref, args)
    if goal is None:
        return ""
    return f">= {ratio_text(goal)}" + ("" if value is None else (" met" if value >= goal else " NOT met"))


def ratio_text(value):
    """Two decimals, or two significant digits for a ratio below 0.1 (a first open is about
    200 times an unmarked one)."""
    return f"{value:.2f}" if value >= 0.1 else f"{value:.2g}"


def scaled(value, units, step):
    for unit in units[:-1]:
        if abs(value) < step:
            return f"{value:.3g} {unit}"
        value /= step
    return f"{value:.3g} {units[-1]}"


def figure(entry):
    if entry.get("error_occurred"):
        return "error: " + entry.get("error_message", "")
    kind, value = speed(entry)
    if kind == "items_per_second":
        return scaled(value, ["/s", "k/s", "M/s", "G/s"], 1000.0)
    if kind == "bytes_per_second":
        return scaled(value, ["B/s", "KiB/s", "MiB/s", "GiB/s"], 1024.0)
    return time_text(seconds_of(entry))


def shown(args):
    return "/".join(a for a in args if not a.startswith(RUN_PARTS))


def natural(args):
    """Sort key of args that puts clients:8 before clients:16."""
    return [[int(part) if part.isdigit() else part for part in re.split(r"(\d+)", arg)] for arg in args]


def table_rows(rows):
    """Lines of the table for one program's rows, sorted by row and args (the run order is
    shuffled): each Halvex row once per reference it has, or alone."""
    halvex = {}
    references = {}
    for name, entry in rows.items():
        row, ref, args = split_name(name)
        if ref is None:
            halvex[(row, args)] = entry
        else:
            references.setdefault((row, args), []).append((ref, entry))
    lines = []
    for (row, args), entry in sorted(halvex.items(), key=lambda item: (item[0][0], natural(item[0][1]))):
        label = "/".join(filter(None, [row, shown(args)]))
        refs = sorted(references.pop((row, args), []), key=lambda ref: ref[0])
        if not refs:
            lines.append([label, figure(entry), "", "", ""])
        for ref, ref_entry in refs:
            value = None
            if not entry.get("error_occurred") and not ref_entry.get("error_occurred"):
                value = ratio(entry, ref_entry)
            lines.append([label, figure(entry), f"{ref}: {figure(ref_entry)}",
                          "" if value is None else ratio_text(value), goal_text(entry, value, row, ref, args)])
    # References whose Halvex row is missing are a naming slip worth seeing.
    for (row, args), refs in references.items():
        for ref, ref_entry in refs:
            lines.append(["/".join(filter(None, [row, shown(args)])), "(no Halvex row)",
                          f"{ref}: {figure(ref_entry)}", "", ""])
    return lines


def render(lines):
    header = ["benchmark", "Halvex", "reference", "ratio", "goal"]
    widths = [max(len(line[i]) for line in [header] + lines) for i in range(len(header))]
    out = []
    for line in [header, ["-" * w for w in widths]] + lines:
        out.append("  ".join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip())
    return "\n".join(out)


def main(paths):
    lines = []
    failed = False
    for path in paths:
        try:
            with open(path, encoding="utf-8") as stream:
                rows = median_rows(json.load(stream))
        except (OSError, ValueError) as error:
            print(f"bench_table: {path}: no report ({error})", file=sys.stderr)
            failed = True
            continue
        failed |= any(entry.get("error_occurred") for entry in rows.values())
        lines += table_rows(rows)
    print(render(lines))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
