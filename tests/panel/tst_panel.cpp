#include "testmain.h"
int main(int argc, char **argv) { return kztest::runAll<>(argc, argv); }
