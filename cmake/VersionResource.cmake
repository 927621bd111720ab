# wordkit_version_resource(target description): on Windows, a version
# resource in the target's binary (Explorer's Properties, Details), made
# from cmake/version.rc.in.  The file type it records (VFT_APP for a
# program, VFT_DLL for a module) is kept in the target's property
# WORDKIT_VERSION_FILE_TYPE, for the test that reads the resource back.
function(wordkit_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(resourceFileType VFT_APP)
    set(resourceFileName ${target}${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(resourceFileType VFT_DLL)
    set(resourceFileName ${target}${CMAKE_SHARED_MODULE_SUFFIX})
  endif()
  set(resourceName ${target})
  set(resourceDescription "${description}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE resourceCopyright REGEX "^Copyright " LIMIT_COUNT 1)
  set(script ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
  set_target_properties(${target} PROPERTIES WORDKIT_VERSION_FILE_TYPE ${resourceFileType})
endfunction()
