# tarvo_check_qml_file_names(<file> ...)
#
# The QML files of one module are addressed by file name alone (a page is "WeeklyPage", wherever its file
# lies), so two files with the same name would silently hide one another. Stops the configure step with a
# message naming both files when two of the given paths end in the same file name.
function(tarvo_check_qml_file_names)
  set(names)
  set(paths)
  foreach(path IN LISTS ARGN)
    get_filename_component(name "${path}" NAME)
    list(FIND names "${name}" at)
    if(NOT at EQUAL -1)
      list(GET paths ${at} first)
      message(FATAL_ERROR "Two QML files are named ${name}: ${first} and ${path}. QML files of the module share "
                          "one namespace by file name; rename one of them.")
    endif()
    list(APPEND names "${name}")
    list(APPEND paths "${path}")
  endforeach()
endfunction()

# In script mode (cmake -D FILES=a;b -P TarvoQmlNames.cmake) the check runs on FILES.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tarvo_check_qml_file_names(${FILES})
endif()
