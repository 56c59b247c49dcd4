# Every compiler and linker of this tree and of the nested engine tree first takes one of the
# build's job slots (scripts/job_slot.sh), so the two trees building side by side run no more
# of them together than the build's level, instead of each filling the machine.
# HX_JOB_SLOTS_DIR: the outer tree's folder of slots, handed to the engine tree.
set(HX_JOB_SLOTS_DIR ${CMAKE_BINARY_DIR}/job-slots CACHE PATH "Lock files that the build's trees share as job slots")
cmake_host_system_information(RESULT _hx_cores QUERY NUMBER_OF_LOGICAL_CORES)
get_filename_component(_hx_job_slot ${CMAKE_CURRENT_LIST_DIR}/../scripts/job_slot.sh ABSOLUTE)
foreach(lang C CXX)
  # The cached launchers (ccache) stay the user's; the wrapped ones are this tree's.
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${_hx_job_slot} ${HX_JOB_SLOTS_DIR} ${_hx_cores}
      $CACHE{CMAKE_${lang}_COMPILER_LAUNCHER})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${_hx_job_slot} ${HX_JOB_SLOTS_DIR} ${_hx_cores}
      $CACHE{CMAKE_${lang}_LINKER_LAUNCHER})
endforeach()
