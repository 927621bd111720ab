# lexiloom_model: what a run of lexiloom must leave behind, worked out from
# what its files are (expected_run.h).  Included by this folder's
# CMakeLists.txt and by the fuzzers', whichever comes first defining it.
if(NOT TARGET lexiloom_model)
  add_library(lexiloom_model STATIC ${CMAKE_CURRENT_LIST_DIR}/expected_run.cpp)
  target_include_directories(lexiloom_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  wordkit_warnings(lexiloom_model)
  # The sweep asks the model about thousands of runs, and unoptimised it
  # takes twice as long as the runs themselves.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(lexiloom_model PRIVATE $<$<CONFIG:Debug>:-O2>)
  endif()
endif()
