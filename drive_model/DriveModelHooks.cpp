/*
 * Defines the shared callback record, whose std::function members start out empty.
 */
#include "drive_model/DriveModelHooks.h"

namespace pemtra {

DriveModelHooksRecord DriveModelHooks;

} // namespace pemtra
