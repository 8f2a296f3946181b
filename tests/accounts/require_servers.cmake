# Included by ctest after the discovered tests of this folder are defined.
foreach(tests IN ITEMS accounts_test_TESTS accounts_run_test_TESTS)
  if(${tests})
    set_tests_properties(${${tests}} PROPERTIES
      FIXTURES_REQUIRED "accounts_ftp_servers;accounts_smtp_servers")
  endif()
endforeach()
