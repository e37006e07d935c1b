# The content generator's sources, shared by its own project (the build machine's
# tool) and by cross builds, which also build it for the target to test it there.
set(DROV_CONTENTGEN_SOURCES
  main.cpp
  layout.cpp
  bsp_build.cpp
  population.cpp
  maps.cpp
  visibility.cpp
  placement.cpp
  blob.cpp)
set(DROV_CONTENTGEN_RUNTIME_SOURCES
  collision_bounds.cpp
  collision_bsp.cpp
  map_check.cpp)
# The same floating-point rules as the runtime: the output must not depend on the
# machine or the compiler's contraction choices.
set(DROV_CONTENTGEN_OPTIONS -ffp-contract=off -fno-fast-math)
