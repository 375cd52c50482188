/*
 * Passes the arguments to cmnmake_main and returns its exit status.
 */
#include "converter/cmnmake_main.h"

int main(int argc, char** argv) { return cmnmake_main(argc, argv); }
