/* The host interface header on its own as C11 under -pedantic -Werror: it
 * needs nothing included before it. Built for a 32-bit target, where its
 * checks of the 32-bit offsets apply (tests/CMakeLists.txt). */
#include "frame/gauge_host.h"
