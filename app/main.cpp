/*
 * Hands the command line to PemtraMain and returns its result.
 */
#include "app/ProgramMain.h"

int main(int argc, char *argv[]) { return pemtra::PemtraMain(argc, argv); }
