// The files a run makes and hands from stage to stage, and its result.
//
// A stage file is made anew: the cleanup pass has just deleted its name, so
// whatever stands there now is not this run's and is left alone.  Within a
// run (StartStageFiles to ReleaseStageFiles) the run holds each stage file
// it made open until the final cleanup, so that no other file can take its
// identity, and it reads a stage file back only while the name still leads
// to that file.  A stage file whose create failed, or that was found
// replaced, is never read: the stages after it see it as missing.
//
// Every failure is noted as the run's (failure.h); nothing here stops it.
#pragma once

// Forgets every stage file made so far; those made from now on are held.
void StartStageFiles();
// Creates name and starts the output stream on it (textfile.h).
void CreateStageFile(const char *name);
// Creates or empties the result, as a shell redirection does, wherever a
// link there points, but only as a regular file, and never one of the
// stage files the run holds.  Starts the output stream on it.
void CreateResultFile(const char *name);
// Starts the input stream on a stage file; false, with the failure noted,
// when it cannot be opened or is not the file this run made.
bool OpenStageFile(const char *name);
// Closes the stage files the run holds; files made later are not held.
void ReleaseStageFiles();
