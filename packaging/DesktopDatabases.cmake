# The desktop's databases below a data folder (PREFIX/share), made from what
# the folder holds now: the MIME database from mime/packages, the desktop
# entries' type cache of applications, the hicolor icon cache. A database
# whose sources are all gone (the last package, entry or icon removed) is
# taken away with everything it had made, so that an uninstall leaves no
# trace; the databases of other programs' files are only brought up to date.
# A tool that is missing is named; the desktop then learns of the change when
# it next rebuilds the database itself.
#   include(DesktopDatabases.cmake) then qx_refresh_desktop_databases(<share folder>)

function(qx_run_database_tool tool)
  find_program(program ${tool})
  if(NOT program)
    message(STATUS "${tool} not found: its database is not brought up to date")
    return()
  endif()
  execute_process(COMMAND ${program} ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(WARNING "${tool} ${ARGN} failed (${result})")
  endif()
  unset(program CACHE)
endfunction()

function(qx_refresh_desktop_databases share)
  set(mime "${share}/mime")
  file(GLOB packages "${mime}/packages/*.xml")
  if(packages)
    message(STATUS "Updating the MIME database ${mime}")
    qx_run_database_tool(update-mime-database "${mime}")
  elseif(IS_DIRECTORY "${mime}")
    # Everything beside the packages folder is the database made from it.
    file(GLOB made LIST_DIRECTORIES true "${mime}/*")
    list(REMOVE_ITEM made "${mime}/packages")
    if(made)
      message(STATUS "Removing the MIME database of ${mime}: no package left")
      file(REMOVE_RECURSE ${made})
    endif()
  endif()

  set(applications "${share}/applications")
  file(GLOB_RECURSE entries "${applications}/*.desktop")
  if(entries)
    message(STATUS "Updating the desktop entries' cache ${applications}/mimeinfo.cache")
    qx_run_database_tool(update-desktop-database -q "${applications}")
  elseif(EXISTS "${applications}/mimeinfo.cache")
    message(STATUS "Removing ${applications}/mimeinfo.cache: no entry left")
    file(REMOVE "${applications}/mimeinfo.cache")
  endif()

  set(hicolor "${share}/icons/hicolor")
  file(GLOB_RECURSE icons "${hicolor}/*.png" "${hicolor}/*.svg" "${hicolor}/*.xpm")
  if(icons)
    message(STATUS "Updating the icon cache ${hicolor}/icon-theme.cache")
    qx_run_database_tool(gtk-update-icon-cache -q -f -t "${hicolor}")
  elseif(EXISTS "${hicolor}/icon-theme.cache")
    message(STATUS "Removing ${hicolor}/icon-theme.cache: no icon left")
    file(REMOVE "${hicolor}/icon-theme.cache")
  endif()
endfunction()
