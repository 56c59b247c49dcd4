/*
 * Defines the program's main through Poco's macro, which reads the command line first, returns 78
 * if that throws a Poco exception, and otherwise returns what HxUpgrader's run gives.
 */
#include "HxUpgrader.h"

POCO_APP_MAIN(Tivor::HxUpgrader)
