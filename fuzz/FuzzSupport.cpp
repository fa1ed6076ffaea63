#include "FuzzSupport.h"

// Linked into every fuzzer: libFuzzer calls it once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The readers log every refused row as an error; printing thousands of lines a second would
    // only slow the fuzzer down and bury its own report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
