#include "fault_layer.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace {

FaultSetting setting;
std::map<CallKind, long> counts;
// Advances only under a Kill fault, since Strikes tests the mode before incrementing it.
long allCalls;
std::vector<LoggedCall> calls;
std::map<long long, HeldHandle> held;
std::vector<std::string> problems;
Replacement replacement;
std::map<std::string, std::string> filesAtClose;

namespace fs = std::filesystem;

std::string ReadBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

// Written over the file's own bytes, through a handle opened for reading
// and writing that neither creates nor empties the file.
std::error_code WriteInPlace(const std::string &path, const std::string &bytes)
{
    // Cleared so that a failed open does not report an errno left by an earlier call; if the open
    // sets none, EACCES stands in.
    errno = 0;
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file.is_open())
        return {errno != 0 ? errno : EACCES, std::generic_category()};
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush())
        return std::make_error_code(std::errc::io_error);
    return {};
}

// Keeps the size and the line structure, so "ab\r\n" becomes "ZZ\r\n" and only the content tells
// the two files apart.
std::string ForeignBytesLike(const std::string &bytes)
{
    std::string foreign = bytes;
    for (char &c : foreign)
        if (c != '\r' && c != '\n')
            c = 'Z';
    return foreign;
}

} // namespace

const char *ModeName(FaultMode mode)
{
    static const char *const kNames[] = {"error",  "zero",    "short", "eintr",  "busy",     "timeout",
                                         "abandoned", "long", "folder", "fifo",  "device",   "link",
                                         "stage",  "foreign", "twin",  "rename", "recreate", "overwrite",
                                         "kill", "declined", "last stage", "held"};
    // Checks the number of names, not their order: Held must stay the last mode, and a new mode's
    // name must go at the same position as its enumerator.
    static_assert(std::size(kNames) == static_cast<std::size_t>(FaultMode::Held) + 1);
    return kNames[static_cast<std::size_t>(mode)];
}

void StartFaultLayer(const FaultSetting &fault)
{
    setting = fault;
    counts.clear();
    allCalls = 0;
    calls.clear();
    held.clear();
    problems.clear();
    filesAtClose.clear();
    replacement = {};
    for (const CallRow &row : CallTable())
        row.install();
}

// Leaves the counts, the log and the notes as they are, so they can still be read until the next
// start.
void StopFaultLayer()
{
    RestoreRealCalls();
}

std::vector<LoggedCall> FaultLayerCalls()
{
    return calls;
}

std::vector<CallFault> StepsOf(const std::vector<LoggedCall> &calls)
{
    std::map<std::string, int> openings, deletions;
    std::map<std::string, long long> bytes;
    std::vector<CallFault> steps;
    for (const LoggedCall &logged : calls) {
        bool input = logged.handle == HandleKind::StandardInput;
        // Standard input has no opening in the log, so it takes its fixed name here and occurrence
        // 0 below.
        std::string name = input ? kStandardInputName : logged.file;
        CallFault step;
        if (logged.action == FileAction::Create) {
            step = {FileAction::Create, name, 0, 0};
            if (logged.starts)
                bytes[name] = 0;
        } else if (logged.action == FileAction::Open) {
            if (logged.starts) {
                openings[name]++;
                bytes[name] = 0;
            }
            // A check that starts nothing shares the number of the latest opening: after the
            // second start, both that call and its checks give 1.
            step = {FileAction::Open, name, openings[name] - 1, 0};
        } else if (logged.action == FileAction::Read) {
            step = {FileAction::Read, name, input ? 0 : openings[name] - 1, bytes[name]};
        } else if (logged.action == FileAction::Write) {
            step = {FileAction::Write, name, 0, bytes[name]};
        } else if (logged.action == FileAction::Close) {
            // A stage file's own handle is held until the final cleanup.
            step = {FileAction::Close, name, logged.givenFor == FileAction::Create ? 0 : openings[name], 0};
        } else if (logged.action == FileAction::Delete) {
            step = {FileAction::Delete, name, deletions[name]++, 0};
        } else if (logged.action == FileAction::Replace || logged.action == FileAction::Flush) {
            step = {logged.action, name, 0, 0};
        }
        // Added after the step is built, so a step carries the bytes before its call: reads
        // returning 5 and 3 give 0 and 5. Failed and zero-length calls leave the total alone.
        if (logged.result > 0 && (logged.action == FileAction::Read || logged.action == FileAction::Write))
            bytes[name] += logged.result;
        // Calls without an action get an empty step too, because CallNumberFor pairs steps and
        // calls by index.
        steps.push_back(step);
    }
    return steps;
}

// Several calls can make the same step, as when an interrupted read is tried again after moving no
// bytes; the first one is returned.
long CallNumberFor(const std::vector<LoggedCall> &calls, CallKind kind, const CallFault &step)
{
    std::vector<CallFault> steps = StepsOf(calls);
    for (std::size_t i = 0; i < calls.size(); i++) {
        const CallFault &made = steps[i];
        if (calls[i].kind == kind && made.action == step.action && made.name == step.name
            && made.occurrence == step.occurrence && made.bytes == step.bytes)
            return calls[i].number;
    }
    return 0;
}

std::map<std::string, std::string> FaultLayerFilesAtClose()
{
    return filesAtClose;
}

void NoteFileAtClose(const std::string &file, const std::string &bytes)
{
    filesAtClose[file] = bytes;
}

// Whatever is still held counts as left open, so the answer is meaningful only once the run has
// ended.
std::vector<std::string> FaultLayerHandleProblems()
{
    std::vector<std::string> all = problems;
    for (const auto &[handle, file] : held)
        all.push_back(file.file + " left open");
    return all;
}

bool Strikes(CallKind kind, long *number, FaultWay *way)
{
    *number = ++counts[kind];
    // Kill disregards the kind and keeps striking: with number 5, four calls go through and the
    // fifth and all later ones fail. Other modes need both the kind and its exact number to match,
    // and with no kind set nothing does.
    bool killed = setting.way.mode == FaultMode::Kill && ++allCalls >= setting.number;
    if (!killed && (setting.kind != kind || setting.number != *number))
        return false;
    *way = setting.way;
    return true;
}

void LogCall(const LoggedCall &call)
{
    calls.push_back(call);
}

void NoteHandleGiven(long long handle, const std::string &file, FileAction action, HandleKind kind)
{
    // The system may reuse a handle's number after a close, so a number given while still held
    // means a release went unnoted. The old file is named before its entry is overwritten.
    if (held.count(handle) != 0)
        problems.push_back(file + " given a handle still held for " + held[handle].file);
    held[handle] = {file, action, kind};
}

void NoteHandleReleased(long long handle)
{
    if (held.erase(handle) == 0)
        problems.push_back("a handle released that was not held (" + std::to_string(handle) + ")");
}

HeldHandle HandleOf(long long handle)
{
    // Uses find because indexing would insert an entry, which would later be reported as a handle
    // left open.
    auto found = held.find(handle);
    return found == held.end() ? HeldHandle{} : found->second;
}

const char *CallName(CallKind kind)
{
    for (const CallRow &row : CallTable())
        if (row.kind == kind)
            return row.name;
    // Reached for a kind that belongs only to the other system's table.
    return "?";
}

int FailWith(const FaultWay &way)
{
    // Kill gives EIO whatever the way's own error says; modes without a special case use that
    // error.
    errno = way.mode == FaultMode::Eintr ? EINTR : way.mode == FaultMode::Busy ? EWOULDBLOCK
          : way.mode == FaultMode::Kill ? EIO : way.error;
    return -1;
}

bool IsReplacement(const FaultWay &way)
{
    return way.mode == FaultMode::Rename || way.mode == FaultMode::Recreate || way.mode == FaultMode::Overwrite;
}

void SubstituteFile(const std::string &name, const FaultWay &way)
{
    std::error_code failed;
    replacement = {};
    // The mode and the bytes are taken before anything changes, since afterwards the name may lead
    // to a different file.
    replacement.mode = static_cast<unsigned>(fs::status(name).permissions() & fs::perms::all);
    replacement.foreign = ForeignBytesLike(ReadBytes(name));
    if (way.mode == FaultMode::Rename) {
        std::string prepared = name + ".foreign";
        // The other file is written in full beside the original and only then renamed, so the name
        // never leads to a half-written one.
        if (WriteBytes(prepared, replacement.foreign))
            fs::rename(prepared, name, failed);
        if (failed)
            fs::remove(prepared);
    } else if (way.mode == FaultMode::Overwrite) {
        failed = WriteInPlace(name, replacement.foreign);
    } else {
        // A name that is already gone is not an error here, so the new file is still made.
        fs::remove(name, failed);
        if (!failed && !WriteBytes(name, replacement.foreign))
            failed = std::make_error_code(std::errc::io_error);
    }
    replacement.done = !failed;
    replacement.why = failed.message();
}

Replacement LastReplacement()
{
    return replacement;
}
