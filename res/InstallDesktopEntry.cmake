# Runs at install time, when the final prefix is known (also one given with
# "cmake --install --prefix"): writes the desktop entry with the launcher's
# full path, so the entry works whether or not that folder is on PATH.
# In: source, generated, bindir, destinations (relative to the prefix or absolute).
function(kestrelon_prefixed out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

kestrelon_prefixed(launcher "${bindir}/kestrelon-launch")
file(READ "${source}" entry)
string(REPLACE "Exec=kestrelon-launch" "Exec=\"${launcher}\"" entry "${entry}")
file(WRITE "${generated}" "${entry}")
foreach(destination IN LISTS destinations)
  kestrelon_prefixed(folder "${destination}")
  file(INSTALL DESTINATION "${folder}" TYPE FILE FILES "${generated}")
endforeach()
