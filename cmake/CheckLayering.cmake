# The borders between the rooms of the tree. Every quoted include of a room's
# files must land in the room itself or in one the table allows; the headless
# libraries (the core, the file-system library, the demo ROM set and the plain
# half of the debugger) must not include a Qt or SDL header. Run as a CTest test:
#   cmake -DROOT=<source dir> "-DQXDEBUG_FILES=<files>" -P CheckLayering.cmake
# and fails with every offending line.

# room = a folder below ROOT; allowed = the rooms its includes may reach (or single
# files of a room, named by their path).
# "*" allows every room of the tree.
# clang-format off
set(QX_ROOMS
  "core/common:core/text"
  "core/text:"
  "core/picture:"
  "core/location:"
  "core/settings:core/common core/text"
  "core/cpu:core/common"
  "core/screen:core/common core/picture"
  "core/sound:core/common"
  "core/disk:core/common core/settings core/cpu"
  "core/state:core/common core/text core/settings"
  "core/tape:core/common core/text core/state"
  "core/board:core/common core/text core/picture core/settings core/cpu core/screen core/sound core/disk core/state"
  "demoroms:core/common core/text core/settings core/location"
  "explorer/qxfs:core/text"
  "explorer/app:explorer/qxfs core/text core/picture core/location sharedwidgets platform/ToolsHandshake.h"
  "sharedwidgets:core/picture"
  "platform:core/common core/sound"
  "frontend/debugger:core/common core/text core/settings core/cpu core/board core/state core/disk core/screen core/picture"
  "frontend/base:core/common core/text"
  "frontend/screen:core/common core/text core/picture core/settings core/cpu core/screen core/sound core/disk core/tape core/state core/board frontend/base"
  "frontend/input:core/common core/text core/picture core/settings core/cpu core/screen core/sound core/disk core/tape core/state core/board frontend/base"
  "frontend/tape:core/common core/text core/picture core/settings core/cpu core/screen core/sound core/disk core/tape core/state core/board platform sharedwidgets frontend/base"
  "frontend/dialogs:core/common core/text core/picture core/settings core/cpu core/screen core/sound core/disk core/tape core/state core/board explorer/qxfs sharedwidgets frontend/base"
  "frontend/viewers:core/common core/picture core/settings core/cpu core/screen core/sound core/disk core/board sharedwidgets frontend/base"
  "frontend/resources:"
  "frontend/app:core/common core/text core/picture core/location core/settings core/cpu core/screen core/sound core/disk core/tape core/state core/board platform explorer/qxfs sharedwidgets frontend/base frontend/screen frontend/input frontend/tape frontend/dialogs frontend/viewers frontend/debugger"
  # The border of the debugger's Qt panes (they share its folder, not its border).
  "frontend:core/common core/text core/picture core/settings core/cpu core/screen core/sound core/disk core/tape core/state core/board platform sharedwidgets frontend/base frontend/debugger"
  "tests:*"
  "bench:*"
)
# The roots that a room's includes are written against.
set(QX_INCLUDE_ROOTS core frontend explorer . tests)
# clang-format on

cmake_policy(SET CMP0057 NEW)
set(bad "")

# The room of a file: the longest room name that prefixes its path.
function(room_of path out)
  set(best "")
  foreach(row ${QX_ROOMS})
    string(REGEX REPLACE ":.*" "" room "${row}")
    string(LENGTH "${room}" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    string(LENGTH "${best}" m)
    if(head STREQUAL room AND n GREATER m)
      string(SUBSTRING "${path}/" ${n} 1 sep)
      if(sep STREQUAL "/")
        set(best "${room}")
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(allowed_of room out)
  set(result "")
  foreach(row ${QX_ROOMS})
    string(REGEX REPLACE ":.*" "" name "${row}")
    if(name STREQUAL room)
      string(REGEX REPLACE "^[^:]*:" "" result "${row}")
    endif()
  endforeach()
  string(REPLACE " " ";" result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Where an include lands: next to the file first, then the include roots.
function(resolve file name out)
  get_filename_component(dir "${ROOT}/${file}" DIRECTORY)
  set(hit "")
  if(EXISTS "${dir}/${name}")
    file(REAL_PATH "${dir}/${name}" hit)
  else()
    foreach(r ${QX_INCLUDE_ROOTS})
      if(EXISTS "${ROOT}/${r}/${name}" AND NOT IS_DIRECTORY "${ROOT}/${r}/${name}")
        file(REAL_PATH "${ROOT}/${r}/${name}" hit)
        break()
      endif()
    endforeach()
  endif()
  if(hit)
    file(RELATIVE_PATH hit "${ROOT}" "${hit}")
  endif()
  set(${out} "${hit}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/core/*.h ${ROOT}/core/*.cpp ${ROOT}/frontend/*.h ${ROOT}/frontend/*.cpp
     ${ROOT}/explorer/*.h ${ROOT}/explorer/*.cpp ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp
     ${ROOT}/sharedwidgets/*.h ${ROOT}/sharedwidgets/*.cpp ${ROOT}/demoroms/*.h ${ROOT}/demoroms/*.cpp)

set(headless "")
foreach(f ${QXDEBUG_FILES})
  file(RELATIVE_PATH rel "${ROOT}" "${f}")
  list(APPEND headless "${rel}")
endforeach()

foreach(f ${files})
  room_of("${f}" room)
  if(NOT room)
    list(APPEND bad "${f}: in no room of the layering table")
    continue()
  endif()
  allowed_of("${room}" allowed)
  set(ui_free FALSE)
  if(f MATCHES "^core/" OR f MATCHES "^explorer/qxfs/" OR f MATCHES "^demoroms/")
    set(ui_free TRUE)
  endif()
  list(FIND headless "${f}" i)
  if(i GREATER -1)
    set(ui_free TRUE)
  endif()
  # The Qt panes of the debugger share its folder, not its border.
  if(room STREQUAL "frontend/debugger" AND i EQUAL -1)
    allowed_of("frontend" allowed)
  endif()
  file(STRINGS "${ROOT}/${f}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(ui_free AND line MATCHES "[<\"](Q[A-Za-z]+|SDL[^>\"]*|qt[^>\"]*)[>\"]")
      list(APPEND bad "${f}: UI header in a headless library: ${line}")
    endif()
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    resolve("${f}" "${name}" target)
    if(NOT target)
      continue() # generated files (moc) and system headers in quotes
    endif()
    room_of("${target}" to)
    if(to STREQUAL room OR "*" IN_LIST allowed OR to IN_LIST allowed OR target IN_LIST allowed)
      continue()
    endif()
    list(APPEND bad "${f}: ${room} may not include ${to}: ${line}")
  endforeach()
endforeach()

if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "Includes across the room borders:\n${bad}")
endif()
