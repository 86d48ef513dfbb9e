# What `cmake --install` puts where, in three components, one Debian
# package each (cmake/Packaging.cmake):
#   program      the programs and their manual pages
#   library      the shared library libtarnwick.so.1 (when it is built)
#   development  the headers, the static library, the link libtarnwick.so,
#                the CMake package (find_package(tarnwick): the targets
#                tarnwick::syntax, static, and tarnwick::syntax_shared) and
#                the pkg-config files tarnwick.pc (the shared library where
#                there is one) and tarnwick-static.pc
#   python       the Python package tarnwick over the shared library (when
#                it is built), in TARNWICK_PYTHON_DIR, with the installed
#                library's path written into it
include(CMakePackageConfigHelpers)

install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT program)
install(FILES man/tarnwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT program)

set(TARNWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnwick)
set(TARNWICK_LIBRARY_TARGETS tarnwick_syntax)
if(TARGET tarnwick_syntax_shared)
  list(APPEND TARNWICK_LIBRARY_TARGETS tarnwick_syntax_shared)
endif()
install(TARGETS ${TARNWICK_LIBRARY_TARGETS} EXPORT tarnwickTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/tarnwick DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)
install(EXPORT tarnwickTargets NAMESPACE tarnwick::
        DESTINATION ${TARNWICK_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/tarnwickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnwickConfig.cmake
  INSTALL_DESTINATION ${TARNWICK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnwickConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnwickConfig.cmake
              ${PROJECT_BINARY_DIR}/tarnwickConfigVersion.cmake
        DESTINATION ${TARNWICK_CMAKE_DIR} COMPONENT development)

# pkg-config: the paths relative to the prefix the package is found in.
# tarnwick.pc links -ltarnwick, which the linker takes as the shared
# library where it finds one; tarnwick-static.pc names the static one.
set(TARNWICK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TARNWICK_PKGCONFIG_TO_PREFIX /prefix/${TARNWICK_PKGCONFIG_DIR} /prefix)
foreach(name tarnwick tarnwick-static)
  configure_file(cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${name}.pc
          DESTINATION ${TARNWICK_PKGCONFIG_DIR} COMPONENT development)
endforeach()

# The Python package: its modules, and _installed.py with the path of the
# shared library as installed (the prefix of the install, which cpack
# makes that of the packages).
if(TARGET tarnwick_syntax_shared)
  set(TARNWICK_PYTHON_DIR lib/python3/dist-packages CACHE STRING
      "Where the Python package goes, below the prefix (Debian's Python reads /usr/lib/python3/dist-packages)")
  install(FILES python/tarnwick/__init__.py python/tarnwick/_native.py
          DESTINATION ${TARNWICK_PYTHON_DIR}/tarnwick COMPONENT python)
  configure_file(cmake/InstallPython.cmake.in ${PROJECT_BINARY_DIR}/InstallPython.cmake @ONLY)
  install(SCRIPT ${PROJECT_BINARY_DIR}/InstallPython.cmake COMPONENT python)
endif()
