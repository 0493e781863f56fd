# The border check's verdicts on includes planted in the rooms, without
# touching the tree: each case is a file of a room, an include line it does not
# have, and what the check must say (ok, or words of the refusal). Then, on a
# tree of its own made here, that an include is found as the compiler finds it
# (first along the search path) and that two rooms answering to one prefix are
# named. Run as a CTest test:
#   cmake -DROOT=<source dir> -DCOMPILE_COMMANDS=<build dir>/compile_commands.json -P CheckLayeringCases.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LayeringRules.cmake)
qx_read_compile_commands("${COMPILE_COMMANDS}")

set(failed "")
function(expect file line expected)
  qx_search_path_of("${file}" search)
  qx_check_line("${file}" "${line}" "${search}" why)
  if(expected STREQUAL "ok")
    if(why)
      set(failed "${failed}\n${file} / ${line}: refused, should pass: ${why}" PARENT_SCOPE)
    endif()
  else()
    string(FIND "${why}" "${expected}" at)
    if(at EQUAL -1)
      set(failed "${failed}\n${file} / ${line}: should say \"${expected}\", says \"${why}\"" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# clang-format off
set(cases
  # A room of the front end reaching above itself or sideways.
  "frontend/session/EmulationThread.cpp|#include \"program/MainFrame.h\"|frontend/session may not include frontend/program"
  "frontend/shell/CommandLine.cpp|#include \"session/EmulationThread.h\"|frontend/shell may not include frontend/session"
  "frontend/print/PagePrinter.cpp|#include \"session/BusyGuard.h\"|frontend/print may not include frontend/session"
  "frontend/commands/CommandTable.cpp|#include \"shell/FileKinds.h\"|frontend/commands may not include frontend/shell"
  "frontend/qxdebug/Debugger.cpp|#include \"debugger/DebugCtrl.h\"|frontend/qxdebug may not include frontend/debugger"
  "frontend/debugger/DebugCtrl.cpp|#include \"session/EmulationThread.h\"|frontend/debugger may not include frontend/session"
  "frontend/debugger/DebugCtrl.cpp|#include \"program/MainFrame.h\"|frontend/debugger may not include frontend/program"
  "frontend/view/QXView.cpp|#include \"tapetools/TapeRoutine.h\"|frontend/view may not include frontend/tapetools"
  "frontend/tapetools/TapeRoutine.cpp|#include \"view/ScreenWidget.h\"|frontend/tapetools may not include frontend/view"
  "frontend/base/FrontendStrings.cpp|#include \"commands/CommandTable.h\"|frontend/base may not include frontend/commands"
  # The explorer's window is on the front end's search path too, and no room of it.
  "frontend/program/MainFrame.cpp|#include \"app/QXDEDlg.h\"|frontend/program may not include explorer/app"
  # What the borders let through.
  "frontend/program/MainFrame.cpp|#include \"session/EmulationThread.h\"|ok"
  "frontend/session/EmulationThread.cpp|#include \"qxdebug/Debugger.h\"|ok"
  "frontend/session/EmulationThread.cpp|#include \"tapetools/TapeRoutine.h\"|ok"
  "frontend/print/PagePrinter.cpp|#include \"qxdebug/Disassembler.h\"|ok"
  "frontend/debugger/DebugCtrl.cpp|#include \"qxdebug/Debugger.h\"|ok"
  # Next to the file first; a core room by its prefix.
  "frontend/qxdebug/Debugger.cpp|#include \"Disassembler.h\"|ok"
  "frontend/view/QXView.cpp|#include \"screen/Screen.h\"|ok"
  "frontend/qxdebug/Debugger.cpp|#include \"view/QXView.h\"|frontend/qxdebug may not include frontend/view"
  # The headless libraries and the forms of a UI header.
  "frontend/qxdebug/Debugger.cpp|#include <QString>|UI header in a headless library"
  "frontend/qxdebug/Debugger.cpp|#include <QtCore/QString>|UI header in a headless library"
  "frontend/qxdebug/Debugger.cpp|#include <QtCore>|UI header in a headless library"
  "core/cpu/CPU.cpp|#include <QtGui/qimage.h>|UI header in a headless library"
  "core/board/MotherBoard.cpp|#include <SDL2/SDL.h>|UI header in a headless library"
  "explorer/qxfs/QXDImage.cpp|#include \"QtWidgets/QWidget\"|UI header in a headless library"
  "core/location/SettingsLocation.cpp|#include <qpa/qplatformtheme.h>|UI header in a headless library"
  "frontend/qxdebug/Debugger.cpp|#include <queue>|ok"
  "frontend/view/QXView.cpp|#include <QtWidgets/QWidget>|ok"
)
# clang-format on
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  if(NOT EXISTS "${ROOT}/${file}")
    set(failed "${failed}\n${file}: no such file (the case names a file that moved)")
    continue()
  endif()
  expect("${file}" "${line}" "${expected}")
endforeach()

# A tree of two include roots, a/ and b/, both with a tape/ room.
set(tree "${CMAKE_CURRENT_BINARY_DIR}/layering-cases")
file(REMOVE_RECURSE "${tree}")
file(MAKE_DIRECTORY "${tree}/a/tape" "${tree}/a/x" "${tree}/b/tape" "${tree}/b/y")
file(WRITE "${tree}/a/tape/T.h" "")
file(WRITE "${tree}/b/tape/T.h" "")
file(WRITE "${tree}/a/x/F.cpp" "")
set(ROOT "${tree}")
set(QX_ROOMS "a/tape:" "b/tape:" "a/x:a/tape" "b/y:")
set(QX_HEADLESS_ROOMS "")
foreach(order "a;b" "b;a")
  set(search "")
  foreach(r ${order})
    list(APPEND search "${tree}/${r}")
  endforeach()
  qx_check_line("a/x/F.cpp" "#include \"tape/T.h\"" "${search}" why)
  if(order STREQUAL "a;b" AND why)
    set(failed "${failed}\nsearch a, b: tape/T.h is a/tape's, which a/x may include; refused: ${why}")
  elseif(order STREQUAL "b;a" AND NOT why MATCHES "a/x may not include b/tape")
    set(failed "${failed}\nsearch b, a: tape/T.h is b/tape's, first on the path; the check says \"${why}\"")
  endif()
  qx_prefix_clashes("${search}" clashes)
  if(NOT clashes MATCHES "^tape/: [ab]/tape [ab]/tape$")
    set(failed "${failed}\nsearch ${order}: two rooms answer to tape/; the check names \"${clashes}\"")
  endif()
endforeach()
# Folders of one name that are not rooms do not clash.
set(QX_ROOMS "a/tape:" "a/x:a/tape")
qx_prefix_clashes("${tree}/a;${tree}/b" clashes)
if(clashes)
  set(failed "${failed}\nb/tape is no room, yet the check names \"${clashes}\"")
endif()
file(REMOVE_RECURSE "${tree}")

if(failed)
  message(FATAL_ERROR "The border check's verdicts:${failed}")
endif()
