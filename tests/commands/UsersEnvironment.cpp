// What the program's main does first, for every table of this binary: the
// commands' own launcher (system_launcher) starts programs with the
// environment kept then, and refuses to run before.

#include "base/Environment.h"

#include <gtest/gtest.h>

namespace {

class KeptAtTheStart : public ::testing::Environment {
public:
    void SetUp() override { velmo::keep_users_environment(); }
};

[[maybe_unused]] ::testing::Environment* const kKept = ::testing::AddGlobalTestEnvironment(new KeptAtTheStart);

} // namespace
