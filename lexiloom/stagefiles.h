// The files a run makes and hands from stage to stage, and its result.
//
// A stage file is made anew: the cleanup pass has just deleted its name, so
// whatever stands there now is not this run's and is left alone.  Within a
// run (StartStageFiles to ReleaseStageFiles) the run holds each stage file
// it made open, for reading and writing, until the final cleanup, and reads
// it back through that handle, never by its name again: whatever another
// process puts at the name, the run reads only what it wrote.  A stage file
// whose create failed is never read: the stages after it see it as
// missing.
//
// Every failure is noted as the run's (failure.h); nothing here stops it.
#pragma once

// Forgets every stage file made so far.
void StartStageFiles();
// Creates name and starts the output stream on it (textfile.h).
void CreateStageFile(const char *name);
// Starts the input stream on a stage file the run holds, from its start;
// false, with the failure noted, when the run has no such file.
bool OpenStageFile(const char *name);
// Closes the stage files the run holds.
void ReleaseStageFiles();

// Whether the result may be written at name: nothing there, or a regular
// file the user may write to, through a link as a shell redirection goes,
// and never one of the run's stage files, nor a link to a stage name of
// the run's folder.  What stands there is held until ReplaceResultFile.
// False, with the failure noted, otherwise.
bool CheckResultFile(const char *name);
// Puts the stage file draft, whole, in the place of the result checked
// last, keeping what a shell redirection keeps of an earlier file: given
// the earlier file's owner, group, attributes and bits, flushed, and
// renamed over it in one step, the folder then flushed; where the name is
// a link, a draft of its own beside the file the link leads to takes that
// file's place.  Where a new file cannot stand for the earlier one (other
// names, an owner or attribute the run may not give, a name that cannot
// be renamed over), the draft is written into the earlier file in place,
// once room for it is set aside, and flushed.  Nothing happens when the
// run has already failed: the result stays as it was.
void ReplaceResultFile(const char *draft, const char *name);
