#pragma once
// Boxes, comm windows and action boxes shown as the running program shows
// them, for tests that answer them by name on a program that is up.

#include "comm/windows/CommWindowPresenters.h"
#include "platform/AppState.h"
#include "platform/windows/ActionBoxes.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/RunningProgram.h"

namespace pemtra::test {

inline void ShowRealBoxesOfARunningProgram()
{
    AppState.AppRunning = true;
    NoResultsWindowAfterReadOrOpen();
    platform::installWidgetMessagePresenter();
    installCommWindowPresenters();
    installActionBoxPresenter();
}

} // namespace pemtra::test
