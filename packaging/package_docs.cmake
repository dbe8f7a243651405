# SPDX-License-Identifier: MIT
# The Debian package's /usr/share/doc files: a DEP-5 copyright file whose MIT licence text and
# copyright line come from LICENSE, and a Debian changelog entry for the project version.
set(deb_dir ${CMAKE_CURRENT_SOURCE_DIR}/linux/deb)
set(license_file ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${license_file} ${deb_dir}/copyright.in ${deb_dir}/changelog.in)

# Like configure_file(@ONLY), without the template's own "# " comment lines.
function(rgb_configure_template template output)
    file(READ ${template} text)
    string(REGEX REPLACE "(^|\n)# [^\n]*" "" text "${text}")
    string(REGEX REPLACE "^\n+" "" text "${text}")
    file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()

# LICENSE: a title line, the copyright line, then the licence text.
file(READ ${license_file} license)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "${license_file} does not start with 'MIT License' and a copyright line")
endif()
set(RGB_COPYRIGHT ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" license_text)
# DEP-5 continuation lines: a leading space, and " ." for an empty line.
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " RGB_LICENSE_TEXT " ${license_text}")

execute_process(COMMAND date -u -R -d "${RGB_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE RGB_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

set(doc_build_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
rgb_configure_template(${deb_dir}/copyright.in ${doc_build_dir}/copyright)
rgb_configure_template(${deb_dir}/changelog.in ${doc_build_dir}/changelog)
add_custom_command(OUTPUT ${doc_build_dir}/changelog.gz
    COMMAND ${GZIP} -9nkf ${doc_build_dir}/changelog
    DEPENDS ${doc_build_dir}/changelog
    COMMENT "Package changelog"
    VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${doc_build_dir}/changelog.gz)
install(FILES ${doc_build_dir}/copyright ${doc_build_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
