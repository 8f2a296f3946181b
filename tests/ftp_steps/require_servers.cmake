# Included by ctest after the discovered tests of this folder are defined.
if(ftp_steps_test_TESTS)
  set_tests_properties(${ftp_steps_test_TESTS} PROPERTIES FIXTURES_REQUIRED ftp_steps_servers)
endif()
