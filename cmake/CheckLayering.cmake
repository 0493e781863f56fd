# The borders between the rooms of the tree (LayeringRules.cmake holds the
# table). Every quoted include of a room's files must land, where the compiler
# finds it, in the room itself or in one the table allows; the headless
# libraries must not include a Qt or SDL header; and no two rooms may answer to
# one include prefix on a compile's search path. Run as a CTest test:
#   cmake -DROOT=<source dir> -DCOMPILE_COMMANDS=<build dir>/compile_commands.json -P CheckLayering.cmake
# and fails with every offending line.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LayeringRules.cmake)
qx_read_compile_commands("${COMPILE_COMMANDS}")
if(qx_n EQUAL 0)
  message(FATAL_ERROR "${COMPILE_COMMANDS} names no file of ${ROOT}")
endif()

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/core/*.h ${ROOT}/core/*.cpp ${ROOT}/frontend/*.h ${ROOT}/frontend/*.cpp
     ${ROOT}/explorer/*.h ${ROOT}/explorer/*.cpp ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp
     ${ROOT}/sharedwidgets/*.h ${ROOT}/sharedwidgets/*.cpp ${ROOT}/demoroms/*.h ${ROOT}/demoroms/*.cpp)

set(bad "")
foreach(f ${files})
  qx_room_of("${f}" room)
  if(NOT room)
    list(APPEND bad "${f}: in no room of the layering table")
    continue()
  endif()
  qx_search_path_of("${f}" search)
  file(STRINGS "${ROOT}/${f}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    qx_check_line("${f}" "${line}" "${search}" why)
    if(why)
      list(APPEND bad "${why}")
    endif()
  endforeach()
endforeach()

# Each search path once.
set(paths_seen "")
foreach(i RANGE 1 ${qx_n})
  string(SHA1 key "${QX_SEARCH_${i}}")
  if(key IN_LIST paths_seen)
    continue()
  endif()
  list(APPEND paths_seen "${key}")
  qx_prefix_clashes("${QX_SEARCH_${i}}" clashes)
  foreach(c ${clashes})
    if(NOT "two rooms answer to ${c}" IN_LIST bad)
      list(APPEND bad "two rooms answer to ${c}")
    endif()
  endforeach()
endforeach()

if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "Includes across the room borders:\n${bad}")
endif()
