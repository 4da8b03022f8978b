#pragma once

#include <functional>

class MyApp;

// The application's start path: QApplication, set-up, the key-protection plug-in, the window
// and the event loop. beforeShow sees the window just before it is shown (the start-up probe
// watches for its first frame there). Returns the event loop's exit code.
int runApplication(int& argc, char** argv, const std::function<void(MyApp&)>& beforeShow = {});
