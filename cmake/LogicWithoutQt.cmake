# Fails when a source of the tree includes a Qt header outside the places allowed Qt: the
# view (ui/qt/), what both windows tell a screen reader (speech/), the program's start (app/main.cpp, app/Startup.*), the teacher's window
# (results/window/), the tests, the benchmarks, the tools and the icon scaler. Every other
# folder is checked, a new one too. Run with -DROOT=<tree> [-DBINARY=<build folder>].
set(allowed "^(ui/qt|speech|results/window|tests|bench|tools)/|^app/(main\\.cpp|Startup\\.(h|cpp))$|^packaging/scale_icon\\.cpp$")

file(GLOB entries RELATIVE ${ROOT} ${ROOT}/*)
set(sources "")
foreach(entry IN LISTS entries)
  # Build folders and hidden ones (.git) hold no sources of ours.
  if(entry MATCHES "^(\\.|build)" OR (DEFINED BINARY AND "${ROOT}/${entry}" STREQUAL "${BINARY}"))
    continue()
  endif()
  if(IS_DIRECTORY ${ROOT}/${entry})
    file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${entry}/*.h ${ROOT}/${entry}/*.hpp
      ${ROOT}/${entry}/*.cpp ${ROOT}/${entry}/*.cc)
    list(APPEND sources ${found})
  elseif(entry MATCHES "\\.(h|hpp|cpp|cc)$")
    list(APPEND sources ${entry})
  endif()
endforeach()

set(found "")
foreach(file IN LISTS sources)
  if(file MATCHES "${allowed}")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Qt[A-Za-z]*/|Q[A-Za-z]+[>\"]|q[a-z0-9_]+\\.h[>\"])")
  if(hits)
    list(APPEND found "${file}: ${hits}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "Qt is included outside the view:\n${text}")
endif()
