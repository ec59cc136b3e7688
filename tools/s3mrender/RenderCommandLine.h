#pragma once
// s3mrender's command line, read by hand. The program's CLI11 command line
// (host/CommandLine.h) brings the standard streams, whose set-up before main and the
// parser's own costs a short render a tenth of its run. The same help and the same German
// messages: "s3mrender: WHAT" and a hint to --help on stderr, status 2.
//
// Options take their value as "--rate 8000" or "--rate=8000" (the next argument is the
// value, whatever it looks like); each at most once. Flags take no value, or one of
// 1/0, true/false, yes/no, on/off after "=". Everything after "--" is an argument.
// Value errors are reported in the order they come; then --version or --help (the
// version first), then a missing argument, then arguments left over.
#include <cstdio>

#include "S3mRender.h"

namespace s3mrender {

// -1: the render goes on with `options` filled in; otherwise the exit status, after the
// help or the version (0) or a command-line error (2) was printed.
int parseCommandLine(int argc, const char* const* argv, RenderOptions& options, std::FILE* out = stdout,
                     std::FILE* err = stderr);

} // namespace s3mrender
