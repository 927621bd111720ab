# A whole run in-process against the fault layer (in_process.h), with the
# plain file helpers (scratch_folder.h), for the tests and for the
# generator fuzzer, whose build has no GoogleTest: lexiloom_scratch, the
# file helpers; lexiloom_fault_layer, the stand-ins for the system calls of
# the test build of the stages (lexiloom/CMakeLists.txt); and
# lexiloom_in_process on both.  Included by this folder's CMakeLists.txt
# and by the fuzzers', whichever comes first defining them.
include(${CMAKE_CURRENT_LIST_DIR}/LexiloomModel.cmake)
if(NOT TARGET lexiloom_in_process)
  if(WIN32)
    set(faultLayerSource fault_layer_windows.cpp)
  else()
    set(faultLayerSource fault_layer_posix.cpp)
  endif()
  list(TRANSFORM faultLayerSource PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_library(lexiloom_fault_layer STATIC ${CMAKE_CURRENT_LIST_DIR}/fault_layer.cpp ${faultLayerSource})
  target_include_directories(lexiloom_fault_layer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(lexiloom_fault_layer PUBLIC lexiloom_stages_replaceable lexiloom_model)
  wordkit_warnings(lexiloom_fault_layer)

  add_library(lexiloom_scratch STATIC ${CMAKE_CURRENT_LIST_DIR}/scratch_folder.cpp)
  target_include_directories(lexiloom_scratch PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  wordkit_warnings(lexiloom_scratch)

  add_library(lexiloom_in_process STATIC ${CMAKE_CURRENT_LIST_DIR}/in_process.cpp)
  target_link_libraries(lexiloom_in_process PUBLIC lexiloom_fault_layer lexiloom_scratch)
  wordkit_warnings(lexiloom_in_process)
endif()
