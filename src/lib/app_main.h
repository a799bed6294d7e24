#pragma once

namespace qb {

/// The program's entry once the runtime has started: the command-line front end first, then the
/// desktop application. Returns the process's exit code.
int app_main(int argc, char **argv);

} // namespace qb
