# The build's version, as the installation reports it (About, hx_cmd --info, hx_service
# --version): written at every build to share/hx_version.info of the build tree, which an
# installation carries and provisioning puts into the configuration. Rewritten only when it
# changes, so a commit reaches the next build without a new configure and an unchanged tree
# rebuilds nothing. The same values come as a header (hx_build_version.h, folder
# HX_VERSION_INCLUDE_DIR) for the one program that shows them without reading a configuration;
# a target that includes it depends on hx_version.
set(HX_VERSION_FILE ${HX_SHARE_OUTPUT_DIRECTORY}/hx_version.info)
set(HX_VERSION_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated/version)
add_custom_target(hx_version ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DPROJECT_VERSION=${PROJECT_VERSION}
          -DOUTPUT=${HX_VERSION_FILE} -DHEADER=${HX_VERSION_INCLUDE_DIR}/hx_build_version.h
          -P ${CMAKE_SOURCE_DIR}/cmake/HalvexVersionWrite.cmake
  BYPRODUCTS ${HX_VERSION_FILE} ${HX_VERSION_INCLUDE_DIR}/hx_build_version.h
  COMMENT "Build version"
  VERBATIM)
install(FILES ${HX_VERSION_FILE} DESTINATION share)
