// The keyring store on a desktop bus where no keyring service runs (the fixture's second bus): every call
// says there is no keyring, and the secret is written nowhere.

#include "secret_files.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(KeychainWithoutKeyringTest, EveryCallSaysThereIsNoKeyringAndNothingIsWritten) {
  testing::expectNoKeyringAndNothingWritten();
}

}  // namespace
}  // namespace tarvo
