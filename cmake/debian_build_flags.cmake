# SPDX-License-Identifier: MIT
# Debian's hardening flags for an optimised build on Linux, as dpkg-buildflags gives them with
# every hardening feature on (hardening=+all): fortified functions (_FORTIFY_SOURCE), the stack
# protector, format checks, and full RELRO with immediate binding. The build type keeps its own
# optimisation and debug information; a sanitizer build, a debug build and a cross build take
# none of them (_FORTIFY_SOURCE needs optimisation, and the sanitizers bring their own checks).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT RGB_SANITIZE AND
   CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    find_program(RGB_DPKG_BUILDFLAGS dpkg-buildflags)
    if(RGB_DPKG_BUILDFLAGS)
        set(rgb_hardening_flags "")
        foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(
                COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                        ${RGB_DPKG_BUILDFLAGS} --get ${kind}
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
            endif()
            separate_arguments(flags UNIX_COMMAND "${flags}")
            list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
            if(kind STREQUAL "LDFLAGS")
                add_link_options(${flags})
            else()
                add_compile_options(${flags})
            endif()
            list(APPEND rgb_hardening_flags ${flags})
        endforeach()
        list(JOIN rgb_hardening_flags " " rgb_hardening_flags)
        message(STATUS "Debian's hardening flags: ${rgb_hardening_flags}")
    endif()
endif()
