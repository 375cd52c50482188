#pragma once
// cmndata's entry, for its own executable and for the browser build's module.

int cmndata_main(int argc, char** argv);
