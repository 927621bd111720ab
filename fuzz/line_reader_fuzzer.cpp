// The stage-file line reader on arbitrary file bytes, put in a stage file
// the way a run writes one: every piece is 1 to 79 bytes and stops at its
// first line feed, only the last piece may stop short of both, and the
// pieces joined are the bytes read in text mode.
#include "scratch_folder.h"
#include "stage_fixture.h"

#include "reference.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The first input byte says where the others go in the file.  The reader
// fills its buffer 64 KiB at a time; with the two top bits set, the bytes
// follow enough padding to start up to 64 bytes before that boundary, so
// pieces, CRs and Ctrl-Z straddle a refill.  Otherwise they are the whole
// file, which keeps most runs short.
constexpr std::size_t kRefillSize = 64 * 1024;

std::filesystem::path folder;
std::string filePath;
std::string padding;   // lines of 100 bytes and CR LF, just short of a refill

void MakePadding()
{
    std::string line(100, 'p');
    line += "\r\n";
    while (padding.size() < kRefillSize)
        padding += line;
    padding.resize(kRefillSize - 1);
}

std::string MakeFileBytes(const char *bytes, std::size_t size)
{
    std::string file;
    if (size == 0)
        return file;
    unsigned char selector = static_cast<unsigned char>(bytes[0]);
    std::size_t offset = (selector & 0xC0) == 0xC0 ? padding.size() - (selector & 0x3F) : 0;
    file.reserve(offset + size - 1);
    file.append(padding, 0, offset);
    file.append(bytes + 1, size - 1);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    folder = MakeScratchFolder();
    filePath = (folder / "stage").string();
    MakePadding();
    std::atexit([] { RemoveScratchFolder(folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    std::string file = MakeFileBytes(bytes, size);
    StartStages();
    PutStageFile(filePath.c_str(), file);

    // An exactly sized line buffer: a write past it lands in a redzone.
    char *line = new char[kLineBufferSize];
    std::string joined;
    joined.reserve(file.size());
    bool hadShortPiece = false;
    Require(OpenStageFile(filePath.c_str()), "the reader opens the stage file");
    for (;;) {
        int length = ReadLine(line);
        Require(length >= 0 && length <= kLineBufferSize - 1, "a piece holds 0 to 79 bytes");
        if (length == 0)
            break;
        Require(line[length] == '\0', "a zero byte follows the piece");
        const void *lineFeed = std::memchr(line, '\n', static_cast<std::size_t>(length));
        Require(lineFeed == nullptr || lineFeed == line + length - 1,
                "a piece ends at its first line feed");
        Require(!hadShortPiece, "only the last piece stops short of 79 bytes without a line feed");
        hadShortPiece = lineFeed == nullptr && length < kLineBufferSize - 1;
        joined.append(line, static_cast<std::size_t>(length));
    }
    EndInput();
    ReleaseStageFiles();
    std::filesystem::remove(filePath);
    delete[] line;

    Require(joined == ReadAsText(file), "the pieces join to the file read as text");
    return 0;
}
