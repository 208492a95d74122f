# Fails when a file of the logic folders includes a Qt header. Only ui/qt/, the program's
# start (app/main.cpp, app/Startup.*) and the teacher's program in results/window/ may see Qt.
file(GLOB_RECURSE sources
  ${ROOT}/text/*.h
  ${ROOT}/content/*.h ${ROOT}/content/*.cpp
  ${ROOT}/ui/*.h ${ROOT}/ui/*.cpp
  ${ROOT}/session/*.h ${ROOT}/session/*.cpp
  ${ROOT}/report/*.h ${ROOT}/report/*.cpp
  ${ROOT}/results/*.h ${ROOT}/results/*.cpp
  ${ROOT}/app/*.h ${ROOT}/app/*.cpp)
set(found "")
foreach(file IN LISTS sources)
  if(file MATCHES "/ui/qt/" OR file MATCHES "/app/(main\\.cpp|Startup\\.(h|cpp))$" OR file MATCHES "/results/window/")
    continue()
  endif()
  file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Qt[A-Za-z]*/|Q[A-Za-z]+[>\"]|q[a-z0-9_]+\\.h[>\"])")
  if(hits)
    list(APPEND found "${file}: ${hits}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "Qt is included outside the view:\n${text}")
endif()
