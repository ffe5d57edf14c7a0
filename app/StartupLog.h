#pragma once
// The start-up's log ("pemtra.startup", info messages off unless enabled):
// what a test or a support call needs to see of a start that shows no window.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)
