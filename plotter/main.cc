/*
 * Hands the process arguments to cmnplot_main and returns its result.
 */
#include "plotter/cmnplot_main.h"

int main(int argc, char** argv) { return cmnplot_main(argc, argv); }
