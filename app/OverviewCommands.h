#pragma once
// The main window's commands that show the parameter overview: the program
// view, the parameters changed from their defaults, and the search results.

namespace pemtra {

// The program's values: the window shows even when there is nothing in it.
void ParameterOverviewClick();
// The parameters changed from their defaults; nothing shows when there are none.
void ModifiedParametersClick();
// The parameters matching the search window's text (DialogResults.SearchText);
// nothing shows when none matches.
void SearchForIt();
// "Search for Parameters": asks for the search text, then searches when the
// user asked for it.
void searchClick();
// The full program view printed without showing the overview, whatever the
// overview showed last.
void PrintAllParameters();
// "Results...": made for this showing, shown modally and freed.
void ShowResultsWindow();
// The results window prints through the overview window while it exists.
void RegisterResultsPrinter(bool overviewExists);

} // namespace pemtra
