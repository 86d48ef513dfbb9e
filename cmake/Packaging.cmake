# Debian packages of the installed files, one per install component:
#   tarnwick      the program and its manual page
#   tarnwick-dev  the headers, the static library, the CMake package and
#                 tarnwick.pc
# Build them with `cpack -G DEB` in the build directory.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tarnwick developers")
set(CPACK_PACKAGE_CONTACT "tarnwick developers <tarnwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "tarnwick checks Modelica and Flat Modelica source files, or whole\n"
    "libraries, for lexical and syntax errors, and can write the syntax tree\n"
    "of each valid file in a function-call or a line-oriented format.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarnwick)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tarnwick-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "The checker's scanner and parser as a static C++ library (C++17 or later):\n"
    "headers, the library, a CMake package (find_package(tarnwick)) and a\n"
    "pkg-config file.")
string(JOIN "" CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
       ${CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION})
# The programs link only the C library, and the C++ and GCC runtimes unless
# they carry them (TARNWICK_STATIC_RUNTIME); let dpkg-shlibdeps compute the
# exact versions when it is there, and name the libraries otherwise.
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
elseif(TARNWICK_RUNTIME_LINK)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6")
else()
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
