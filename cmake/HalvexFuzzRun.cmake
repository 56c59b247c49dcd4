# ctest's fuzz.<name>: one bounded run of a target on a scratch copy of its seeds, so the
# committed seeds stay as they are and each run starts from the same corpus.
#   cmake -DBINARY=… -DSEEDS=… -DDICT=… -DMAX_LEN=… -DRUNNER=… -DSCRATCH=… -P HalvexFuzzRun.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/corpus ${SCRATCH}/findings)
file(GLOB seeds ${SEEDS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${SCRATCH}/corpus)
endif()
set(command ${BINARY} -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -max_len=${MAX_LEN}
            -detect_leaks=1 -print_final_stats=1 -artifact_prefix=${SCRATCH}/findings/)
if(DICT)
  list(APPEND command -dict=${DICT})
endif()
if(RUNNER)
  list(PREPEND command ${RUNNER})
endif()
execute_process(COMMAND ${command} ${SCRATCH}/corpus RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB findings ${SCRATCH}/findings/*)
  message(FATAL_ERROR "${BINARY} found something (exit ${result}): ${findings}")
endif()
