#pragma once
// The main window's commands that open the parameter-editing windows.

namespace pemtra {

// "Search for Parameters": asks for the search text, then searches when the
// user asked for it.
void searchClick();

// Shows the overview's search view for DialogResults.SearchText.
void SearchForIt();

} // namespace pemtra
