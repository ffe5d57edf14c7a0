// The tests' MailClientWait, in place of the program's (platform/MailClientWait.cpp).
#include "tests/MailClientWaitStandIn.h"

#include <utility>

namespace pemtra::platform {

namespace {
std::chrono::milliseconds mailClientWait = kMailClientWait;
} // namespace

std::chrono::milliseconds MailClientWait() { return mailClientWait; }

std::chrono::milliseconds SetMailClientWait(std::chrono::milliseconds wait) { return std::exchange(mailClientWait, wait); }

} // namespace pemtra::platform
