// The main window's services in the program: always the built-in set. In a
// file of its own that only the program links; the tests link one of their own.
#include "app/MainWindowServices.h"

namespace pemtra {

MainWindowServices &Services()
{
    static MainWindowServices builtIn;
    return builtIn;
}

} // namespace pemtra
