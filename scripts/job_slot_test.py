#!/usr/bin/env python3
"""job_slot.sh: never more commands at once than the build's level, all of them when free."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "job_slot.sh")

# Each job marks itself running, waits (with a deadline) until it sees `want` jobs running,
# writes the count it saw last, and stops. A wrapper that admits too many shows a count over the
# level; one that admits too few lets no job see the level.
JOB = r"""
d=$1 want=$2
touch "$d/run.$$"
end=$(( $(date +%s) + 20 ))
while :; do
  n=$(ls "$d" | grep -c '^run\.')
  [ "$n" -ge "$want" ] || [ "$(date +%s)" -ge "$end" ] && break
  sleep 0.02
done
sleep 0.1
n=$(ls "$d" | grep -c '^run\.')
echo "$n" > "$d/seen.$$"
rm "$d/run.$$"
"""


def run_jobs(count, default_level, env_level, want):
    with tempfile.TemporaryDirectory(prefix="job_slot_test.") as tmp:
        slots = os.path.join(tmp, "slots")
        marks = os.path.join(tmp, "marks")
        os.mkdir(marks)
        env = dict(os.environ)
        env.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)
        if env_level is not None:
            env["CMAKE_BUILD_PARALLEL_LEVEL"] = env_level
        jobs = [subprocess.Popen([SCRIPT, slots, str(default_level), "sh", "-c", JOB, "job", marks,
                                  str(want)], env=env) for _ in range(count)]
        for job in jobs:
            assert job.wait(timeout=120) == 0
        seen = []
        for name in os.listdir(marks):
            if name.startswith("seen."):
                with open(os.path.join(marks, name)) as f:
                    seen.append(int(f.read()))
        return seen


class JobSlotTest(unittest.TestCase):
    def test_the_level_bounds_the_jobs_running_at_once(self):
        # (default level, CMAKE_BUILD_PARALLEL_LEVEL, level in force)
        for default, env_level, level in [(2, None, 2), (1, "3", 3), (3, "", 3), (2, "0", 2),
                                          (2, "x4", 2), (1, None, 1)]:
            with self.subTest(default=default, env=env_level):
                seen = run_jobs(2 * level, default, env_level, level)
                self.assertEqual(len(seen), 2 * level, "every job ran")
                self.assertLessEqual(max(seen), level, "no more jobs at once than the level")
                self.assertEqual(max(seen), level, "the level is used in full")

    def test_the_commands_status_is_the_wrappers(self):
        with tempfile.TemporaryDirectory(prefix="job_slot_test.") as tmp:
            for status in (0, 1, 7):
                done = subprocess.run([SCRIPT, tmp, "2", "sh", "-c", f"exit {status}"])
                self.assertEqual(done.returncode, status)
            missing = subprocess.run([SCRIPT, tmp, "2", os.path.join(tmp, "no-such-program")],
                                     stderr=subprocess.DEVNULL)
            self.assertNotEqual(missing.returncode, 0)

    def test_a_killed_commands_slot_is_given_back(self):
        with tempfile.TemporaryDirectory(prefix="job_slot_test.") as tmp:
            env = {k: v for k, v in os.environ.items() if k != "CMAKE_BUILD_PARALLEL_LEVEL"}
            started = os.path.join(tmp, "started")
            holder = subprocess.Popen([SCRIPT, tmp, "1", "sh", "-c",
                                       f"touch {started}; exec sleep 60"], env=env)
            deadline = time.monotonic() + 30
            while not os.path.exists(started):
                self.assertLess(time.monotonic(), deadline, "the first command started")
                time.sleep(0.02)
            waiter = subprocess.Popen([SCRIPT, tmp, "1", "true"], env=env)
            with self.assertRaises(subprocess.TimeoutExpired):
                waiter.wait(timeout=0.5)
            holder.send_signal(signal.SIGKILL)
            holder.wait()
            self.assertEqual(waiter.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
