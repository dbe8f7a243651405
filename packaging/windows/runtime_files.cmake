# SPDX-License-Identifier: MIT
# What the Windows panel needs beside it: Qt's DLLs, the plugins it loads, and the mingw-w64
# runtime's DLLs that Qt and the panel share. One list for the build folder, the zip and the
# installer.
set(RGB_QT_DLLS Qt6Core Qt6Gui Qt6Widgets)
# <folder>/<plugin>, below the Qt prefix's plugins/ and below the program's folder alike.
# Windows' styles are in qwindowsvistastyle up to Qt 6.6, in qmodernwindowsstyle from 6.7 on.
if(EXISTS "${RGB_QT_MINGW_PREFIX}/plugins/styles/qmodernwindowsstyle.dll")
    set(RGB_QT_PLUGINS platforms/qwindows styles/qmodernwindowsstyle)
else()
    set(RGB_QT_PLUGINS platforms/qwindows styles/qwindowsvistastyle)
endif()
set(RGB_MINGW_RUNTIME_DLLS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)

# rgb_windows_runtime_files(<var>): "<source>|<folder relative to the program>" pairs.
function(rgb_windows_runtime_files var)
    set(files)
    foreach(dll IN LISTS RGB_QT_DLLS)
        list(APPEND files "${RGB_QT_MINGW_PREFIX}/bin/${dll}.dll|.")
    endforeach()
    foreach(plugin IN LISTS RGB_QT_PLUGINS)
        get_filename_component(folder ${plugin} DIRECTORY)
        list(APPEND files "${RGB_QT_MINGW_PREFIX}/plugins/${plugin}.dll|${folder}")
    endforeach()
    foreach(dll IN LISTS RGB_MINGW_RUNTIME_DLLS)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}")
        endif()
        get_filename_component(path "${path}" REALPATH)
        list(APPEND files "${path}|.")
    endforeach()
    foreach(entry IN LISTS files)
        string(REPLACE "|" ";" pair "${entry}")
        list(GET pair 0 source)
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "The Windows panel needs ${source}, which is missing")
        endif()
    endforeach()
    set(${var} "${files}" PARENT_SCOPE)
endfunction()

# rgb_copy_windows_runtime(<target>): copies the files beside <target> after each link.
function(rgb_copy_windows_runtime target)
    rgb_windows_runtime_files(files)
    foreach(entry IN LISTS files)
        string(REPLACE "|" ";" pair "${entry}")
        list(GET pair 0 source)
        list(GET pair 1 folder)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/${folder}"
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "$<TARGET_FILE_DIR:${target}>/${folder}/"
            VERBATIM)
    endforeach()
endfunction()
