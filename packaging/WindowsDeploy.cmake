# The student's program for Windows, as one folder to copy to a PC: studtest.exe and,
# beside it, every DLL it loads that Windows does not have: Qt's modules, its windows
# platform plugin and styles, and mingw's C++ runtime; and the teacher's program beside it.
# Qt's targets, and the plugins' with them, are seen only where they were found.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
install(TARGETS studtest RUNTIME DESTINATION . COMPONENT studtest)
foreach(module Core Gui Widgets)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION . COMPONENT studtest)
endforeach()
# Qt looks for its plugins in folders beside the program.
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms COMPONENT studtest)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles COMPONENT studtest)

# The teacher's program, where Charts was found for it: its command, its window, the two
# modules more that the window loads, and Qt's own texts in Russian for its dialogs, which
# Qt looks for in translations/ beside the program.
if(TARGET studtest-results-window)
  find_package(Qt6 REQUIRED COMPONENTS PrintSupport Charts)
  install(TARGETS studtest-results studtest-results-window RUNTIME DESTINATION . COMPONENT studtest)
  foreach(module PrintSupport Charts)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION . COMPONENT studtest)
  endforeach()
  find_file(STUDTEST_QTBASE_RU qtbase_ru.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(STUDTEST_QTBASE_RU)
    install(FILES ${STUDTEST_QTBASE_RU} DESTINATION translations COMPONENT studtest)
  endif()
endif()

# mingw's runtime; MSVC's is Windows' own. The compiler names where its DLLs lie; a bare
# name back means it has none.
if(NOT MINGW)
  return()
endif()
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll} to put beside the program")
  endif()
  install(FILES ${dll_path} DESTINATION . COMPONENT studtest)
endforeach()

# Debian's DLLs keep their symbols for debuggers, which a PC has no use for: stripped, the
# folder is less than half the size.
if(CMAKE_STRIP)
  install(CODE "
    file(GLOB binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/platforms/*.dll\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/styles/*.dll\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${binaries} COMMAND_ERROR_IS_FATAL ANY)
  " COMPONENT studtest)
endif()
