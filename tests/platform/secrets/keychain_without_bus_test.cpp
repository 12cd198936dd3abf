// The keyring store with no desktop bus at all (its address leads nowhere): every call says at once that
// there is no keyring, without starting the keychain library's own attempts to reach one, and the secret is
// written nowhere.

#include "secret_files.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(KeychainWithoutBusTest, EveryCallSaysThereIsNoKeyringAndNothingIsWritten) {
  testing::expectNoKeyringAndNothingWritten();
}

}  // namespace
}  // namespace tarvo
