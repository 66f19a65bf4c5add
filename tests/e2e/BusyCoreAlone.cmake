# Read by CTest after the end-to-end tests are listed (test_e2e_TESTS).
foreach(test IN LISTS test_e2e_TESTS)
    if(test MATCHES "BusyCore")
        set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
# The rounds of events during the 60 MB song's opens do a fixed amount of work, about ten whole
# opens of it: a few minutes on a quiet machine, twenty at a load of ten tasks a core, past the
# limit the test command sets from the load it finds when it starts.
foreach(test IN LISTS test_e2e_TESTS)
    if(test MATCHES "WhatComesDuringALargeMidiOpen")
        set_tests_properties("${test}" PROPERTIES TIMEOUT 3600)
    endif()
endforeach()
