#pragma once
// cmnmake's entry, for its own executable and for the browser build's module.

int cmnmake_main(int argc, char** argv);
