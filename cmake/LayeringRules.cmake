# The borders between the rooms of the tree, and how an include is found. Read
# by CheckLayering.cmake (the scan of the tree, CTest test layering.rooms) and
# by CheckLayeringCases.cmake (its table of cases, layering.cases), which set
# the policies of the project's CMake first.

# room = a folder below ROOT; allowed = the rooms its includes may reach (or
# single files of a room, named by their path). "*" allows every room.
# clang-format off
set(QX_CORE_ROOMS core/common core/text core/picture core/settings core/cpu core/screen core/sound core/disk
    core/tape core/state core/board)
string(REPLACE ";" " " QX_CORE "${QX_CORE_ROOMS}")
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
  "frontend/qxdebug:core/common core/text core/settings core/cpu core/board core/state core/disk core/screen core/picture"
  "frontend/base:core/common core/text"
  "frontend/commands:frontend/base"
  "frontend/shell:${QX_CORE} platform frontend/base"
  "frontend/print:${QX_CORE} frontend/qxdebug frontend/base"
  "frontend/view:${QX_CORE} frontend/base"
  "frontend/input:${QX_CORE} frontend/base"
  "frontend/tapetools:${QX_CORE} platform sharedwidgets frontend/base"
  "frontend/dialogs:${QX_CORE} explorer/qxfs sharedwidgets frontend/base"
  "frontend/debugger:${QX_CORE} platform sharedwidgets frontend/base frontend/qxdebug"
  "frontend/viewers:core/common core/picture core/settings core/cpu core/screen core/sound core/disk core/board sharedwidgets frontend/base"
  "frontend/session:${QX_CORE} platform frontend/base frontend/qxdebug frontend/shell frontend/input frontend/tapetools frontend/dialogs"
  "frontend/resources:"
  "frontend/program:${QX_CORE} core/location platform explorer/qxfs sharedwidgets frontend/base frontend/commands frontend/shell frontend/print frontend/view frontend/input frontend/tapetools frontend/dialogs frontend/debugger frontend/qxdebug frontend/viewers frontend/session"
  "tests:*"
  "bench:*"
)
# The libraries that never include a Qt or SDL header.
set(QX_HEADLESS_ROOMS ${QX_CORE_ROOMS} core/location explorer/qxfs frontend/qxdebug demoroms)
# A UI header, in any of its forms: <QString>, <QtCore/QString>, <QtCore>, <SDL.h>, <SDL2/SDL.h>, <qpa/...>.
set(QX_UI_HEADER "[<\"](Qt?[A-Za-z0-9]*(/[^>\"]*)?|SDL[^>\"]*|qt[^>\"]*|qpa/[^>\"]*)[>\"]")
# clang-format on

# The room of a file: the longest room name that prefixes its path.
function(qx_room_of path out)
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

function(qx_allowed_of room out)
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

# The compiler's search path of every compiled file, from the build's
# compile_commands.json: -iquote, then -I, then -isystem folders, each in the
# order given, as GCC and Clang search them for a quoted include after the
# including file's own folder. Sets, in the caller's scope, QX_SEARCH_<n> (the
# n-th path) and, by C identifier of a file, a folder or a room, the n of its
# first compiled file (QX_FILE_<id>, QX_DIR_<id>, QX_ROOM_<id>).
macro(qx_read_compile_commands json)
  if(NOT EXISTS "${json}")
    message(FATAL_ERROR "No ${json}: the border check follows the compiler's include paths, "
                        "which the build writes there (CMAKE_EXPORT_COMPILE_COMMANDS).")
  endif()
  file(STRINGS "${json}" qx_lines REGEX "^[ \t]*\"(command|file)\"[ \t]*:")
  set(qx_n 0)
  set(qx_command "")
  foreach(qx_line ${qx_lines})
    if(qx_line MATCHES "^[ \t]*\"command\"[ \t]*:[ \t]*\"(.*)\",?$")
      set(qx_command "${CMAKE_MATCH_1}")
    elseif(qx_line MATCHES "^[ \t]*\"file\"[ \t]*:[ \t]*\"(.*)\",?$")
      qx_add_compiled("${CMAKE_MATCH_1}" "${qx_command}")
    endif()
  endforeach()
endmacro()

macro(qx_add_compiled qx_path qx_cmd)
  string(FIND "${qx_path}" "${ROOT}/" qx_at)
  if(qx_at EQUAL 0)
    file(RELATIVE_PATH qx_file "${ROOT}" "${qx_path}")
    # The flags, one a list item (paths here have no blanks).
    string(REGEX REPLACE "[ \t]+" ";" qx_words "${qx_cmd}")
    set(qx_quote "")
    set(qx_plain "")
    set(qx_system "")
    set(qx_next "")
    foreach(qx_word ${qx_words})
      if(qx_next)
        list(APPEND ${qx_next} "${qx_word}")
        set(qx_next "")
      elseif(qx_word MATCHES "^-iquote(.+)$")
        list(APPEND qx_quote "${CMAKE_MATCH_1}")
      elseif(qx_word STREQUAL "-iquote")
        set(qx_next qx_quote)
      elseif(qx_word MATCHES "^-I(.+)$")
        list(APPEND qx_plain "${CMAKE_MATCH_1}")
      elseif(qx_word STREQUAL "-I")
        set(qx_next qx_plain)
      elseif(qx_word MATCHES "^-isystem(.+)$")
        list(APPEND qx_system "${CMAKE_MATCH_1}")
      elseif(qx_word STREQUAL "-isystem")
        set(qx_next qx_system)
      endif()
    endforeach()
    math(EXPR qx_n "${qx_n} + 1")
    set(QX_SEARCH_${qx_n} "")
    foreach(qx_dir ${qx_quote} ${qx_plain} ${qx_system})
      cmake_path(NORMAL_PATH qx_dir)
      string(REGEX REPLACE "(.)/$" "\\1" qx_dir "${qx_dir}")
      list(APPEND QX_SEARCH_${qx_n} "${qx_dir}")
    endforeach()
    string(MAKE_C_IDENTIFIER "${qx_file}" qx_id)
    if(NOT DEFINED QX_FILE_${qx_id})
      set(QX_FILE_${qx_id} ${qx_n})
    endif()
    get_filename_component(qx_dir "${qx_file}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${qx_dir}" qx_id)
    if(NOT DEFINED QX_DIR_${qx_id})
      set(QX_DIR_${qx_id} ${qx_n})
    endif()
    qx_room_of("${qx_file}" qx_room)
    string(MAKE_C_IDENTIFIER "${qx_room}" qx_id)
    if(NOT DEFINED QX_ROOM_${qx_id})
      set(QX_ROOM_${qx_id} ${qx_n})
    endif()
  endif()
endmacro()

# The search path a file's includes are found on: its own compile's, or, for a
# header, that of a compiled file of its folder, else of its room.
function(qx_search_path_of file out)
  string(MAKE_C_IDENTIFIER "${file}" id)
  get_filename_component(dir "${file}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${dir}" dir_id)
  qx_room_of("${file}" room)
  string(MAKE_C_IDENTIFIER "${room}" room_id)
  set(n "")
  if(DEFINED QX_FILE_${id})
    set(n ${QX_FILE_${id}})
  elseif(DEFINED QX_DIR_${dir_id})
    set(n ${QX_DIR_${dir_id}})
  elseif(DEFINED QX_ROOM_${room_id})
    set(n ${QX_ROOM_${room_id}})
  endif()
  if(NOT n STREQUAL "")
    set(${out} "${QX_SEARCH_${n}}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Where a quoted include of a file lands, as the compiler finds it: next to the
# file first, then along the search path. Empty: outside the tree (a system
# header), or nowhere (the compiler says so).
function(qx_resolve file name search out)
  get_filename_component(dir "${ROOT}/${file}" DIRECTORY)
  set(hit "")
  if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
    set(hit "${dir}/${name}")
  else()
    foreach(r ${search})
      if(EXISTS "${r}/${name}" AND NOT IS_DIRECTORY "${r}/${name}")
        set(hit "${r}/${name}")
        break()
      endif()
    endforeach()
  endif()
  if(hit)
    file(REAL_PATH "${hit}" hit)
    string(FIND "${hit}" "${ROOT}/" at)
    if(at EQUAL 0)
      file(RELATIVE_PATH hit "${ROOT}" "${hit}")
    else()
      set(hit "")
    endif()
  endif()
  set(${out} "${hit}" PARENT_SCOPE)
endfunction()

# The verdict on one include line of a file: empty when it keeps to the
# borders, else what is wrong.
function(qx_check_line file line search out)
  set(why "")
  qx_room_of("${file}" room)
  if(room IN_LIST QX_HEADLESS_ROOMS AND line MATCHES "${QX_UI_HEADER}")
    set(${out} "${file}: UI header in a headless library: ${line}" PARENT_SCOPE)
    return()
  endif()
  qx_allowed_of("${room}" allowed)
  if("*" IN_LIST allowed OR NOT line MATCHES "\"([^\"]+)\"")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  qx_resolve("${file}" "${CMAKE_MATCH_1}" "${search}" target)
  # Outside every room: a generated header (moc) of the build folder.
  if(target)
    qx_room_of("${target}" to)
    if(to AND NOT (to STREQUAL room OR to IN_LIST allowed OR target IN_LIST allowed))
      set(why "${file}: ${room} may not include ${to}: ${line}")
    endif()
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

# The rooms that answer to the same include prefix on one search path: two
# folders of the path whose subfolders of one name are (or hold) rooms. Sets
# out to "prefix: room1 room2" entries.
function(qx_prefix_clashes search out)
  set(clashes "")
  set(seen_names "")
  foreach(r ${search})
    string(FIND "${r}/" "${ROOT}/" at)
    if(NOT at EQUAL 0 AND NOT r STREQUAL ROOT)
      continue()
    endif()
    file(GLOB subs RELATIVE "${r}" "${r}/*")
    foreach(s ${subs})
      if(NOT IS_DIRECTORY "${r}/${s}")
        continue()
      endif()
      file(RELATIVE_PATH rel "${ROOT}" "${r}/${s}")
      # A room, or a folder of rooms.
      set(is_room FALSE)
      foreach(row ${QX_ROOMS})
        string(REGEX REPLACE ":.*" "" room "${row}")
        if(room STREQUAL rel OR room MATCHES "^${rel}/")
          set(is_room TRUE)
        endif()
      endforeach()
      if(NOT is_room)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${s}" key)
      if(DEFINED first_${key} AND NOT first_${key} STREQUAL rel)
        list(APPEND clashes "${s}/: ${first_${key}} ${rel}")
      elseif(NOT DEFINED first_${key})
        set(first_${key} "${rel}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${clashes}" PARENT_SCOPE)
endfunction()
