#include "support/test_world.h"

namespace drov::test {

std::unique_ptr<World> make_world() { return create_world(); }

}  // namespace drov::test
