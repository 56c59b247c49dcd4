#!/usr/bin/env bash
# job_slot.sh SLOTS_DIR LEVEL COMMAND...
# Runs COMMAND once it holds one of the build's job slots: the compiler and linker launcher of
# both trees. The x86_64 tree and the i386 engine tree each run a ninja of their own, and ninja
# shares no job count with a ninja it starts, so each would fill the machine by itself; the
# slots are what the two share. A slot is a lock on a file in SLOTS_DIR, held by COMMAND's own
# process, so it is given back however COMMAND ends. The number of slots is the build's level:
# CMAKE_BUILD_PARALLEL_LEVEL when the build is run with it, else LEVEL (the machine's cores).
set -u
dir=$1
level=${CMAKE_BUILD_PARALLEL_LEVEL:-$2}
[[ $level =~ ^[1-9][0-9]{0,3}$ ]] || level=$2
shift 2
mkdir -p "$dir" || exit
# Starting at a random slot keeps simultaneous starts from trying the same locks in turn.
first=$((RANDOM % level))
while :; do
  for ((k = 0; k < level; k++)); do
    exec {slot}>>"$dir/$(((first + k) % level))" || exit
    flock -n "$slot" && exec "$@"
    exec {slot}>&-
  done
  # Every slot is taken: wait on one, and look at all again now and then, since another may
  # come free first while no new job arrives to take it.
  exec {slot}>>"$dir/$first" || exit
  flock -w 2 "$slot" && exec "$@"
  exec {slot}>&-
done
