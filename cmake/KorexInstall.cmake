# Installation and the Debian package.
#
#   <prefix>/bin/              korex, rastik, vectik
#   <prefix>/share/korex/      help and menu files, device files, plotter
#                              descriptions, example data
#   <prefix>/share/man/man1/   the manual pages
#
# An installed program finds share/korex as ../share/korex beside itself (see
# platform::home_folder_of_program), so the layout below is fixed relative to
# the prefix rather than taken from GNUInstallDirs.
set(KOREX_INSTALL_DATA share/korex)

foreach(program korex rastik vectik)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

# The help and menu files are compiled into the build folder beside the
# programs; a build without their compilers installs the rest.
install(FILES ${CMAKE_BINARY_DIR}/korex.hlp ${CMAKE_BINARY_DIR}/KOREX.MNU
        DESTINATION ${KOREX_INSTALL_DATA} OPTIONAL)

file(GLOB korex_installed_data CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/*.DOT
  ${CMAKE_SOURCE_DIR}/data/*.PEN
  ${CMAKE_SOURCE_DIR}/data/*.PLF
  ${CMAKE_SOURCE_DIR}/data/*.dta
  ${CMAKE_SOURCE_DIR}/data/*.do
  ${CMAKE_SOURCE_DIR}/data/*.raw
  ${CMAKE_SOURCE_DIR}/data/*.dct
  ${CMAKE_SOURCE_DIR}/data/*.gph)
install(FILES ${korex_installed_data} DESTINATION ${KOREX_INSTALL_DATA})

file(GLOB korex_manual_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
install(FILES ${korex_manual_pages} DESTINATION share/man/man1)

# make package: a Debian package of the same tree under /usr. Its
# dependencies come from dpkg-shlibdeps on the programs as linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "statistics and data analysis in the terminal, with graph printing utilities")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korex developers <korex@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"korex is an interactive statistics package: one data set in memory, an
expression language, its own data files, do-files and programs, summaries,
tables, linear regression and correlation, and graphs saved as graph files.
rastik prints graph files on dot-matrix and raster printers (or as sixel
graphics in the terminal); vectik draws them on pen plotters, as HP-GL,
PostScript or SVG.")
include(CPack)
