# The localisation table: vorix-l10ngen turns resources/l10n/*.tsv into the key enumeration and
# one constant text column per locale, in the build tree, compiled into vorix_core.
set(vorix_l10n_data ${PROJECT_SOURCE_DIR}/resources/l10n)
set(vorix_l10n_include ${CMAKE_BINARY_DIR}/generated)
set(vorix_l10n_out ${vorix_l10n_include}/Core/L10n)
set(vorix_l10n_outputs
  ${vorix_l10n_out}/VorixL10nKey.h
  ${vorix_l10n_out}/VorixL10nKeys.cpp
  ${vorix_l10n_out}/VorixL10nColumns.cpp)
foreach(locale enUS zhCN esES hiIN ptBR jaJP koKR)
  list(APPEND vorix_l10n_outputs ${vorix_l10n_out}/VorixL10nTexts_${locale}.cpp)
endforeach()
file(GLOB vorix_l10n_inputs CONFIGURE_DEPENDS ${vorix_l10n_data}/*.tsv)

# The tool rewrites only the files whose content changed; the stamp records that it ran.
add_custom_command(
  OUTPUT ${vorix_l10n_out}/l10ngen.stamp ${vorix_l10n_outputs}
  COMMAND vorix-l10ngen ${vorix_l10n_data} ${vorix_l10n_out}
  COMMAND ${CMAKE_COMMAND} -E touch ${vorix_l10n_out}/l10ngen.stamp
  DEPENDS vorix-l10ngen ${vorix_l10n_inputs}
  COMMENT "Generating the localisation table"
  VERBATIM)

target_sources(vorix_core PRIVATE ${vorix_l10n_outputs})
target_include_directories(vorix_core PUBLIC ${vorix_l10n_include})
