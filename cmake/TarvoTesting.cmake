# Helpers for registering test executables and benchmarks.

# tarvo_add_gtest(NAME exe SOURCES ... [TZ_MATRIX] [HOST] [RUN_SERIAL] [TIMEOUT seconds] [LABELS ...] [LIBS ...]
#                 [ENVIRONMENT ...] [FIXTURES ...] [RESOURCE_LOCK ...] [PROCESSORS n] [EARLY])
#
# Builds a GoogleTest executable linked against App and the test support library and registers every test
# case with CTest. The target tests_<label> builds the executables of one label (tests/CMakeLists.txt). With
# HOST it links the host's library TarvoHost instead, and never App (its sources bring their own main). With
# TZ_MATRIX each case runs three times: under TZ=UTC, TZ=Asia/Seoul and TZ=Europe/Berlin.
# RESOURCE_LOCK names something the cases share with other tests (the test keyring, which some cases lock), so
# CTest never runs two of them at once. RUN_SERIAL runs each case with no other test beside it (the web engine's
# pages, which a machine busy with other screen tests delays past any sensible wait).
#
# Scheduling, so that `ctest -j$(nproc)` fits the machine: PROCESSORS is how many of ctest's slots one case
# takes. By default a case of the emulator label takes 2 (the test and the emulator working for it, a Java
# or Node process), every other case 1. An executable named *_screenshots_test or *_screenshot_test draws
# pictures: its cases take 2 slots, get the label "pictures" as well and run after the rest (a negative
# COST, which ctest's own timing data never replaces). EARLY marks the long cases that run emulators or the whole
# application of their own: they come first in ctest's order (a high COST) and take 2 slots. CTest holds no
# slots back for a case that needs more than are free at the moment, so a case of 3 slots found room only once
# the run thinned out, and such cases then ran at its end while the other slots stood idle. TIMEOUT also
# reaches the test as TARVO_TEST_TIMEOUT: the overall deadline of its waits (tests/support/test_deadline.h)
# ends a little before it.
function(tarvo_add_gtest)
  cmake_parse_arguments(T "TZ_MATRIX;HOST;RUN_SERIAL;EARLY" "NAME;TIMEOUT;PROCESSORS"
                        "SOURCES;LABELS;LIBS;ENVIRONMENT;FIXTURES;RESOURCE_LOCK" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set(T_COST 0)
  if(T_NAME MATCHES "_screenshots?_test$")
    list(APPEND T_LABELS pictures)
    set(T_COST -1)
    if(NOT T_PROCESSORS)
      set(T_PROCESSORS 2)
    endif()
  endif()
  if(NOT T_PROCESSORS)
    if(emulator IN_LIST T_LABELS)
      set(T_PROCESSORS 2)
    else()
      set(T_PROCESSORS 1)
    endif()
  endif()
  if(T_EARLY)
    set(T_COST 1000)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY TARVO_TEST_TARGETS_${label} ${T_NAME})
  endforeach()
  if(T_HOST)
    target_link_libraries(${T_NAME} PRIVATE TarvoHost GTest::gtest ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE App tarvo_test_support GTest::gtest GTest::gmock ${T_LIBS})
    tarvo_use_test_pch(${T_NAME})
  endif()
  set(base_env "QT_QPA_PLATFORM=offscreen" "QML_IMPORT_PATH=${TARVO_QML_OUTPUT_DIR}"
               "QT_QUICK_CONTROLS_STYLE=Material" "TARVO_TEST_TIMEOUT=${T_TIMEOUT}" ${T_ENVIRONMENT})
  # LABELS, ENVIRONMENT and FIXTURES_REQUIRED are lists, and list values do not survive gtest_discover_tests'
  # PROPERTIES (every element after the first is taken for a property name). So they are set by a small
  # script that CTest runs right after the include file that defines the discovered tests.
  set(variants "")
  if(T_TZ_MATRIX)
    set(variants UTC Asia/Seoul Europe/Berlin)
  else()
    set(variants NONE)
  endif()
  foreach(tz IN LISTS variants)
    set(env ${base_env})
    set(suffix "")
    if(NOT tz STREQUAL "NONE")
      list(APPEND env "TZ=${tz}")
      string(REPLACE "/" "_" tzsuffix "${tz}")
      set(suffix ".TZ_${tzsuffix}")
    endif()
    string(MAKE_C_IDENTIFIER "${T_NAME}${suffix}_TESTS" list_var)
    gtest_discover_tests(${T_NAME}
      TEST_SUFFIX "${suffix}"
      TEST_LIST ${list_var}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT})
    set(props "LABELS [==[${T_LABELS}]==] PROCESSORS ${T_PROCESSORS} COST ${T_COST} ENVIRONMENT [==[${env}]==]")
    if(T_FIXTURES)
      string(APPEND props " FIXTURES_REQUIRED [==[${T_FIXTURES}]==]")
    endif()
    if(T_RUN_SERIAL)
      string(APPEND props " RUN_SERIAL TRUE")
    endif()
    if(T_RESOURCE_LOCK)
      string(APPEND props " RESOURCE_LOCK [==[${T_RESOURCE_LOCK}]==]")
    endif()
    set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${list_var}_properties.cmake")
    file(WRITE "${props_file}" "if(${list_var})\n  set_tests_properties(\${${list_var}} PROPERTIES ${props})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
  endforeach()
endfunction()

# tarvo_add_benchmark(NAME exe SOURCES ... [LIBS ...])
function(tarvo_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE App benchmark::benchmark ${B_LIBS})
  if(TARGET tarvo_test_support)
    target_link_libraries(${B_NAME} PRIVATE tarvo_test_support)
  endif()
endfunction()
