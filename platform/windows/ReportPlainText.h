#pragma once
// The filled report as text, for tests: each page's text with its footer,
// pages separated by a form feed, a table row's cells by tabs. Empty (after
// the warning every output gives) when the template cannot be read.

#include "platform/windows/ReportLayer.h"

#include <QString>

namespace pemtra::platform {

QString ReportPlainText(const ReportJob &job);

} // namespace pemtra::platform
