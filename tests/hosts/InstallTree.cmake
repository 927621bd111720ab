# Installs the build tree BUILD_DIR into a fresh PREFIX, as a user does with
# cmake --install --prefix, and keeps CMake's list of what it installed as
# MANIFEST, as make install does, for make uninstall's script.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)
file(REMOVE_RECURSE ${PREFIX})
Run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
file(COPY_FILE ${BUILD_DIR}/install_manifest.txt ${MANIFEST})
