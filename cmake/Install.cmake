# What `cmake --install` puts where, in two components:
#   program      the tarnwick program and its manual page
#   development  the headers, the static library tarnwick::syntax, its CMake
#                package (find_package(tarnwick)) and tarnwick.pc
include(CMakePackageConfigHelpers)

install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT program)
install(FILES man/tarnwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT program)

set(TARNWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnwick)
install(TARGETS tarnwick_syntax EXPORT tarnwickTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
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
configure_file(cmake/tarnwick.pc.in ${PROJECT_BINARY_DIR}/tarnwick.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnwick.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
