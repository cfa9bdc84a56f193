# The test gltf_validator where the build found no Node.js (the build was
# configured without scripts/build, which has scripts/setup install it): a
# skip that says so, or in CI, which must run the validator, a failure.
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "no node was found when the build was configured: the glTF validator cannot run, and CI must run it")
endif()
message("glTF validation skipped: no node was found when the build was configured (scripts/build installs it)")
