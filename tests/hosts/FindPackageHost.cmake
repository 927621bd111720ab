# Builds the example host installed in PREFIX with README's find_package
# lines, in a host author's project (consumer/) configured with
# CMAKE_PREFIX_PATH naming PREFIX as README says, and runs it.  The project
# is built with the project's compiler and flags, so that a sanitized
# plugin is loaded by a sanitized host.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstalledHost.cmake)

set(source ${WORK_DIR}/source)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${source})
file(COPY ${CONSUMER_DIR}/CMakeLists.txt ${HOST_SOURCE} DESTINATION ${source})
readme_block(${README} cmake lines CONTAINING "find_package(dicecup")
file(WRITE ${source}/readme-lines.cmake "${lines}")

Run(${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_C_COMPILER=${COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
Run(${CMAKE_COMMAND} --build ${build})
CheckInstalledHost(${build}/host ${PLUGIN})
