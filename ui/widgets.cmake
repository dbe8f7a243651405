# SPDX-License-Identifier: MIT
# Our own widgets (level slider, glow button, speed knob) and the pictures they draw.
# Included from ui/CMakeLists.txt; paths are taken from this file's folder.
get_filename_component(RGB_WIDGETS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

add_library(rgb_widgets STATIC
    ${CMAKE_CURRENT_LIST_DIR}/glow_button.h
    ${CMAKE_CURRENT_LIST_DIR}/glow_button.cpp
    ${CMAKE_CURRENT_LIST_DIR}/knob_geometry.h
    ${CMAKE_CURRENT_LIST_DIR}/knob_geometry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/level_slider.h
    ${CMAKE_CURRENT_LIST_DIR}/level_slider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/speed_knob.h
    ${CMAKE_CURRENT_LIST_DIR}/speed_knob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/two_part_gradient.h
)
set_target_properties(rgb_widgets PROPERTIES AUTOMOC ON)
target_include_directories(rgb_widgets PUBLIC ${RGB_WIDGETS_ROOT})
target_link_libraries(rgb_widgets PUBLIC Qt6::Widgets)

# With a target, qt_add_resources compiles the pictures into an object library that is linked
# into whatever links rgb_widgets, so no Q_INIT_RESOURCE is needed.
qt_add_resources(rgb_widgets "rgb_widgets_pictures"
    PREFIX "/"
    BASE ${RGB_WIDGETS_ROOT}
    FILES
        ${RGB_WIDGETS_ROOT}/assets/knob_background.png
        ${RGB_WIDGETS_ROOT}/assets/knob_background@2x.png
        ${RGB_WIDGETS_ROOT}/assets/knob_handle.png
        ${RGB_WIDGETS_ROOT}/assets/knob_handle@2x.png
        ${RGB_WIDGETS_ROOT}/assets/icon/rgb-led-control-32.png
        ${RGB_WIDGETS_ROOT}/assets/icon/rgb-led-control-64.png
)
