// The findings of a report where the author can act on them, as a compiler words its warnings
// for standard error: at the song's statement for what one song does ("playlist.txt:12:1:
// warning: song ..."), at the playlist for the mix, with times in the scene's clock. Then one
// summary line of the figures.
#pragma once

#include <string>
#include <vector>

#include "report/scene_report.h"

// The level a mix is safe under, in dBTP.
constexpr double kTruePeakLimit = -1;

// One line each, without a line end: per song in playlist order, its refused notes, or that it
// never sounds; then the mix's clipping, or else a true peak above kTruePeakLimit with the --gain
// that brings it under.
std::vector<std::string> reportWarnings(const SceneReport& report);

// "quellvar: report of 1h: ...; written to FILE", without a line end.
std::string reportSummary(const SceneReport& report);
// "quellvar: loudness of 1h: integrated -23.0 LUFS, sample peak -6.0 dBFS", without a line end:
// the summary of a render measured for its loudness and peak alone.
std::string loudnessSummary(const SceneReport& report);

// The highest sample of any channel of the mix, in dBFS.
double samplePeak(const MixMeasurements& mix);

// A level as the report writes it: one decimal, "-inf" for silence, "n/a" for NaN.
std::string levelText(double level);

// How far above full scale the songs ringing at the first clipped moments could reach together:
// the sample peaks each has alone, added up as if they met, in dBFS at the worst moment; NaN when
// a song's peak alone is not known, or no song rang. (--gain cannot help: it scales the mix after
// the mixer has clipped the sum.)
double peaksTogether(const SceneReport& report);
// The --gain that brings the true peak to kTruePeakLimit or under, in steps of 0.1 dB.
double gainUnderTruePeakLimit(const SceneReport& report);
