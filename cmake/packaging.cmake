# Installation in the usual places and the Debian package (./dev.sh package).
include(GNUInstallDirs)

install(TARGETS velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET velmora)
    install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/velmora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The file type of RDML files, which the desktop entry names among those the window opens.
install(FILES ${PROJECT_SOURCE_DIR}/data/velmora-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME velmora.xml)

# The package's prefix, and where its documentation and examples lie below it; the
# manual page's examples run on them.
set(velmora_package_prefix /usr)
set(velmora_examples_dir ${velmora_package_prefix}/${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/data ${PROJECT_SOURCE_DIR}/examples/rdml
        ${PROJECT_SOURCE_DIR}/examples/python
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora/examples)

# The package's documents are compressed as Debian does; found before the first rule that
# runs it, or a first configuration would leave that rule without its program.
find_program(VELMORA_GZIP gzip REQUIRED)

# Who answers for the package: its maintainer field, the changelog and the copyright file.
set(VELMORA_MAINTAINER "Velmora developers <velmora@example.org>" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\"")
# The changelog's date is the last commit's, so that a build of the same sources makes
# the same package.
execute_process(COMMAND git log -1 --format=%aD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE velmora_changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE velmora_git_failed)
if(velmora_git_failed OR velmora_changelog_date STREQUAL "")
    string(TIMESTAMP velmora_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
string(REGEX MATCH "[0-9][0-9][0-9][0-9]" velmora_copyright_year "${velmora_changelog_date}")
set(debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${debian_dir}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${debian_dir}/copyright @ONLY)
add_custom_command(OUTPUT ${debian_dir}/changelog.gz
    COMMAND ${VELMORA_GZIP} -9 -n -f -k ${debian_dir}/changelog
    DEPENDS ${debian_dir}/changelog
    COMMENT "Compressing the package's changelog"
    VERBATIM)
add_custom_target(velmora_changelog ALL DEPENDS ${debian_dir}/changelog.gz)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME velmora)

# The programs and modules of the package resolve their symbols when they are loaded, so
# that their relocations can be made read-only (as Debian's hardening asks).
foreach(packaged IN ITEMS velmora velmora-cli velmora_pictures velmora_office velmora_python)
    if(TARGET ${packaged})
        target_link_options(${packaged} PRIVATE "LINKER:-z,relro,-z,now")
    endif()
endforeach()

# The command line's modules, where velmora-cli looks for them beside its own folder.
install(TARGETS velmora_pictures velmora_office LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora)

# The manual pages are written from the command line's option table at build time and
# installed compressed, as Debian does.
set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(man_pages ${man_dir}/velmora-cli.1 ${man_dir}/velmora.1)
add_custom_command(OUTPUT ${man_pages} ${man_dir}/velmora-cli.1.gz ${man_dir}/velmora.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND make_manual_pages ${man_pages} ${velmora_examples_dir}
    COMMAND ${VELMORA_GZIP} -9 -n -f -k ${man_pages}
    DEPENDS make_manual_pages
    COMMENT "Writing the manual pages of velmora-cli and velmora"
    VERBATIM)
add_custom_target(velmora_man_pages ALL DEPENDS ${man_dir}/velmora-cli.1.gz ${man_dir}/velmora.1.gz)
install(FILES ${man_dir}/velmora-cli.1.gz ${man_dir}/velmora.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "between-run correction of multi-plate qPCR data")
# One string, not a list: a list's separator would take the text's own semicolons.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velmora estimates one factor per qPCR plate (run) from the conditions\n"
    "that plates share, by the ratio method, and divides it out. Data come\n"
    "from CSV, workbooks and RDML files; results go to workbooks, RDML, CSV,\n"
    "JSON and an HTML report with pictures. The package holds the window\n"
    "(velmora), the command line (velmora-cli) and the Python module velmora.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${velmora_package_prefix})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the packages of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module is built for one minor version of Debian's Python 3 and gives its
# tables as pandas DataFrames.
if(VELMORA_PYTHON)
    set(python_this ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
    math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${python_this}), "
        "python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor}), python3-numpy, python3-pandas")
    string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
# The link to a running office needs the office itself only when it is used, and either
# office will do: the headless one of a server is not swapped for the desktop's.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc | libreoffice-calc-nogui")
include(CPack)
