#pragma once
// `tavlo render IN... --out-dir DIR [--jobs N]`: every input through the same chain into DIR
// under its own file name, N at a time, each job with its own sources and effect instances,
// after one scan. One progress display for the batch, one summary line per file and a total.
// A file that fails is reported and the others go on.
#include "render_job.h"

// Command thread, with setup prepared (prepareChain) and no file opened. Exit code: 0 when
// every file rendered without a problem, 1 otherwise.
int renderBatch(AppRuntime& runtime, const RenderInputs& setup, const EffectLoadLog& loadLog);
