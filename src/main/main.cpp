/*
 * Runs launch() without hooks and returns its exit code.
 */
#include "main/launcher.h"

int main(int argc, char** argv) {
    return launch(argc, argv);
}
