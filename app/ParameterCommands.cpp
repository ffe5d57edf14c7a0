#include "app/ParameterCommands.h"

#include "param_edit/windows/SearchWindow.h"
#include "platform/DialogResults.h"

namespace pemtra {

void searchClick()
{
    if (!SearchIt) return;
    SearchIt->exec();
    if (DialogResults.SearchRequested) SearchForIt();
}

void SearchForIt()
{
    // Left empty until the parameter overview exists: it logs the search,
    // fills the overview's search view (view 9) with DialogResults.SearchText
    // and shows it. MainCommand::search is wired to searchClick with it.
}

} // namespace pemtra
