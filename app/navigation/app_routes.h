#pragma once

#include "toolkit/navigator.h"

#include <QHash>

// The named routes of the application: the one place that maps a route name to its screen.
QHash<QString, Navigator::RouteBuilder> appRoutes();
