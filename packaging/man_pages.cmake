# SPDX-License-Identifier: MIT
# rgb_add_man_page(<program> DESCRIPTION <text> [INCLUDE <file>] [NO_VERSION_OPTION])
#
# Makes the manual page <program>.1.gz at build time with help2man, from what the program prints
# for --help and --version, and installs it into man1.
#   DESCRIPTION        what the program is, for the NAME line ("<program> - <text>")
#   INCLUDE            help2man include file with the sections --help leaves out
#   NO_VERSION_OPTION  the program does not answer --version yet: the page takes the project's
#                      version instead, and the packaging tests check that the program still
#                      refuses --version (drop the flag once it answers)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

function(rgb_add_man_page program)
    cmake_parse_arguments(M "NO_VERSION_OPTION" "DESCRIPTION;INCLUDE" "" ${ARGN})
    if(NOT M_DESCRIPTION)
        message(FATAL_ERROR "rgb_add_man_page(${program}): DESCRIPTION is missing")
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
    set(options --no-info --section=1 --name=${M_DESCRIPTION} --output=${page})
    set(depends ${program})
    if(M_INCLUDE)
        cmake_path(ABSOLUTE_PATH M_INCLUDE)
        list(APPEND options --include=${M_INCLUDE})
        list(APPEND depends ${M_INCLUDE})
    endif()
    if(M_NO_VERSION_OPTION)
        list(APPEND options --version-string=${PROJECT_VERSION})
        set_property(GLOBAL APPEND PROPERTY RGB_PROGRAMS_WITHOUT_VERSION_OPTION ${program})
    endif()
    # help2man runs the program: without a display, and with a fixed date when the build asks.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                ${HELP2MAN} ${options} $<TARGET_FILE:${program}>
        COMMAND ${GZIP} -9nf ${page}
        DEPENDS ${depends}
        COMMENT "Manual page of ${program}"
        VERBATIM)
    add_custom_target(man_${program} ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
