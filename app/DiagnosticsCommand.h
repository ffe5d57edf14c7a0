#pragma once
// "Status and Fault History": the status and fault window, made for this use
// only; offline it can show its demo only.

namespace pemtra {

void DiagnosticsClick();

} // namespace pemtra
