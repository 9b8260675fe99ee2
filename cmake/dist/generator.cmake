# Read by cpack for each generator: which components that kind of package
# takes. TGZ: the Linux archives; ZIP: the Windows one; DEB: the deb
# component, installed below /. The binary archives hold their components'
# folders; the source archive is one folder of its own.
if(CPACK_INSTALLED_DIRECTORIES)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  return()
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL deb)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  list(FILTER CPACK_COMPONENTS_ALL INCLUDE REGEX "^windows-")
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  list(FILTER CPACK_COMPONENTS_ALL INCLUDE REGEX "^linux-")
endif()
