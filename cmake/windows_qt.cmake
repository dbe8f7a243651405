# SPDX-License-Identifier: MIT
# The Qt for MinGW the Windows panel builds with: RGB_QT_MINGW_PREFIX when given, else the one
# scripts/build-qt-mingw.sh made for this machine's Qt version and options (asked again at
# every configure, so that a Qt built after the first configure is found).
set(RGB_QT_MINGW_PREFIX "" CACHE PATH
    "Qt for MinGW to build the panel with (empty: the one scripts/build-qt-mingw.sh made)")
if(NOT RGB_QT_MINGW_PREFIX)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-qt-mingw.sh --print-prefix
                    OUTPUT_VARIABLE _rgb_qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _rgb_qt_found ERROR_QUIET)
    if(_rgb_qt_found EQUAL 0 AND IS_DIRECTORY "${_rgb_qt_prefix}")
        set(RGB_QT_MINGW_PREFIX "${_rgb_qt_prefix}")
    endif()
endif()
if(RGB_QT_MINGW_PREFIX)
    message(STATUS "Qt for MinGW: ${RGB_QT_MINGW_PREFIX}")
    # Only this Qt: the build machine's own Qt under /usr must never be picked for Windows.
    set(Qt6_DIR "${RGB_QT_MINGW_PREFIX}/lib/cmake/Qt6" CACHE PATH "" FORCE)
    list(PREPEND CMAKE_PREFIX_PATH "${RGB_QT_MINGW_PREFIX}")
    list(APPEND CMAKE_FIND_ROOT_PATH "${RGB_QT_MINGW_PREFIX}")
else()
    message(STATUS "Qt for MinGW: none (scripts/build-qt-mingw.sh builds it): the panel is left out")
endif()
