#pragma once

// Sizes are written in design units and drawn at a fixed 812.5/1080 logical pixels each.
class ScreenUtils {
public:
    static constexpr double factor = 812.5 / 1080;
    static constexpr double du(double designUnits) { return designUnits * factor; }
    static int px(double designUnits);
    // Height in logical pixels of the application's current window.
    static double screenHeight();
};
