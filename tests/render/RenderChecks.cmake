# Included from tools/s3mrender/CMakeLists.txt once s3mrender exists. The optional test
# modules beside the checkout (../shared/testdata/s3m) are used where present; without them
# only the checks on generated modules are registered.
set(render_checks ${CMAKE_SOURCE_DIR}/tests/render)

# Every test module renders to its end (or fails to load with exit 2), and its duration is
# the same on a second run.
file(GLOB s3m_modules ${CMAKE_SOURCE_DIR}/../shared/testdata/s3m/*)
list(FILTER s3m_modules EXCLUDE REGEX "/SOURCE\\.txt$")
foreach(module ${s3m_modules})
    get_filename_component(name ${module} NAME)
    add_test(NAME s3mrender_${name}
             COMMAND bash ${render_checks}/render_check.sh $<TARGET_FILE:s3mrender> ${module})
    set_tests_properties(s3mrender_${name} PROPERTIES LABELS sound TIMEOUT 300)
endforeach()
if(TARGET velmora-s3mcompose)
    add_test(NAME s3mcompose_songs
             COMMAND bash ${render_checks}/compose_check.sh
                     $<TARGET_FILE:velmora-s3mcompose> $<TARGET_FILE:s3mrender>)
    set_tests_properties(s3mcompose_songs PROPERTIES LABELS sound TIMEOUT 300)
endif()

# The renders of every test module and of a 16-bit-only module, in all four output formats,
# stay byte for byte what they were when render_sums.txt was recorded: the mixer may be made
# faster, but its output may not change.
if(TARGET velmora-s3mwide16)
    add_test(NAME s3mrender_same_bytes
             COMMAND ${CMAKE_COMMAND} -E env WIDE16=$<TARGET_FILE:velmora-s3mwide16>
                     bash ${render_checks}/render_sums.sh $<TARGET_FILE:s3mrender>
                     ${render_checks}/render_sums.txt ${s3m_modules})
    set_tests_properties(s3mrender_same_bytes PROPERTIES LABELS sound TIMEOUT 900)
endif()
