# SPDX-License-Identifier: MIT
# `cpack -G DEB` in the build folder packs whatever the install rules put in place.
set(CPACK_PACKAGE_NAME tumblewisp)
set(CPACK_PACKAGE_VENDOR "Tumblewisp maintainers")
set(CPACK_PACKAGE_CONTACT "Tumblewisp maintainers <maintainers@users.noreply.c-seed-c7113a9e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "swarm of coloured squares in a 3-D box beside a mutating worm")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop toy: coloured squares attract and repel each other in a 3-D box\nunder heat, damping and a downward pull, beside a worm of growing circles\nwhose genome mutates. Sliders set the physics; Record and Stop write the\nframes as an uncompressed movie.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tumblewisp)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugin for X11 is loaded at run time, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/data/DebianPackage.cmake)
set(CPACK_TUMBLEWISP_DATA ${PROJECT_SOURCE_DIR}/data)
set(CPACK_TUMBLEWISP_STRIP ${CMAKE_STRIP})
include(CPack)
