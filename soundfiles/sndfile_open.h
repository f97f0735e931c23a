// Opening files with libsndfile, for reading sounds (decode/) and writing the capture of the mix
// (mixer/). libsndfile keeps the reason of a failed open in globals of its own (the error code,
// and the text of a system error), which sf_strerror(nullptr) reads: every open of the program
// goes through here, where opening and reading that reason are one step under one lock, so files
// opened on several threads at once each get their own reason. Any thread.
//
// Both open by descriptor: libsndfile keeps a path in a buffer of its own of about a thousand
// bytes and refuses longer ones that the system opens.
#pragma once

#include <sndfile.h>

#include <string>

// Opens path for reading; null with libsndfile's reason in *error when it is no sound file it
// reads. A path the system refuses goes to libsndfile as it is, so its refusal keeps libsndfile's
// words. The file owns its descriptor: sf_close closes it.
SNDFILE* openSoundFileToRead(const std::string& path, SF_INFO* info, std::string* error);

// A descriptor open for writing, written through libsndfile's virtual I/O so that a failed
// write keeps the system's own reason (libsndfile's text for it differs by format: a FLAC file
// on a full disk says its encoder could not start). The caller owns the descriptor and closes it
// after sf_close.
struct DescriptorOutput {
    int descriptor = -1;
    int failure = 0;  // errno of the first write, seek or size query that failed; 0 for none
};

// Opens out's descriptor to write a file of info's format; null with the reason in *error (the
// system's, when a write failed) when libsndfile refuses.
SNDFILE* openSoundFileToWrite(DescriptorOutput* out, SF_INFO* info, std::string* error);

// The reason of a failure of file (a write that fell short, a close that failed with code):
// the system's when one of out's writes failed, else libsndfile's.
std::string writeFailureReason(const DescriptorOutput& out, SNDFILE* file, int code = 0);
