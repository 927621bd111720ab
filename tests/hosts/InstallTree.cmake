# Installs the build tree BUILD_DIR into a fresh PREFIX, as a user does with
# cmake --install --prefix.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)
file(REMOVE_RECURSE ${PREFIX})
Run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
