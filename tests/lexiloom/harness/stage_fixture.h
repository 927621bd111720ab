// Stages driven in-process on hand-made stage files.  A stage reads only
// the stage files its run made and holds, so a test makes its fixtures the
// run's way: each through a stage file's own create and text stream, where
// every LF gains a CR that reading drops again, so that the bytes read are
// the fixture's.
#pragma once

#include "failure.h"
#include "stagefiles.h"
#include "textfile.h"

#include <string>

// A run's start, as far as the stages see it.
inline void StartStages()
{
    StartFailures();
    StartTextFiles();
    StartStageFiles();
}

inline void PutStageFile(const char *name, const std::string &bytes)
{
    CreateStageFile(name);
    WriteBytes(bytes.data(), bytes.size());
    EndOutput();
}
