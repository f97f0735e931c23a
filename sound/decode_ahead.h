// Decoding ahead: the sound files a playlist names are handed to the program's decode pool
// (decode/decode_pool.h) before its trees grow, so that they decode on every core while start-up
// goes on; each SimpleSound::load then takes its own file's result where it decoded the file
// before, waiting for it if need be. Only load says anything, in the order the trees reach their
// notes, so every line and the first failure are those of decoding one file after another.
//
// Used by the thread that grows trees; the table of files handed ahead is guarded all the same.
#pragma once

#include <string>
#include <vector>

#include "decode/decode_pool.h"
#include "sound/decoded_samples.h"

// Hands the files named by names (as the playlist writes them) to the pool, each name once, for
// the open mixer; names already in the bank or handed ahead are skipped. Does nothing when the
// mixer is not open or plays no signed 16-bit samples, which load reports itself.
void decodeAhead(const std::vector<std::string>& names);

// The result for the file named name, decoded as request says: the one handed ahead for name if
// it was for the same request (waiting for it), otherwise decoded now on the calling thread.
// *identity is the file's as it was before its decoding began, so that a file written meanwhile
// differs from what a reload later finds.
DecodeResult takeDecoded(const std::string& name, const DecodeRequest& request,
                         FileIdentity* identity);

// Whether the file named name waits, handed ahead, for its load to take it.
bool isHandedAhead(const std::string& name);

// Gives up every file handed ahead and not taken: those not started never start, running ones
// stop at their next block, and their samples are freed.
void dropDecodedAhead();

// The request load makes for path with the open mixer at rate and channels.
DecodeRequest requestFor(const std::string& path, int rate, int channels);
