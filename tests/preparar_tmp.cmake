# Empties the temporary folder of every test entry (TMPDIR of each), so a run
# starts with nothing an earlier run left there. PASTA: the parent folder;
# ENTRADAS: the entries' names, one folder each.
if(NOT PASTA OR NOT ENTRADAS)
    message(FATAL_ERROR "preparar_tmp.cmake: PASTA and ENTRADAS are required")
endif()
file(REMOVE_RECURSE ${PASTA})
foreach(entrada ${ENTRADAS})
    file(MAKE_DIRECTORY ${PASTA}/${entrada})
endforeach()
