/*
 * Passes the command line to qb::app_main and exits with its result.
 */
#include "lib/app_main.h"

int main(int argc, char **argv) { return qb::app_main(argc, argv); }
