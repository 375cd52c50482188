/*
 * Hands the command line to cmndata_main and returns its status unchanged.
 */
#include "interchange/cmndata_main.h"

int main(int argc, char** argv) { return cmndata_main(argc, argv); }
