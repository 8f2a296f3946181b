# Included by ctest after the discovered tests of this folder are defined.
if(ftp_dialogs_e2e_test_TESTS)
  set_tests_properties(${ftp_dialogs_e2e_test_TESTS} PROPERTIES FIXTURES_REQUIRED ftp_dialogs_servers)
endif()
