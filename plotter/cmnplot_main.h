#pragma once
// cmnplot's entry, for its own executable and for the browser build's module.

int cmnplot_main(int argc, char** argv);
