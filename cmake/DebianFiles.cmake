# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the files it gathered for the
# Debian packages, one folder per component, before it packs them: adds to
# each package what Debian's policy asks of it.
#   usr/share/doc/PACKAGE/copyright       cmake/debian/copyright
#   usr/share/doc/PACKAGE/changelog.gz    cmake/debian/changelog, gzip -9n
#   usr/share/man/**                      compressed with gzip -9n
#   usr/share/lintian/overrides/PACKAGE   cmake/debian/PACKAGE.lintian-overrides,
#                                         where there is one
find_program(TARNWICK_GZIP gzip REQUIRED)

foreach(entry ${CPACK_TARNWICK_DEBIAN_PACKAGES})
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 package)
  set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component})
  if(NOT IS_DIRECTORY ${root})
    continue()
  endif()
  set(usr ${root}${CPACK_PACKAGING_INSTALL_PREFIX})

  set(doc ${usr}/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(COPY_FILE ${CPACK_TARNWICK_DEBIAN_DIR}/copyright ${doc}/copyright)
  file(COPY_FILE ${CPACK_TARNWICK_DEBIAN_DIR}/changelog ${doc}/changelog)
  file(GLOB_RECURSE pages ${usr}/share/man/*)
  foreach(file ${doc}/changelog ${pages})
    if(NOT file MATCHES "[.]gz$")
      execute_process(COMMAND ${TARNWICK_GZIP} -9nf ${file} RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip ${file} failed")
      endif()
    endif()
  endforeach()

  set(overrides ${CPACK_TARNWICK_DEBIAN_DIR}/${package}.lintian-overrides)
  if(EXISTS ${overrides})
    file(MAKE_DIRECTORY ${usr}/share/lintian/overrides)
    file(COPY_FILE ${overrides} ${usr}/share/lintian/overrides/${package})
  endif()

  # Folders group-writable or files executable by mistake (a umask, a
  # checkout) would show in the package.
  file(GLOB_RECURSE added ${usr}/share/doc/* ${usr}/share/man/* ${usr}/share/lintian/*)
  foreach(file ${added})
    file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
endforeach()
