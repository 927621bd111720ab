// The arrangement list: every ordering of the six letter positions.
#include "stages.h"

#include "stagefiles.h"
#include "textfile.h"

namespace {

int repeatFlag;

char LetterAt(int position)
{
    return wordBuffer[position - 1];
}

// Compares positions, never letters: repeated letters still give 720 lines.
void CheckRepeats(int p1, int p2, int p3, int p4, int p5, int p6)
{
    const int p[kLetterCount] = {p1, p2, p3, p4, p5, p6};
    repeatFlag = 0;
    for (int i = 0; i < kLetterCount; i++)
        for (int j = i + 1; j < kLetterCount; j++)
            if (p[i] == p[j]) {
                repeatFlag = 1;
                return;
            }
}

// Each line reaches the file as soon as it is complete.
void WriteLineEnd()
{
    WriteLineFeed();
    FlushOutput();
}

} // namespace

void WriteArrangementList()
{
    CreateStageFile(kArrangementList);
    for (int p1 = 1; p1 <= 6; p1++)
    for (int p2 = 1; p2 <= 6; p2++)
    for (int p3 = 1; p3 <= 6; p3++)
    for (int p4 = 1; p4 <= 6; p4++)
    for (int p5 = 1; p5 <= 6; p5++)
    for (int p6 = 1; p6 <= 6; p6++) {
        CheckRepeats(p1, p2, p3, p4, p5, p6);
        if (repeatFlag == 0) {
            const char line[kLetterCount] = {LetterAt(p1), LetterAt(p2), LetterAt(p3),
                                             LetterAt(p4), LetterAt(p5), LetterAt(p6)};
            WriteBytes(line, sizeof line);
            WriteLineEnd();
        }
    }
    EndOutput();
}
