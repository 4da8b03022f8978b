#include "main/run_application.h"

int main(int argc, char** argv) {
    return runApplication(argc, argv);
}
