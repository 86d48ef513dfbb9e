# Debian packages of the installed files, one per install component:
#   tarnwick       (program)      the programs and their manual pages
#   libtarnwick1   (library)      the shared library libtarnwick.so.1
#   tarnwick-dev   (development)  the headers, the static library, the link
#                                 libtarnwick.so, the CMake package and the
#                                 pkg-config files
#   python3-tarnwick (python)    the Python package tarnwick, over the
#                                 shared library
# Build them with `cpack -G DEB` in the build directory;
# tests/install/check_packages.sh builds them and runs lintian over them.
#
# Each package also gets what Debian's policy asks of it, added by
# cmake/DebianFiles.cmake to the files cpack gathered: the copyright file
# and the changelog in /usr/share/doc/PACKAGE, the manual pages compressed,
# and the lintian overrides of the package where it has any.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tarnwick developers")
set(CPACK_PACKAGE_CONTACT "tarnwick developers <tarnwick@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# CPack's own default summary: with it the DEB generator takes the first
# line of each package's description (CPACK_DEBIAN_<COMPONENT>_DESCRIPTION,
# below) as its synopsis instead of putting one summary before them all.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program development)
if(TARGET tarnwick_syntax_shared)
  list(APPEND CPACK_COMPONENTS_ALL library python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)

# tarnwick: the programs.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarnwick)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_PROGRAM_SUMMARY "syntax checker for Modelica and Flat Modelica")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "tarnwick checks Modelica and Flat Modelica source files, or whole\n"
    "libraries, for lexical and syntax errors at a chosen language version,\n"
    "and can write the syntax tree of each valid file in a function-call or\n"
    "a line-oriented format. The package also holds tarnwick-lsp, a language\n"
    "server that gives editors the checker's diagnostics and outlines.")

# libtarnwick1: the shared library, named after its SONAME.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtarnwick${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARY_SUMMARY "Modelica scanner and parser (shared library)")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "The scanner and parser of the tarnwick syntax checker as a shared C++\n"
    "library: it parses Modelica and Flat Modelica text into a concrete\n"
    "syntax tree with the input range of every node, or reports the first\n"
    "error with its position. This package holds the library programs and\n"
    "language bindings load at run time.")
# Its shlibs file (a program built against 1.0.0 or later of the SONAME
# libtarnwick.so.1 needs libtarnwick1 (>= 1.0.0): the version that brought
# the newest call raises it) and the trigger of ldconfig in place of
# maintainer scripts.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/libtarnwick1/shlibs
    ${PROJECT_SOURCE_DIR}/cmake/debian/libtarnwick1/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# tarnwick-dev: what programs are built with.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tarnwick-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_SUMMARY
    "Modelica scanner and parser (development files)")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "The scanner and parser of the tarnwick syntax checker as a C++ library\n"
    "(its header needs C++17 or later): the headers, the static library,\n"
    "the link to the shared library, a CMake package for\n"
    "find_package(tarnwick) with the targets tarnwick::syntax and\n"
    "tarnwick::syntax_shared, and the pkg-config files tarnwick and\n"
    "tarnwick-static.")
# python3-tarnwick: the Python package, over the shared library of its own
# version; nothing of its own to compile.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnwick)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_SUMMARY "Modelica scanner and parser (Python 3 package)")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "The scanner and parser of the tarnwick syntax checker for Python 3: the\n"
    "package tarnwick parses Modelica and Flat Modelica text or files into\n"
    "trees of nodes to walk, gives every error with its kind, lines, columns\n"
    "and message, and checks every file of a library directory as the\n"
    "checker's recursive mode does. It calls the shared library of\n"
    "libtarnwick1 through ctypes.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3, ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${PROJECT_VERSION})")

# Each package's description: the summary as its first line, then the text.
foreach(component PROGRAM LIBRARY DEVELOPMENT PYTHON)
  string(JOIN "" CPACK_COMPONENT_${component}_DESCRIPTION
         ${CPACK_COMPONENT_${component}_DESCRIPTION})
  set(CPACK_DEBIAN_${component}_DESCRIPTION
      "${CPACK_COMPONENT_${component}_SUMMARY}\n${CPACK_COMPONENT_${component}_DESCRIPTION}")
endforeach()

# What the packages need: the programs the C library, and the C++ and GCC
# runtimes unless they carry them (TARNWICK_STATIC_RUNTIME); the shared
# library those runtimes. dpkg-shlibdeps computes the exact versions when
# it is there, the libraries are named otherwise.
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
else()
  if(TARNWICK_RUNTIME_LINK)
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
if(TARGET tarnwick_syntax_shared)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${PROJECT_VERSION})")
endif()

# Debian's own files of each package (cmake/DebianFiles.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianFiles.cmake)
set(CPACK_TARNWICK_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)
set(CPACK_TARNWICK_DEBIAN_PACKAGES
    program=${CPACK_DEBIAN_PROGRAM_PACKAGE_NAME}
    library=${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME}
    development=${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}
    python=${CPACK_DEBIAN_PYTHON_PACKAGE_NAME})
# The changelog's newest entry is of this version.
file(STRINGS ${CPACK_TARNWICK_DEBIAN_DIR}/changelog TARNWICK_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TARNWICK_CHANGELOG_TOP MATCHES "^tarnwick \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog does not begin with version "
          "${PROJECT_VERSION}: ${TARNWICK_CHANGELOG_TOP}")
endif()

set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
