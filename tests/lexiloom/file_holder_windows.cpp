// lexiloom_file_holder FILE ACCESS SHARING EVENTS: another program that has
// a file open, as a scanner, an indexer or a sync client would have it.
// It opens FILE for ACCESS ("read" or "write") sharing what SHARING names
// (the letters r, w and d: reading, writing, deleting; "-" for nothing),
// sets the event EVENTS-held once it holds the file, and lets go of it and
// ends when the event EVENTS-let-go is set, or after a minute.  Exit status
// 0, or 2 and one line on standard error when it cannot hold the file.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

DWORD SharingOf(const char *letters)
{
    DWORD share = 0;
    for (const char *c = letters; *c != '\0'; c++)
        share |= *c == 'r' ? FILE_SHARE_READ : *c == 'w' ? FILE_SHARE_WRITE : *c == 'd' ? FILE_SHARE_DELETE : 0;
    return share;
}

int Fail(const char *what, const char *name)
{
    std::fprintf(stderr, "lexiloom_file_holder: cannot %s %s: error %lu\n", what, name, GetLastError());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: lexiloom_file_holder FILE read|write SHARING EVENTS\n");
        return 2;
    }
    std::string events = argv[4];
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-held").c_str());
    HANDLE letGo = OpenEventA(SYNCHRONIZE, FALSE, (events + "-let-go").c_str());
    if (held == nullptr || letGo == nullptr)
        return Fail("open the events", argv[4]);
    DWORD access = std::strcmp(argv[2], "write") == 0 ? GENERIC_WRITE : GENERIC_READ;
    HANDLE file = CreateFileA(argv[1], access, SharingOf(argv[3]), nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("open", argv[1]);
    SetEvent(held);
    WaitForSingleObject(letGo, 60 * 1000);
    CloseHandle(file);
    return 0;
}
