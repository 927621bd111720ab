// The merged list: the ten window lists joined in pass order, written as a
// draft of the run's own and put in place of complete.txt only once whole.
#include "stages.h"

#include "stagefiles.h"
#include "textfile.h"

#include <cstring>

void WriteMergedList()
{
    char line[kLineBufferSize];
    // Nothing is merged for a result that could not be written.
    if (!CheckResultFile(kMergedList))
        return;
    CreateStageFile(kMergedDraft);
    for (const WindowPass &pass : kWindowPasses) {
        // A window list that cannot be opened adds nothing.
        if (!OpenStageFile(pass.fileName))
            continue;
        while (ReadLine(line) > 0) {
            if (line[0] == '#')
                continue;
            // Lines are copied as strings: a zero byte ends what is copied,
            // line feed included.
            WriteBytes(line, std::strlen(line));
        }
        EndInput();
    }
    EndOutput();
    ReplaceResultFile(kMergedDraft, kMergedList);
}
