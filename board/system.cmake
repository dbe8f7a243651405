# SPDX-License-Identifier: MIT
# The system's HID backend (hidapi) and device watchers (libudev monitor, polling).
target_sources(rgb_board PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/hidapi_backend.h ${CMAKE_CURRENT_LIST_DIR}/hidapi_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report_descriptor.h ${CMAKE_CURRENT_LIST_DIR}/report_descriptor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/polling_watcher.h ${CMAKE_CURRENT_LIST_DIR}/polling_watcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_watcher.h ${CMAKE_CURRENT_LIST_DIR}/system_watcher.cpp
)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_sources(rgb_board PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/udev_watcher.h ${CMAKE_CURRENT_LIST_DIR}/udev_watcher.cpp)
    target_link_libraries(rgb_board PUBLIC PkgConfig::UDEV)
endif()
target_link_libraries(rgb_board PUBLIC PkgConfig::HIDAPI)
