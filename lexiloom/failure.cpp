#include "failure.h"

#include "system.h"

#include <cstdio>
#include <cstring>

namespace {

// Only the pointers are stored, so the strings passed in must stay valid until ReportFailure has
// run.
const char *failedAction;
const char *failedName;
const char *failedReason;          // null: the system's text of failedError
int failedError;

void KeepFirstFailure(const char *action, const char *name, int error, const char *reason)
{
    if (failedName != nullptr)
        return;
    failedAction = action;
    failedName = name;
    failedError = error;
    failedReason = reason;
}

const char *ReasonOf(int error)
{
    return error == kSystemErrorHeldOpen ? "another program has it open" : std::strerror(error);
}

} // namespace

void StartFailures()
{
    failedAction = nullptr;
    failedName = nullptr;
    failedReason = nullptr;
    failedError = 0;
}

void NoteFailure(const char *action, const char *name, int error)
{
    KeepFirstFailure(action, name, error, nullptr);
}

void NoteFailureWithReason(const char *action, const char *name, const char *reason)
{
    // The 0 goes unprinted as long as reason is not null, since ReportFailure then skips strerror.
    KeepFirstFailure(action, name, 0, reason);
}

bool HasFailed()
{
    return failedName != nullptr;
}

bool ReportFailure()
{
    if (failedName == nullptr)
        return false;
    std::fprintf(stderr, "lexiloom: %s %s: %s\n", failedAction, failedName,
                 failedReason != nullptr ? failedReason : ReasonOf(failedError));
    return true;
}
