#pragma once
// Makes the drive link's own windows ("Error Detected", "Scan Results", the
// drive-connected question) the ones the message layer shows for their
// requests. The program calls it once at start; tests answer by script instead.

namespace pemtra {

void installCommWindowPresenters();

} // namespace pemtra
