// The stages of one generator run and the names of the files they share.
#pragma once

constexpr int kWordBufferSize = 8;   // seven characters and a zero byte
constexpr int kLetterCount = 6;

// Filled by ReadWord; the letter set is its first six bytes.
extern char wordBuffer[kWordBufferSize];

struct WindowPass {
    int first;              // 0-based position of the window's first letter
    int end;                // position just past its last letter
    const char *fileName;   // "redis" + length + 1-based start + ".txt"
};

// Every window of three to six consecutive letters, in the order the passes
// run and the merge joins them.
constexpr WindowPass kWindowPasses[] = {
    {0, 3, "redis31.txt"}, {1, 4, "redis32.txt"}, {2, 5, "redis33.txt"},
    {3, 6, "redis34.txt"}, {0, 4, "redis41.txt"}, {1, 5, "redis42.txt"},
    {2, 6, "redis43.txt"}, {0, 5, "redis51.txt"}, {1, 6, "redis52.txt"},
    {0, 6, "redis61.txt"},
};

constexpr const char *kArrangementList = "2base.txt";
constexpr const char *kMergedList = "complete.txt";
// The merged list as it is written, before it takes complete.txt's place.
constexpr const char *kMergedDraft = "complete.new";

void ReadWord();
int DeleteStageFiles();
void WriteArrangementList();
void WriteWindowList(int first, int end, const char *fileName);
void WriteMergedList();

// A whole run in the current folder: 0, or -1 after one line on stderr
// naming the first failure.  lockWaitMilliseconds bounds the wait for
// another process's lock on the folder.  Every run starts afresh, so a
// process may make any number of them.
int RunGenerator(int lockWaitMilliseconds);

