# The icon font is shipped with the application, not fetched and not kept in the repository: at configure
# time the Material Icons font of Debian's fonts-material-design-icons-iconfont package (scripts/setup
# installs it) is copied into the build tree, and the package's table of icon names and code points is
# turned into a C++ table (icon_codepoints.inc) that App compiles in. QML names icons by these names (see
# src/core/theme/icon_font.h).
set(TARVO_ICON_BUILD_DIR "${CMAKE_BINARY_DIR}/assets/icons")
set(tarvo_icon_font /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
set(tarvo_icon_names /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss)
set(tarvo_icon_table "${CMAKE_BINARY_DIR}/generated/icon_codepoints.inc")

file(MAKE_DIRECTORY "${TARVO_ICON_BUILD_DIR}" "${CMAKE_BINARY_DIR}/generated")
set(tarvo_icon_entries "")
if(EXISTS "${tarvo_icon_font}" AND EXISTS "${tarvo_icon_names}")
  file(COPY "${tarvo_icon_font}" DESTINATION "${TARVO_ICON_BUILD_DIR}")
  # Lines of the form:	"name": e8b6,
  file(STRINGS "${tarvo_icon_names}" tarvo_icon_lines REGEX "^[ \t]*\"[a-z0-9_]+\": [0-9a-f]+,?$")
  foreach(line IN LISTS tarvo_icon_lines)
    string(REGEX REPLACE "^[ \t]*\"([a-z0-9_]+)\": ([0-9a-f]+),?$" "{\"\\1\", 0x\\2}," entry "${line}")
    string(APPEND tarvo_icon_entries "${entry}\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tarvo_icon_names}")
else()
  message(WARNING "The Material Icons font (fonts-material-design-icons-iconfont) was not found "
                  "(run scripts/setup); icons are drawn as empty boxes.")
endif()
# Written only when it changes, so a fresh configure does not rebuild App.
file(CONFIGURE OUTPUT "${tarvo_icon_table}" CONTENT "${tarvo_icon_entries}")
target_include_directories(App PRIVATE "${CMAKE_BINARY_DIR}/generated")
# Only the file that reads it gets the folder. On all of App's compile lines it made every one of them differ
# from one clone to the next, so the compiler cache served a fresh clone only after preprocessing each file
# again; it also belongs in no precompiled header.
set_property(SOURCE "${CMAKE_SOURCE_DIR}/src/core/theme/icon_font.cpp" DIRECTORY "${CMAKE_SOURCE_DIR}/src"
             APPEND PROPERTY COMPILE_DEFINITIONS TARVO_BUILD_ICON_DIR="${TARVO_ICON_BUILD_DIR}")
