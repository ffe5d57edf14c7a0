#pragma once
// The mail client's wait as the tests set it: the program's wait
// (kMailClientWait) unless a test sets its own.

#include "platform/MailClient.h"

#include <chrono>

namespace pemtra::platform {

// Gives the wait it replaced.
std::chrono::milliseconds SetMailClientWait(std::chrono::milliseconds wait);

} // namespace pemtra::platform
