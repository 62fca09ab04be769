// SPDX-License-Identifier: MIT
#pragma once
// A file replaced only once its new content is complete, and only when it is ours to replace.

#include "base/Errors.h"

#include <string>
#include <string_view>

// A file that could not be replaced; Reason says why ("No space left on device").
class EFileNotReplaced : public Exception {
public:
    EFileNotReplaced(const std::string& FileName, const std::string& Reason)
        : Exception(FileName + ": " + Reason), FReason(Reason) {}
    const std::string& Reason() const { return FReason; }

private:
    std::string FReason;
};

// The new content goes to an unnamed temporary file in the target's folder; Commit syncs it, names
// it and at once renames it over the target. Destroyed before Commit, it drops the temporary file
// and the target stays as it was. The target may be missing, a regular file owned by the running
// user with its owner's write bit set, or a link of the running user's own to such a file (through
// more such links), which is then replaced and the links kept. Anything else (a directory, device,
// FIFO, dangling link, another user's link or file, a read-only file) is refused with
// EFileNotReplaced, and so is any failed write, sync or rename.
// The name is resolved one folder at a time, each opened inside the one before without following
// a link, and the file is made in the folder so opened: a link on the way that another user owns,
// met in a sticky folder others may write (such as /tmp), is refused too, as the last part is.
// Where the file system has no unnamed files the temporary file is named at once,
// ".NAME.tumblewisp-partial-" and letters no other user can guess, and locked while it is written;
// the first replacement in a folder removes the running user's partial files there that no one
// holds locked, which only a run killed before its end leaves.
// The new file keeps the old one's group and mode.
class TReplacingFile {
public:
    explicit TReplacingFile(const std::string& Target);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // The temporary file's descriptor, open for writing, for writers that place their own bytes.
    int Handle() const { return FHandle; }
    // Appends Bytes after what this object wrote before; a write that a stop signal interrupts
    // fails (see StopSignals.h).
    void Write(std::string_view Bytes);
    // Starts putting what is written so far on the disk and goes on at once: a long movie's flush
    // in Commit then finds little left to wait for.
    void StartFlush();
    void Commit();

private:
    void Open();
    void CreateNamed();
    bool LinkAs(const std::string& Name) const;
    void LinkIntoFolder();
    // Closes and removes the temporary file unless it was committed.
    void Discard();

    std::string FTarget;     // the name given
    int FFolder = -1;        // the folder the file is replaced in, open for lookups only
    std::string FName;       // the file's name there: the target's last part, or where its links lead
    std::string FTemporary;  // in FFolder; empty while the file has no name
    int FHandle = -1;
    bool FCommitted = false;
};
