# The fonts the application draws with are shipped with it, not fetched and not kept in the repository:
# at configure time the Noto Sans CJK faces (Korean text, family "Noto Sans KR") and Noto Color Emoji are
# copied from the system's font packages (fonts-noto-cjk, fonts-noto-color-emoji; scripts/setup installs
# them) into the build tree, where the application loads them from.
set(TARVO_FONT_BUILD_DIR "${CMAKE_BINARY_DIR}/assets/fonts")
set(tarvo_font_sources
  /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
  /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
  /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf)
file(MAKE_DIRECTORY "${TARVO_FONT_BUILD_DIR}")
foreach(font IN LISTS tarvo_font_sources)
  if(EXISTS "${font}")
    file(COPY "${font}" DESTINATION "${TARVO_FONT_BUILD_DIR}")
  else()
    message(WARNING "Font ${font} not found (run scripts/setup); the application falls back to the default font.")
  endif()
endforeach()
target_compile_definitions(TarvoRuntime PRIVATE TARVO_BUILD_FONT_DIR="${TARVO_FONT_BUILD_DIR}")
