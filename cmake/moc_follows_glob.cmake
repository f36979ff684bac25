# moc runs again only when a file it read before changes. A header listing a globbed target's
# sources, rewritten whenever the glob finds another list, is one of those files, so a file just
# added gets its moc output (its "#include <file>.moc", or its class's meta-object).
function(zorbel_moc_follows_glob target sources)
  string(REPLACE ";" "\n// " lines "${sources}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h CONTENT "// ${lines}\n")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h)
endfunction()
