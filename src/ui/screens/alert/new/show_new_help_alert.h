#pragma once

// Opens the five-page beginner tutorial, on its first page.
class ShowNewHelpAlert {
public:
    static void showNewHelpAlert();
};
