# SPDX-License-Identifier: MIT
# rgb_use_package_headers_only(<target> <folder>...): in a cross build, makes the imported
# target of a header-only package found on the build machine (CLI11, nlohmann-json) give only
# its own header folders, not the build machine's whole /usr/include, whose C library headers
# would shadow the target system's.
function(rgb_use_package_headers_only target)
    if(NOT CMAKE_CROSSCOMPILING)
        return()
    endif()
    get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    string(MAKE_C_IDENTIFIER ${target} name)
    set(staged ${CMAKE_BINARY_DIR}/package-headers/${name})
    file(MAKE_DIRECTORY ${staged})
    foreach(folder ${ARGN})
        set(found "")
        foreach(include ${includes})
            if(EXISTS ${include}/${folder})
                set(found ${include}/${folder})
                break()
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "${target}: no ${folder} in ${includes}")
        endif()
        file(CREATE_LINK ${found} ${staged}/${folder} SYMBOLIC)
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endfunction()
