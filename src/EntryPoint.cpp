/*
 * Hands the process arguments to Main::main and returns its exit status.
 */
#include "Main.h"

int main(int argc, char** argv) { return planemux::Main::main(argc, argv); }
