# Additions to the engine test program, and the queue tests as a program of their own. Included by
# tests/CMakeLists.txt once the test programs and the test plug-ins exist.

# The engine tests load a module library of the module database tests.
add_dependencies(engine_tests wbt_plain)
target_compile_definitions(engine_tests PRIVATE WB_TEST_PLAIN_PLUGIN="$<TARGET_FILE:wbt_plain>")

# The queue tests once more, in a small program that builds quickly under ThreadSanitizer
# (scripts/test.sh). It is not part of the ordinary build: engine_tests runs the same cases.
set(queue_test_srcs
  "${CMAKE_CURRENT_LIST_DIR}/LockFreeFifoTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/InterThreadQueTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/QueClientListTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/QueueStressTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/MidiFifoTest.cpp")
set(queue_srcs lock_free_fifo.cpp interThreadQue.cpp MidiFifo.cpp)
list(TRANSFORM queue_srcs PREPEND "${PROJECT_SOURCE_DIR}/engine/")
add_executable(queue_tests EXCLUDE_FROM_ALL ${queue_test_srcs} ${queue_srcs})
target_include_directories(queue_tests PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(queue_tests PRIVATE wb_core GTest::gtest GTest::gtest_main)

# The runtime bridge's thread tests (start and stop cycles, the stop watchdog), also run under
# ThreadSanitizer by scripts/test.sh. Not part of the ordinary build: engine_tests runs the same cases.
add_executable(runtime_tests EXCLUDE_FROM_ALL
  "${CMAKE_CURRENT_LIST_DIR}/SynthRuntimeTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/TestModules.cpp")
wb_link_whole(runtime_tests engine)
target_link_libraries(runtime_tests PRIVATE wb_test_engine_support GTest::gtest GTest::gtest_main)
