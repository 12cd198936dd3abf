# Precompiled headers (TARVO_PCH, on by default). Most of a translation unit's compile time goes into the same
# third-party headers: Qt, QML, QCoro, nlohmann/json, and in the tests GoogleTest and Qt Test. App precompiles
# them once for its own files (and for the C++ that the QML compiler writes for its screens); the test
# executables and the test support library share one precompiled set, made by the target tarvo_test_pch (not
# the benchmarks: GoogleTest's namespace testing would meet the benchmarks' own). Only headers from outside the
# tree are precompiled, so editing the project's own headers never rebuilds a precompiled header. The files
# are written without a timestamp.
#
# With the compiler cache: a precompiled header names the absolute path of the build folder it was made in
# (clang reads that file again whenever the header is used). tools/build/compile therefore makes every
# precompiled header itself, with a checksum beside it that names no folder, and hands the cache that
# checksum and relative paths in its place, so that a clone in another folder is still served.
option(TARVO_PCH "Precompile the heavy third-party headers (Qt, QML, QCoro, nlohmann/json, GoogleTest)" ON)

set(TARVO_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <utility> <vector>
  <QObject> <QString> <QStringList> <QList> <QHash> <QVariant> <QVariantMap> <QDate> <QDateTime> <QTimer>
  <QUrl> <QPointer> <QColor> <QtQml/qqmlregistration.h> <QQmlEngine> <QQuickItem>
  <qcoro/qcorotask.h> <nlohmann/json.hpp>)
# What the QML compiler's C++ for the screens includes.
set(TARVO_QML_PCH_HEADERS <QtQml/qqmlprivate.h> <QtQml/qjsengine.h> <QtQml/qjsprimitivevalue.h>)
set(TARVO_TEST_PCH_HEADERS ${TARVO_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h> <QTest> <QSignalSpy> <QTemporaryDir> <QFile> <QDir>)

function(tarvo_pch_compile_options target)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

# Precompiles the given headers for the target's own files.
function(tarvo_precompile_headers target)
  if(TARVO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    tarvo_pch_compile_options(${target})
  endif()
endfunction()

# tarvo_add_test_pch(): the shared precompiled set of the tests, target tarvo_test_pch. Its compile line is
# that of a test executable without what the test support library adds (a file that uses a precompiled
# header may define more macros than the header was built with, never fewer or other ones).
function(tarvo_add_test_pch)
  if(NOT TARVO_PCH)
    return()
  endif()
  # CMake makes a precompiled header only for a target with a source of its own.
  set(source "${CMAKE_CURRENT_BINARY_DIR}/tarvo_test_pch.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The tests' shared precompiled headers are built beside this file.\n")
  add_library(tarvo_test_pch OBJECT "${source}")
  target_link_libraries(tarvo_test_pch PRIVATE App Qt6::Test Qt6::QuickTest GTest::gtest GTest::gmock)
  target_precompile_headers(tarvo_test_pch PRIVATE ${TARVO_TEST_PCH_HEADERS})
  tarvo_pch_compile_options(tarvo_test_pch)
  # Some tests link gRPC, which compiles its users with -pthread; a precompiled header must agree with every
  # file that uses it on that, so all of them get it.
  target_compile_options(tarvo_test_pch PRIVATE -pthread)
endfunction()

# Lets the target's files use the tests' shared precompiled set.
function(tarvo_use_test_pch target)
  if(TARGET tarvo_test_pch)
    target_precompile_headers(${target} REUSE_FROM tarvo_test_pch)
    target_compile_options(${target} PRIVATE -pthread)
  endif()
endfunction()
