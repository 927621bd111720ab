// A window pass: one run of letters cut from every arrangement.
#include "stages.h"

#include "stagefiles.h"
#include "textfile.h"

#include <algorithm>

void WriteWindowList(int first, int end, const char *fileName)
{
    char line[kLineBufferSize];
    CreateStageFile(fileName);
    // Without an arrangement list the window list stays empty.
    if (OpenStageFile(kArrangementList)) {
        int length;
        while ((length = ReadLine(line)) > 0) {
            if (line[0] == '#')
                continue;
            // A short line gives only the letters it really holds.
            int letters = line[length - 1] == '\n' ? length - 1 : length;
            int stop = std::min(end, letters);
            if (first < stop)
                WriteBytes(line + first, static_cast<std::size_t>(stop - first));
            WriteLineFeed();
        }
        EndInput();
    }
    EndOutput();
}
