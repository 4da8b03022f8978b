#pragma once

class MyApp;
class QWidget;

// Fills the launcher's window with the application: names, fonts and the style sheet, the
// key-protection plug-in, the screens from the welcome screen on, the tray, and the quit paths
// (signals, the session's end, the daemon ending with the application). Returns the screens'
// root, a child of window for the window's life.
MyApp& startApplication(QWidget& window);
