// The merged list: the ten window lists joined in pass order.
#include "stages.h"

#include "stagefiles.h"
#include "textfile.h"

#include <cstring>

void WriteMergedList()
{
    char line[kLineBufferSize];
    CreateResultFile(kMergedList);
    for (const WindowPass &pass : kWindowPasses) {
        // A window list that cannot be opened adds nothing.
        if (!OpenStageFile(pass.fileName))
            continue;
        int length;
        while ((length = ReadLine(line)) > 0) {
            if (line[0] == '#')
                continue;
            // Lines are copied as strings: a zero byte ends what is copied,
            // line feed included.
            WriteBytes(line, std::strlen(line));
        }
        CloseInputFile();
    }
    CloseOutputFile();
}
