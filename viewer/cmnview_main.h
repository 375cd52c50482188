#pragma once
// cmnview's entry, for its own executable and for the browser build's module.

int cmnview_main(int argc, char** argv);
