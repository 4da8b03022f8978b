/*
 * Defines the process-wide navigatorKey and a null-checked shortcut that pops its stack.
 */
#include "common/navigator.h"

NavigatorKey navigatorKey;

void closeTopRoute() {
    if (Navigator* navigator = navigatorKey.currentState()) navigator->pop();
}
