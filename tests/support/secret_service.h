#pragma once

namespace tarvo::testing::keyring {

// The login keyring of the Secret Service on the test's session bus (fixture secret_service, bus chosen
// by DBUS_SESSION_BUS_ADDRESS). Locked, every call of a secret store on it fails as a locked keyring whose
// unlock prompt was dismissed does on a desktop. Both throw std::runtime_error when the service refuses.
void lock();
void unlock();

}  // namespace tarvo::testing::keyring
