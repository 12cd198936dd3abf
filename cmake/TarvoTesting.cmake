# Helpers for registering test executables and benchmarks.

# tarvo_add_gtest(NAME exe SOURCES ... [TZ_MATRIX] [TIMEOUT seconds] [LABELS ...] [LIBS ...] [ENVIRONMENT ...]
#                 [FIXTURES ...])
#
# Builds a GoogleTest executable linked against App and the test support library and registers every test
# case with CTest. With TZ_MATRIX each case runs three times: under TZ=UTC, TZ=Asia/Seoul and TZ=Europe/Berlin.
function(tarvo_add_gtest)
  cmake_parse_arguments(T "TZ_MATRIX" "NAME;TIMEOUT" "SOURCES;LABELS;LIBS;ENVIRONMENT;FIXTURES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE App tarvo_test_support GTest::gtest GTest::gmock ${T_LIBS})
  set(base_env "QT_QPA_PLATFORM=offscreen" "QML_IMPORT_PATH=${TARVO_QML_OUTPUT_DIR}"
               "QT_QUICK_CONTROLS_STYLE=Material" ${T_ENVIRONMENT})
  set(extra_props)
  if(T_FIXTURES)
    set(extra_props FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_TZ_MATRIX)
    foreach(tz UTC Asia/Seoul Europe/Berlin)
      string(REPLACE "/" "_" tzsuffix "${tz}")
      gtest_discover_tests(${T_NAME}
        TEST_SUFFIX ".TZ_${tzsuffix}"
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ENVIRONMENT "${base_env};TZ=${tz}" ${extra_props})
    endforeach()
  else()
    gtest_discover_tests(${T_NAME}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ENVIRONMENT "${base_env}" ${extra_props})
  endif()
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
