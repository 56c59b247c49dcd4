#!/usr/bin/env python3
"""Pairing, ratio and goal rules of bench_table.py."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_table  # noqa: E402


def run(name, aggregate=None, **figures):
    entry = {"name": name + ("_" + aggregate if aggregate else ""), "run_name": name,
             "run_type": "aggregate" if aggregate else "iteration", "time_unit": "ns", "real_time": 1.0}
    if aggregate:
        entry["aggregate_name"] = aggregate
    entry.update(figures)
    return entry


class PairingTest(unittest.TestCase):
    def lines(self, *entries):
        return bench_table.table_rows(bench_table.median_rows({"benchmarks": list(entries)}))

    def test_medians_are_paired_by_row_and_args_compare_by_speed_and_sort_by_number(self):
        lines = self.lines(
            run("Crc32/64MiB", "mean", bytes_per_second=1.0),
            run("Crc32/64MiB", "median", bytes_per_second=900.0),
            run("Crc32@zlib/64MiB", "median", bytes_per_second=1000.0),
            run("Crc32@zlib/1KiB", "median", bytes_per_second=1000.0),
            run("Crc32/1KiB", "median", bytes_per_second=500.0))
        self.assertEqual([(l[0], l[3], l[4]) for l in lines],
                         [("Crc32/1KiB", "0.50", ">= 0.90 NOT met"), ("Crc32/64MiB", "0.90", ">= 0.90 met")])

    def test_rows_without_counts_compare_inverse_real_time(self):
        (line,) = self.lines(run("ConfigurationWrite/all_keys", real_time=3.0, time_unit="ms"),
                             run("ConfigurationWrite@atomic_fsync/all_keys", real_time=2000.0, time_unit="us"))
        self.assertEqual(line[1:4], ["3 ms", "atomic_fsync: 2 ms", "0.67"])

    def test_each_reference_gets_a_line_and_the_goal_that_names_it(self):
        lines = self.lines(run("Dictionary/1M", items_per_second=7.0),
                           run("Dictionary@std_map/1M", items_per_second=10.0),
                           run("Dictionary@std_unordered_map/1M", items_per_second=20.0))
        self.assertEqual([(l[2], l[3], l[4]) for l in lines],
                         [("std_map: 10 /s", "0.70", ">= 0.70 met"), ("std_unordered_map: 20 /s", "0.35", "")])

    def test_a_ratio_far_below_one_keeps_two_digits(self):
        (line,) = self.lines(run("FirstOpen/p50", real_time=260.0, time_unit="us"),
                             run("FirstOpen@unmarked/p50", real_time=3.0, time_unit="us"))
        self.assertEqual(line[3], "0.012")

    def test_a_first_open_is_judged_by_its_own_time_whatever_the_unmarked_open_takes(self):
        # (percentile, figure, unit, unmarked open, goal cell): a ratio goal would pass the second row on
        # a machine whose unmarked open is slow and fail the fifth on one where it is fast.
        cases = [
            ("p50", 150.0, "us", 1.0, "<= 200 us met"),
            ("p50", 244.0, "us", 2.5, "<= 200 us NOT met"),
            ("p50", 200.0, "us", 1.0, "<= 200 us met"),
            ("p99", 1.2, "ms", 10.0, "<= 1 ms NOT met"),
            ("p99", 405.0, "us", 0.5, "<= 1 ms met"),
        ]
        for at, figure, unit, unmarked, expected in cases:
            with self.subTest(at=at, figure=figure):
                (line,) = self.lines(run("FirstOpen/" + at, real_time=figure, time_unit=unit),
                                     run("FirstOpen@unmarked/" + at, real_time=unmarked, time_unit="us"))
                self.assertEqual(line[4], expected)

    def test_a_row_with_a_time_limit_that_failed_shows_the_limit_alone(self):
        (line,) = self.lines(run("FirstOpen/p50", error_occurred=True, error_message="no halvex"),
                             run("FirstOpen@unmarked/p50", real_time=3.0, time_unit="us"))
        self.assertEqual(line[1:5], ["error: no halvex", "unmarked: 3 us", "", "<= 200 us"])

    def test_the_engine_rows_goal_skips_the_scripted_ones(self):
        self.assertEqual(bench_table.goal_for("DecisionRoad", "worker_pool", ("file_clean_miss", "producers:4")), 0.3)
        self.assertIsNone(bench_table.goal_for("DecisionRoad", "worker_pool",
                                               ("file_clean_miss", "engine_us:0", "producers:4")))

    def test_the_rescan_goal_is_the_products_alone_and_the_first_pass_is_only_the_anchors(self):
        self.assertEqual(bench_table.goal_for("ProductRescan", "first_pass", ("side:halvex",)), 5.0)
        self.assertIsNone(bench_table.goal_for("ProductRescan", "first_pass", ("side:clamdscan",)))
        self.assertEqual(bench_table.goal_for("ProductScan", "clamdscan", ("pass:1",)), 2.0)
        self.assertIsNone(bench_table.goal_for("ProductScan", "clamdscan", ("pass:2",)))

    def test_goal_with_args_applies_only_to_matching_args(self):
        self.assertEqual(bench_table.goal_for("ServiceApi", "bare_echo", ("clients:8", "value_bytes:16")), 0.8)
        self.assertIsNone(bench_table.goal_for("ServiceApi", "bare_echo", ("clients:16", "value_bytes:16")))
        self.assertIsNone(bench_table.goal_for("DecisionTreeWalk", "plain_code", ("clean",)))
        self.assertEqual(bench_table.goal_for("DecisionTreeWalk", "logging_off", ("clean",)), 0.9)

    def test_unpaired_rows_stand_alone_and_run_parts_are_not_shown(self):
        lines = self.lines(run("Heap/threads:8/real_time", items_per_second=2500.0),
                           run("Lonely@ref/x", items_per_second=1.0))
        self.assertEqual(lines, [["Heap/threads:8", "2.5 k/s", "", "", ""],
                                 ["Lonely/x", "(no Halvex row)", "ref: 1 /s", "", ""]])

    def test_errors_show_and_give_no_ratio(self):
        (line,) = self.lines(run("Post", error_occurred=True, error_message="cannot bind"),
                             run("Post@dealer", items_per_second=5.0))
        self.assertEqual(line[1:4], ["error: cannot bind", "dealer: 5 /s", ""])


if __name__ == "__main__":
    unittest.main()
