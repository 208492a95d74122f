# Installs a program the way Debian programs are: the executable, its AppStream metainfo, its
# manual page and its doc folder, and for a program with a window its menu entry and its icons
# in the hicolor theme, all in the install component (and Debian package) named after it.
#
#   studtest_install_program(TARGET name ID lowercase.reverse.dns [ICON image] [DEPENDS "deb, deb"])
#
# packaging/<name>/ holds the program's metainfo.xml.in, <name>.1.in, the package's
# description (the synopsis, then the long text as wrapped lines), with ICON its menu
# entry desktop.in, and optionally the package's postrm.in. The templates take @ID@,
# @PROGRAM@, @HOMEPAGE@, @VERSION@ and @RELEASE_DATE@. ID must be the one the program's
# DESKTOP_FILE_ID names (set in the top CMakeLists.txt on every system), so the desktop
# matches the window to its entry.

include(GNUInstallDirs)

set(STUDTEST_HOMEPAGE "https://studtest.example.org" CACHE STRING
  "The project's web page, named by the packages and the AppStream files")
set(studtest_icon_sizes 16 24 32 48 64 128 256)
set(studtest_packaging_dir ${CMAKE_CURRENT_LIST_DIR})

# The newest entry of the changelog gives the release: its version must be the project's,
# its signature names the packages' maintainer and its date dates the AppStream release,
# so none of them can tell a different story.
file(STRINGS ${studtest_packaging_dir}/changelog studtest_changelog_top LIMIT_COUNT 1)
if(NOT studtest_changelog_top MATCHES "^studtest \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not open with an entry for studtest")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog is at ${CMAKE_MATCH_1}, the project at ${PROJECT_VERSION}")
endif()
file(STRINGS ${studtest_packaging_dir}/changelog studtest_changelog_dates REGEX "^ -- ")
list(GET studtest_changelog_dates 0 studtest_changelog_date)
if(NOT studtest_changelog_date MATCHES "^ -- (.+ <[^>]+>)  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in '${studtest_changelog_date}'")
endif()
set(STUDTEST_MAINTAINER "${CMAKE_MATCH_1}")
set(studtest_day ${CMAKE_MATCH_2})
set(studtest_year ${CMAKE_MATCH_4})
set(studtest_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND studtest_months ${CMAKE_MATCH_3} studtest_month)
math(EXPR studtest_month "${studtest_month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" studtest_month ${studtest_month})
string(REGEX REPLACE "^([0-9])$" "0\\1" studtest_day ${studtest_day})
set(STUDTEST_RELEASE_DATE "${studtest_year}-${studtest_month}-${studtest_day}")

find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(scale_icon ${studtest_packaging_dir}/scale_icon.cpp)
target_link_libraries(scale_icon PRIVATE Qt6::Gui)

# Manual pages and changelogs go compressed, without a time stamp, as Debian has them.
find_program(STUDTEST_GZIP gzip REQUIRED)
function(studtest_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${STUDTEST_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(STUDTEST_PACKAGES "")

# An executable installed into DESTINATION of a component.
function(studtest_install_helper)
  cmake_parse_arguments(ARG "" "TARGET;COMPONENT;DESTINATION" "" ${ARGN})
  install(TARGETS ${ARG_TARGET} RUNTIME DESTINATION ${ARG_DESTINATION} COMPONENT ${ARG_COMPONENT})
  # A stripped install also drops the compilers' notes, as Debian's own packages do.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ARG_DESTINATION}/$<TARGET_FILE_NAME:${ARG_TARGET}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${ARG_COMPONENT})
endfunction()

function(studtest_install_program)
  cmake_parse_arguments(ARG "" "TARGET;ID;ICON;DEPENDS" "" ${ARGN})
  set(program ${ARG_TARGET})
  if(NOT ARG_ID MATCHES "^[a-z][a-z0-9]*(\\.[a-z][a-z0-9_-]*)+$")
    message(FATAL_ERROR "${program}: '${ARG_ID}' is not a lowercase reverse-DNS id")
  endif()
  set(source ${studtest_packaging_dir}/${program})
  set(out ${CMAKE_BINARY_DIR}/packaging/${program})
  set(ID ${ARG_ID})
  set(PROGRAM ${program})
  set(HOMEPAGE ${STUDTEST_HOMEPAGE})
  set(VERSION ${PROJECT_VERSION})
  set(RELEASE_DATE ${STUDTEST_RELEASE_DATE})

  studtest_install_helper(TARGET ${program} COMPONENT ${program} DESTINATION ${CMAKE_INSTALL_BINDIR})

  configure_file(${source}/metainfo.xml.in ${out}/${ID}.metainfo.xml @ONLY)
  install(FILES ${out}/${ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${program})

  set(outputs "")
  if(ARG_ICON)
    configure_file(${source}/desktop.in ${out}/${ID}.desktop @ONLY)
    install(FILES ${out}/${ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${program})
    foreach(size IN LISTS studtest_icon_sizes)
      set(png ${out}/icons/${size}x${size}/${ID}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/${size}x${size}
        COMMAND scale_icon ${ARG_ICON} ${size} ${png}
        DEPENDS scale_icon ${ARG_ICON}
        VERBATIM)
      list(APPEND outputs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        COMPONENT ${program})
    endforeach()
  endif()

  configure_file(${source}/${program}.1.in ${out}/${program}.1 @ONLY)
  studtest_gzip(${out}/${program}.1 ${out}/${program}.1.gz)
  install(FILES ${out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${program})
  studtest_gzip(${studtest_packaging_dir}/changelog ${out}/changelog.gz)
  install(FILES ${out}/changelog.gz ${studtest_packaging_dir}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${program} COMPONENT ${program})
  list(APPEND outputs ${out}/${program}.1.gz ${out}/changelog.gz)
  add_custom_target(${program}_install_files ALL DEPENDS ${outputs})

  string(TOUPPER ${program} component)
  # What the package's removal must also take away, where packaging/<name>/postrm.in says.
  if(EXISTS ${source}/postrm.in)
    configure_file(${source}/postrm.in ${out}/postrm @ONLY)
    set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${out}/postrm PARENT_SCOPE)
    set(${program}_postrm ${out}/postrm PARENT_SCOPE)
  endif()
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${program} PARENT_SCOPE)
  set(CPACK_DEBIAN_${component}_PACKAGE_DEPENDS "${ARG_DEPENDS}" PARENT_SCOPE)
  file(READ ${source}/description description)
  string(STRIP "${description}" description)
  set(CPACK_COMPONENT_${component}_DESCRIPTION "${description}" PARENT_SCOPE)
  set(STUDTEST_PACKAGES ${STUDTEST_PACKAGES} ${program} PARENT_SCOPE)
endfunction()
