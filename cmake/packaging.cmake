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

# The command line's modules, where velmora-cli looks for them beside its own folder.
install(TARGETS velmora_pictures velmora_office LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora)

# The manual pages are written from the command line's option table at build time and
# installed compressed, as Debian does.
find_program(VELMORA_GZIP gzip REQUIRED)
set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(man_pages ${man_dir}/velmora-cli.1 ${man_dir}/velmora.1)
add_custom_command(OUTPUT ${man_pages} ${man_dir}/velmora-cli.1.gz ${man_dir}/velmora.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND make_manual_pages ${man_pages}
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
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "between-run correction of multi-plate qPCR data")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora estimates one factor per qPCR plate (run) from the conditions that plates\n"
    "share, by the ratio method, and divides it out. Data come from CSV, workbooks and\n"
    "RDML files; results go to workbooks, RDML, CSV, JSON and an HTML report with\n"
    "pictures. The package holds the window (velmora), the command line (velmora-cli) and\n"
    "the Python module velmora.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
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
# The link to a running office needs the office itself only when it is used.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc")
include(CPack)
