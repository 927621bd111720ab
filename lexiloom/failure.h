// The run's first failure, kept for its exit status and its one line on
// standard error ("lexiloom: <action> <name>: <reason>").  Later ones are
// dropped.
#pragma once

void StartFailures();
// The reason is the system's text of error.
void NoteFailure(const char *action, const char *name, int error);
// The reason is a text of our own.
void NoteFailureWithReason(const char *action, const char *name, const char *reason);
// Whether a failure has been noted since StartFailures.
bool HasFailed();
// Prints the first failure's line; false when there was none.
bool ReportFailure();
