#pragma once

class QWidget;

// Opens the five-page beginner tutorial, on its first page.
class ShowNewHelpAlert {
public:
    static QWidget* showNewHelpAlert();
};
