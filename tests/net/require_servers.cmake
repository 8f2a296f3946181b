# Included by ctest after the discovered tests of this folder are defined.
if(net_server_test_TESTS)
  set_tests_properties(${net_server_test_TESTS} PROPERTIES FIXTURES_REQUIRED net_ftp_servers)
endif()
