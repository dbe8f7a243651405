# SPDX-License-Identifier: MIT
# The Qt tests of the Windows cross build, run under Wine. They are built into one folder
# beside the DLLs and plugins they load (the panel's, plus QtTest and the offscreen platform)
# and a few fonts for the offscreen platform, which brings none: it reads <prefix>/lib/fonts,
# the prefix being the folder above Qt6Core.dll. Wine hands a program no QT_* variable, so the
# platform is given on the command line.
include(${PROJECT_SOURCE_DIR}/packaging/windows/runtime_files.cmake)

set(RGB_WINDOWS_QT_TEST_DIR ${PROJECT_BINARY_DIR}/tests/qt-bin)
# The families the window's fonts fall back to (ui/font_substitutes.cpp): Debian's
# fonts-liberation and fonts-crosextra-carlito.
set(RGB_WINDOWS_QT_TEST_FONT_DIRS /usr/share/fonts/truetype/liberation
                                  /usr/share/fonts/truetype/crosextra)

function(rgb_windows_qt_test_runtime)
    if(TARGET rgb_windows_qt_test_runtime)
        return()
    endif()
    rgb_windows_runtime_files(files)
    list(APPEND files "${RGB_QT_MINGW_PREFIX}/bin/Qt6Test.dll|."
                      "${RGB_QT_MINGW_PREFIX}/plugins/platforms/qoffscreen.dll|platforms")
    foreach(dir IN LISTS RGB_WINDOWS_QT_TEST_FONT_DIRS)
        file(GLOB fonts ${dir}/*.ttf)
        if(NOT fonts)
            message(FATAL_ERROR "The Windows Qt tests need the fonts of ${dir} (packages "
                                "fonts-liberation and fonts-crosextra-carlito)")
        endif()
        foreach(font IN LISTS fonts)
            list(APPEND files "${font}|lib/fonts")
        endforeach()
    endforeach()
    set(outputs)
    foreach(entry IN LISTS files)
        string(REPLACE "|" ";" pair "${entry}")
        list(GET pair 0 source)
        list(GET pair 1 folder)
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "The Windows Qt tests need ${source}, which is missing")
        endif()
        get_filename_component(name "${source}" NAME)
        set(output "${RGB_WINDOWS_QT_TEST_DIR}/${folder}/${name}")
        add_custom_command(OUTPUT "${output}"
                           COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${output}"
                           DEPENDS "${source}" VERBATIM)
        list(APPEND outputs "${output}")
    endforeach()
    add_custom_target(rgb_windows_qt_test_runtime DEPENDS ${outputs})
endfunction()

# rgb_windows_qt_test(<target> <test> [GUILESS] [PLATFORM <platform>] [ENVIRONMENT <var=value>...]):
# builds <target> into the tests' folder and registers <test>, <target> run under Wine in the
# build's Wine prefix, on the platform <platform> (offscreen by default) unless it is GUILESS (no
# QGuiApplication: it would refuse the -platform option). Other test properties are the caller's.
function(rgb_windows_qt_test target test)
    cmake_parse_arguments(T "GUILESS" "PLATFORM" "ENVIRONMENT" ${ARGN})
    rgb_windows_qt_test_runtime()
    set_target_properties(${target} PROPERTIES RGB_SHARED_RUNTIME ON
                          RUNTIME_OUTPUT_DIRECTORY ${RGB_WINDOWS_QT_TEST_DIR})
    add_dependencies(${target} rgb_windows_qt_test_runtime)
    if(NOT T_PLATFORM)
        set(T_PLATFORM offscreen)
    endif()
    set(platform -platform ${T_PLATFORM})
    if(T_GUILESS)
        set(platform)
    endif()
    add_test(NAME ${test} COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine-qt-test.sh
                                  ${RGB_WINE} $<TARGET_FILE:${target}> ${platform})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${RGB_WINE_TEST_ENV};${T_ENVIRONMENT}"
                         FIXTURES_REQUIRED "${RGB_WINE_TEST_FIXTURE}")
endfunction()
