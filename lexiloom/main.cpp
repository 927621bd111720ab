// lexiloom's command line: a run takes no arguments and ignores any it is
// given, except the requests for help and for the version, which print and
// end the process before any file is touched or any input is read.
#include "stages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// How long a run waits for the lock on its folder while another process
// holds it.  Runs that share a folder hold it a few milliseconds each, so
// a long queue of them is through well within this; a test build sets a
// short one.
#ifndef LEXILOOM_LOCK_WAIT_MILLISECONDS
#define LEXILOOM_LOCK_WAIT_MILLISECONDS 30000
#endif

namespace {

constexpr int kLockWaitMilliseconds = LEXILOOM_LOCK_WAIT_MILLISECONDS;

// "/?" is how Windows programs are asked for help; elsewhere it is an
// ordinary (ignored) argument.
#ifdef _WIN32
constexpr bool kSlashQuestionAsksForHelp = true;
#else
constexpr bool kSlashQuestionAsksForHelp = false;
#endif

const char kUsage[] =
    "usage: lexiloom < word-file\n"
    "Reads one word on standard input and writes complete.txt in the current\n"
    "folder: every run of three to six consecutive letters of every ordering\n"
    "of the word's first six letters, one a line ending in CR LF (a run that\n"
    "takes in a zero letter, as each missing letter of a shorter word is, is\n"
    "cut there, without a line end).  The eleven stage files written on the\n"
    "way (2base.txt, redis31.txt ... redis61.txt) are deleted before it ends;\n"
    "the result is written as complete.new, which then takes complete.txt's\n"
    "place.  An earlier complete.txt is replaced only by a whole result, in\n"
    "one step, flushed to the disk, and keeps what a shell redirection\n"
    "keeps of it: its owner, access and attributes (on POSIX systems, one\n"
    "with other names, or that a new file cannot stand for, is written in\n"
    "place).  A run that fails before the replacement leaves it as it was.\n"
    "Exit status 0 when standard input could be read, every file was written\n"
    "and read back, complete.txt was replaced and 2base.txt was deleted at\n"
    "the end; otherwise -1 (255 in a POSIX shell) and one line on standard\n"
    "error naming the first failure.  Other arguments are ignored;\n"
    "lexiloom --version prints the version.\n";

// As the GNU coding standards ask: name and version, then the copyright,
// the licence and that there is no warranty.
const char kVersion[] =
    "lexiloom (wordkit) " LEXILOOM_VERSION "\n" LEXILOOM_COPYRIGHT "\n"
    "License MIT: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

bool IsHelpSwitch(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 ||
           (kSlashQuestionAsksForHelp && std::strcmp(argument, "/?") == 0);
}

// The text the first help or version switch asks for, or null for a run.
const char *RequestedText(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (IsHelpSwitch(argv[i]))
            return kUsage;
        if (std::strcmp(argv[i], "--version") == 0)
            return kVersion;
    }
    return nullptr;
}

// Standard output may be a full disk or closed: that is a failure too.
int PrintText(const char *text)
{
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    std::fprintf(stderr, "lexiloom: cannot write standard output: %s\n", std::strerror(errno));
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const char *text = RequestedText(argc, argv);
    if (text != nullptr)
        return PrintText(text);
    return RunGenerator(kLockWaitMilliseconds);
}
