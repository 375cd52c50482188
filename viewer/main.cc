/*
 * Hands the arguments to cmnview_main and returns its exit status.
 */
#include "viewer/cmnview_main.h"

int main(int argc, char** argv) { return cmnview_main(argc, argv); }
