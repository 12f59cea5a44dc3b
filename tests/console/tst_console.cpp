#include "testmain.h"

#include "tst_faredata.h"

int main(int argc, char **argv) { return kztest::runAll<TestFareData>(argc, argv); }
