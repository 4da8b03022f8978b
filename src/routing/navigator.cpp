/*
 * Defines the single navigatorKey object that the whole program shares.
 */
#include "routing/navigator.h"

NavigatorKey navigatorKey;
