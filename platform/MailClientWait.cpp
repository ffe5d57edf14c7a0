// The program's wait for the mail client. In a file of its own that only the
// program links; the tests link a wait of their own in its place.
#include "platform/MailClient.h"

namespace pemtra::platform {

std::chrono::milliseconds MailClientWait() { return kMailClientWait; }

} // namespace pemtra::platform
