# Included by ctest after the discovered tests of this folder are defined.
if(run_now_test_TESTS)
  set_tests_properties(${run_now_test_TESTS} PROPERTIES FIXTURES_REQUIRED run_now_servers)
endif()
