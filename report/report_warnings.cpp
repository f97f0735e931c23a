/*
 * Turns the figures of a finished report into warning lines and one-line summaries. reportWarnings
 * goes over the songs first, then the mix, where clipping takes precedence over a high true peak;
 * it draws on peaksTogether in the first case and gainUnderTruePeakLimit in the second. The
 * summaries print their figures whatever they are, with levelText covering silence and unknown
 * levels.
 */
#include "report/report_warnings.h"

#include <cmath>
#include <cstdio>

#include "report/report_time.h"

namespace {

// Keeps the sign, so the text can follow --gain as it is: -2.7 stays "-2.7", -3 becomes "-3", and
// a value that rounds to zero, such as -0.04, reads "0".
std::string gainText(double gainDb) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", gainDb);
    std::string written = text;
    // Whole decibels as "-3", not "-3.0".
    if (written.size() > 2 && written.compare(written.size() - 2, 2, ".0") == 0) {
        written.erase(written.size() - 2);
    }
    if (written == "+0" || written == "-0") return "0";
    return written;
}

std::string count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Falls back to the playlist when the song carries no place of its own.
std::string songWarning(const SceneReport& report, std::size_t s, const std::string& text) {
    const ReportSong& song = report.songs[s];
    const std::string place = song.place.empty() ? report.playlist : song.place;
    return place + ": warning: song \"" + song.name + "\": " + text;
}

}  // namespace

std::string levelText(double level) {
    if (std::isnan(level)) return "n/a";
    if (std::isinf(level)) return level < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", level);
    // A small negative level such as -0.04 prints as "-0.0", so the sign is dropped here.
    return std::string(text) == "-0.0" ? "0.0" : text;
}

double samplePeak(const MixMeasurements& mix) {
    int highest = 0;
    for (const SampleLevels& channel : mix.channels) highest = std::max(highest, channel.peak());
    // 32768 is full scale for 16-bit samples, so a peak of 16384 gives -6.0 dBFS. Silence, or a
    // mix without channels, skips the logarithm of zero.
    return highest > 0 ? 20 * std::log10(highest / 32768.0) : -INFINITY;
}

double peaksTogether(const SceneReport& report) {
    double highest = 0;  // the most the songs ringing at one clipped moment add up to
    for (const ClipMoment& moment : report.clips) {
        double sum = 0;
        for (int song : moment.songs) {
            const double peak = report.songFigures[std::size_t(song)].soloPeak;
            if (std::isnan(peak)) return NAN;
            // Decibels do not add, so each peak becomes an amplitude first: -6 and 0 dBFS are
            // 0.501 and 1, together 1.501, which is +3.5 dBFS.
            sum += std::pow(10.0, peak / 20);
        }
        highest = std::max(highest, sum);
    }
    if (highest <= 0) return NAN;
    return 20 * std::log10(highest);
}

double gainUnderTruePeakLimit(const SceneReport& report) {
    const double wanted = report.gainDb + kTruePeakLimit - report.mix.loudness.truePeak;
    // Rounds down to a tenth so that the limit is met: a gain of -2 with a true peak of -0.36
    // wants -2.64 and gets -2.7. The 1e-9 keeps a value that floating point left a hair under a
    // tenth from dropping one more step.
    return std::floor(wanted * 10 + 1e-9) / 10;
}

std::vector<std::string> reportWarnings(const SceneReport& report) {
    std::vector<std::string> lines;
    const std::string in = " in " + lengthText(report.frames, report.rate);
    for (std::size_t s = 0; s < report.songs.size() && s < report.songFigures.size(); ++s) {
        const SongFigures& song = report.songFigures[s];
        if (song.refused != 0) {
            const std::string why = song.firstRefusalChannelsFull
                                        ? count(std::uint64_t(song.ringingAtFirstRefusal),
                                                "sound was ringing", "sounds were ringing")
                                        : song.firstRefusalReason;
            lines.push_back(songWarning(
                report, s,
                count(song.refused, "note", "notes") + " refused" + in + ", the first at " +
                    clockTime(song.firstRefusal, report.rate) + " (" + why + ")"));
        }
        // Looks at played notes only, so a song whose notes were all refused gets both lines.
        if (song.notes == 0) lines.push_back(songWarning(report, s, "never sounds" + in));
    }
    // A nonzero count must come with at least one entry in firstClipTimes, whose front is read
    // below.
    if (report.mix.clippedSamples != 0) {
        std::string line = report.playlist + ": warning: the mix clips on " +
                           count(report.mix.clippedSamples, "sample", "samples") + in +
                           ", the first at " +
                           clockTime(report.mix.firstClipTimes.front(), report.rate);
        // The names come from the first clipped moment, while the sum below takes the worst of the
        // recorded moments.
        std::string songs;
        if (!report.clips.empty()) {
            for (int song : report.clips.front().songs) {
                songs += (songs.empty() ? "" : ", ") + report.songs[std::size_t(song)].name;
            }
        }
        line += " (" + (songs.empty() ? std::string("no note was ringing") : songs) + ")";
        const double together = peaksTogether(report);
        // With a peak unknown, the line still reports the clipping and leaves out this clause.
        if (!std::isnan(together)) {
            char sum[32];
            std::snprintf(sum, sizeof sum, "%+.1f", together);
            line += std::string("; their peaks alone add up to ") + sum +
                    " dBFS, which no --gain undoes: move them apart or farther";
        }
        lines.push_back(line);
    } else if (report.mix.loudness.truePeak > kTruePeakLimit) {
        lines.push_back(report.playlist + ": warning: the true peak reaches " +
                        levelText(report.mix.loudness.truePeak) + " dBTP" + in + ", above " +
                        levelText(kTruePeakLimit) + " dBTP; --gain " +
                        gainText(gainUnderTruePeakLimit(report)) + " brings it under");
    }
    return lines;
}

std::string loudnessSummary(const SceneReport& report) {
    return "quellvar: loudness of " + lengthText(report.frames, report.rate) + ": integrated " +
           levelText(report.mix.loudness.integrated) + " LUFS, sample peak " +
           levelText(samplePeak(report.mix)) + " dBFS";
}

std::string reportSummary(const SceneReport& report) {
    const Loudness& loudness = report.mix.loudness;
    return "quellvar: report of " + lengthText(report.frames, report.rate) + ": " +
           count(report.songs.size(), "song", "songs") + ", integrated " +
           levelText(loudness.integrated) + " LUFS, range " + levelText(loudness.range) +
           " LU, true peak " + levelText(loudness.truePeak) + " dBTP, " +
           count(report.mix.clippedSamples, "clipped sample", "clipped samples") + ", at most " +
           count(std::uint64_t(report.mostVoices), "voice", "voices") + ", longest silence " +
           lengthText(report.longestSilence.frames, report.rate) + " from " +
           clockTime(report.longestSilence.start, report.rate) + "; written to " + report.pageFile;
}
