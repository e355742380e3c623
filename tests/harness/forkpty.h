// openpty's header (forkpty's too): glibc's, then macOS's, then FreeBSD's.
#pragma once

#if __has_include(<pty.h>)
#include <pty.h>
#elif __has_include(<util.h>)
#include <util.h>
#else
#include <libutil.h>
#endif
