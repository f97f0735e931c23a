/*
 * Builds a whole HTML page as one string from a SceneReport: a head with style rules, one SVG
 * drawing, then a legend and two tables. compose() settles the vertical layout and calls the other
 * methods in page order, each appending to the shared string out. Times become horizontal
 * positions through x(), so lanes, curves, ticks and clip marks line up. Sounds are tied to
 * colours by their number: style() writes one class per sound, and the lanes, the legend and the
 * song table refer to the same classes.
 */
#include "report/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "measure/loudness_meter.h"
#include "report/report_time.h"
#include "report/report_warnings.h"
#include "report/scene_recorder.h"

namespace {

// The drawing's geometry, in CSS pixels.
constexpr double kLabelWidth = 230;
constexpr double kPlotWidth = double(kPageColumns);
constexpr double kAxisHeight = 34;
constexpr double kLaneHeight = 30;
constexpr double kLaneGap = 6;
constexpr double kRefusedHeight = 6;  // the strip under a lane's notes where refusals stand
constexpr double kStripHeight = 70;
constexpr double kStripGap = 18;
// The loudness strip spans this range of LUFS.
constexpr double kQuietestLufs = -60;
constexpr double kLoudestLufs = 0;

// Writes one decimal and drops a trailing .0, so 12.06 becomes 12.1 and 12.04 becomes 12. snprintf
// cuts a text longer than the buffer instead of running past it.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string written = text;
    if (written.size() > 2 && written.compare(written.size() - 2, 2, ".0") == 0)
        written.erase(written.size() - 2);
    return written;
}

// A sound's colour: hues spread by the golden angle, so neighbours in the legend differ.
std::string soundColour(std::size_t sound) {
    // Sound 1 gets hue 137.5 and sound 2 gets 275; sound 3 would be at 412.5, which fmod brings
    // back to 52.5.
    const double hue = std::fmod(double(sound) * 137.508, 360.0);
    // Even and odd sounds differ in lightness as well, which helps where hues come round close to
    // each other.
    const int lightness = sound % 2 == 0 ? 42 : 55;
    return "hsl(" + number(hue) + ",70%," + std::to_string(lightness) + "%)";
}

// A tick interval with at most ten ticks over the length, in seconds.
std::uint64_t tickSeconds(double lengthSeconds) {
    static const std::uint64_t steps[] = {1,     2,     5,     10,    15,     30,     60,
                                          120,   300,   600,   900,   1800,   3600,   7200,
                                          10800, 21600, 43200, 86400, 172800, 432000, 864000};
    // The steps rise, so the first that fits is the smallest: 95 seconds give 19 intervals of 5,
    // too many, then 9.5 of 10.
    for (std::uint64_t step : steps)
        if (lengthSeconds / double(step) <= 10) return step;
    // Reached only beyond 8,640,000 seconds, a hundred days; rounding up keeps the number of
    // intervals at ten or fewer.
    return std::uint64_t(std::ceil(lengthSeconds / 10));
}

// Composes one page from one report. It keeps a reference to the report, which must outlive it,
// and serves for a single compose() call, since that call moves the text away.
class Page {
public:
    explicit Page(const SceneReport& report) : report(report) {
        // An empty report counts as one frame long, which keeps the divisions in x() and widthOf()
        // off zero.
        length = std::max<std::uint64_t>(report.frames, 1);
    }

    std::string compose() {
        const double lanesTop = kAxisHeight;
        // Each song takes 36 pixels, 30 of lane and 6 of gap, so with two songs the voices strip
        // starts at 34 + 72 + 18 = 124 and the loudness strip at 212.
        const double lanesHeight = double(report.songs.size()) * (kLaneHeight + kLaneGap);
        const double voicesTop = lanesTop + lanesHeight + kStripGap;
        const double loudnessTop = voicesTop + kStripHeight + kStripGap;
        const double height = loudnessTop + kStripHeight + 24;
        const double width = kLabelWidth + kPlotWidth + 40;

        out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        out += "<title>Report: " + htmlText(report.playlist) + "</title>\n";
        style();
        out += "</head>\n<body>\n";
        out += "<h1>" + htmlText(report.playlist) + "</h1>\n";
        out += "<p class=\"about\">" + lengthText(report.frames, report.rate) + " at " +
               std::to_string(report.rate) + " Hz, " + htmlText(report.speakers) + ", seed " +
               std::to_string(report.seed) + ", gain " + number(report.gainDb) + " dB</p>\n";
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
               "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
               number(height) + "\">\n";
        // SVG paints in the order of the text: the ticks come first and lie under the lanes and
        // strips, the clip marks come last and lie on top.
        axis(height);
        for (std::size_t s = 0; s < report.songs.size(); ++s)
            lane(s, lanesTop + double(s) * (kLaneHeight + kLaneGap));
        voices(voicesTop);
        loudness(loudnessTop);
        clips();
        out += "</svg>\n";
        legend();
        figures();
        songs();
        out += "</body>\n</html>\n";
        // out is a member, so a plain return would copy the whole page.
        return std::move(out);
    }

private:
    double x(std::uint64_t frame) const {
        // Frames past the end are held at the plot's right edge, which lets callers pass the end
        // of a step that reaches beyond the report. A frame a quarter of the way through lies at
        // 230 plus a quarter of the plot's width.
        return kLabelWidth + double(std::min(frame, length)) * kPlotWidth / double(length);
    }
    double widthOf(std::uint64_t frames) const {
        // The floor of one pixel keeps a column visible when its step is tiny against the report's
        // length.
        return std::max(1.0, double(frames) * kPlotWidth / double(length));
    }

    // The class names must match those the drawing methods and the legend write. The classes n, d
    // and song have no rule here; notes take their colour from the numbered s classes.
    void style() {
        out +=
            "<style>\n"
            "body{font:14px/1.4 sans-serif;margin:16px;color:#222;background:#fff}\n"
            "h1{font-size:20px;margin:0 0 4px}h2{font-size:16px;margin:18px 0 6px}\n"
            "svg{display:block;margin:8px 0}text{font:12px sans-serif;fill:#222}\n"
            ".tick{stroke:#ccc}.lane{fill:#f4f4f4}.strip{fill:#f8f8f8}\n"
            ".r,.rd{fill:#d00}.clip{fill:#d00}.voices{fill:#6a7fb5}\n"
            ".short{fill:none;stroke:#2a7a3a;stroke-width:1.2}"
            ".integrated{stroke:#2a7a3a;stroke-dasharray:5 4}\n"
            "table{border-collapse:collapse;margin:4px 0}td,th{border:1px solid #ddd;"
            "padding:2px 8px;text-align:left;vertical-align:top}\n"
            "ul.legend{list-style:none;padding:0;margin:0;display:flex;flex-wrap:wrap;gap:4px 16px}"
            "\n.sw{display:inline-block;width:12px;height:12px;margin-right:4px;"
            "vertical-align:-1px}\n";
        for (std::size_t sound = 0; sound < report.sounds.size(); ++sound) {
            const std::string colour = soundColour(sound);
            // fill colours the shapes of the drawing and background the swatches in the legend and
            // the song table, so one rule serves both.
            out +=
                ".s" + std::to_string(sound) + "{fill:" + colour + ";background:" + colour + "}\n";
        }
        out += "</style>\n";
    }

    void axis(double height) {
        // The rate must be above zero, as the length is divided by it.
        const double seconds = double(length) / double(report.rate);
        const std::uint64_t step = tickSeconds(seconds);
        // The first tick stands at 0 and the last at or before the end: 95 seconds get ticks from
        // 0 to 90, ten apart.
        for (std::uint64_t t = 0; double(t) <= seconds; t += step) {
            const double at = x(t * std::uint64_t(report.rate));
            // The lines end 20 pixels above the bottom of the drawing, and the loudness strip ends
            // 24 above it, so they show 4 pixels below the strip.
            out += "<line class=\"tick\" x1=\"" + number(at) + "\" y1=\"18\" x2=\"" + number(at) +
                   "\" y2=\"" + number(height - 20) + "\"/>";
            out += "<text x=\"" + number(at) + "\" y=\"14\" text-anchor=\"middle\">" +
                   clockSeconds(t * std::uint64_t(report.rate), report.rate) + "</text>\n";
        }
    }

    void lane(std::size_t s, double top) {
        const ReportSong& song = report.songs[s];
        // songs and lanes run in parallel, so lanes needs an entry for every song.
        const LaneMarks& marks = report.lanes[s];
        const double notesHeight = kLaneHeight - kRefusedHeight;
        out += "<g class=\"song\"><text x=\"4\" y=\"" + number(top + 19) + "\">" +
               htmlText(song.name) + " (" + std::to_string(song.angle) + "\xC2\xB0, " +
               std::to_string(song.distance) + ")</text>";
        out += "<rect class=\"lane\" x=\"" + number(kLabelWidth) + "\" y=\"" + number(top) +
               "\" width=\"" + number(kPlotWidth) + "\" height=\"" + number(kLaneHeight) + "\"/>\n";
        // While the lane still has its single marks, each note is a bar of its own; afterwards
        // marks() is empty and only the counts per column are left to draw.
        if (marks.singleMarks()) {
            for (const LaneMarks::Mark& mark : marks.marks()) {
                if (mark.refused) {
                    out += "<rect class=\"r\" x=\"" + number(x(mark.frame)) + "\" y=\"" +
                           number(top + notesHeight) + "\" width=\"2\" height=\"" +
                           number(kRefusedHeight) + "\"/>";
                } else {
                    // The notes have 24 of the lane's 30 pixels; the bar is 20 tall, with 2 free
                    // above and below.
                    out += "<rect class=\"n s" + std::to_string(mark.sound) + "\" x=\"" +
                           number(x(mark.frame)) + "\" y=\"" + number(top + 2) +
                           "\" width=\"2\" height=\"" + number(notesHeight - 4) + "\"/>";
                }
            }
        } else {
            // The largest count in the lane, played or refused, sets the scale of this lane alone,
            // so bar heights do not compare between lanes. Starting at 1 keeps the divisor off
            // zero.
            std::uint32_t most = 1;
            for (const LaneMarks::Column& column : marks.columns())
                most = std::max({most, column.notes, column.refused});
            const std::vector<LaneMarks::Column>& columns = marks.columns();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const std::uint64_t start = std::uint64_t(c) * marks.step();
                // The columns can reach beyond the report; without this stop x() would pile the
                // later ones up at the right edge.
                if (start >= length) break;
                const double left = x(start);
                const double wide = widthOf(marks.step());
                if (columns[c].notes != 0) {
                    // A column with the largest count is 22 pixels tall and one with half of it
                    // 11. The floor of one pixel keeps a few notes visible beside a very busy
                    // column.
                    const double tall =
                        std::max(1.0, (notesHeight - 2) * double(columns[c].notes) / double(most));
                    out += "<rect class=\"d s" + std::to_string(columns[c].sound) + "\" x=\"" +
                           number(left) + "\" y=\"" + number(top + notesHeight - tall) +
                           "\" width=\"" + number(wide) + "\" height=\"" + number(tall) + "\"/>";
                }
                if (columns[c].refused != 0) {
                    // The refused strip has its full height for one refusal or many; it shows
                    // where they were, not how many.
                    out += "<rect class=\"rd\" x=\"" + number(left) + "\" y=\"" +
                           number(top + notesHeight) + "\" width=\"" + number(wide) +
                           "\" height=\"" + number(kRefusedHeight) + "\"/>";
                }
            }
        }
        out += "</g>\n";
    }

    // A filled step curve of values from 0 to top over the strip.
    void stepCurve(const std::vector<std::pair<std::uint64_t, double>>& starts, std::uint64_t step,
                   double top, const char* cssClass) {
        // y grows downwards in SVG, so the value 1 lies at top and 0 at bottom.
        const double bottom = top + kStripHeight;
        std::string path = "M" + number(kLabelWidth) + " " + number(bottom);
        for (const auto& point : starts) {
            const double y = bottom - point.second * kStripHeight;
            // Each point draws a level line over step frames; the line to the next point's start
            // makes the riser between them.
            path += "L" + number(x(point.first)) + " " + number(y) + "L" +
                    number(x(point.first + step)) + " " + number(y);
        }
        // Without points the path begins and ends in the lower left corner and shows nothing.
        const std::uint64_t end = starts.empty() ? 0 : starts.back().first + step;
        path += "L" + number(x(end)) + " " + number(bottom) + "Z";
        out += "<path class=\"" + std::string(cssClass) + "\" d=\"" + path + "\"/>\n";
    }

    // The label goes into the markup as it stands, so text from the report would have to pass
    // htmlText first.
    void strip(double top, const std::string& label) {
        out += "<text x=\"4\" y=\"" + number(top + 14) + "\">" + label + "</text>";
        out += "<rect class=\"strip\" x=\"" + number(kLabelWidth) + "\" y=\"" + number(top) +
               "\" width=\"" + number(kPlotWidth) + "\" height=\"" + number(kStripHeight) +
               "\"/>\n";
    }

    void voices(double top) {
        strip(top, "voices (at most " + std::to_string(report.mostVoices) + ")");
        // At least 1, so that a report without voices does not divide by zero.
        const double most = std::max(1, report.mostVoices);
        std::vector<std::pair<std::uint64_t, double>> points;
        std::uint64_t step = 1;
        for (const BoundedSeries::Point& point : report.voices) {
            // Scaled to the 0 to 1 that stepCurve takes: 6 voices where the most is 8 give 0.75,
            // which is 52.5 of the strip's 70 pixels.
            points.emplace_back(point.start, point.highest / most);
            step = std::max(step, point.frames);
        }
        // With two points or more, the distance between the first two starts replaces the longest
        // point as the step, so evenly spaced points join without gaps. A single point has only
        // its own frames to go by.
        if (report.voices.size() >= 2) step = report.voices[1].start - report.voices[0].start;
        stepCurve(points, step, top, "voices");
    }

    double loudnessY(double lufs, double top) const {
        // A level outside the range is drawn along the strip's edge. -20 LUFS lies a third of the
        // way down, 23.3 pixels below the top, and -75 falls on the bottom with -60.
        const double clamped = std::min(kLoudestLufs, std::max(kQuietestLufs, lufs));
        return top + kStripHeight * (kLoudestLufs - clamped) / (kLoudestLufs - kQuietestLufs);
    }

    void loudness(double top) {
        strip(top, "short-term loudness, LUFS");
        out += "<text x=\"4\" y=\"" + number(top + 30) + "\">integrated " +
               levelText(report.mix.loudness.integrated) + "</text>";
        // The labels are placed by the same loudnessY as the curve; the 4 pixels added lower the
        // text's baseline, so that the digits stand about level with their value.
        for (double lufs : {-20.0, -40.0}) {
            out += "<text x=\"" + number(kLabelWidth - 4) + "\" y=\"" +
                   number(loudnessY(lufs, top) + 4) + "\" text-anchor=\"end\">" + number(lufs) +
                   "</text>";
        }
        std::string path;
        for (const BoundedSeries::Point& point : report.shortTerm) {
            // The mean is one of energy and becomes LUFS only here, after the averaging; averaging
            // LUFS values would give quiet moments too much weight.
            const double lufs = loudnessOfEnergy(point.mean);
            // An infinite level, as silence gives, is put at the foot of the strip.
            const double y = loudnessY(std::isinf(lufs) ? kQuietestLufs : lufs, top);
            path += (path.empty() ? "M" : "L") + number(x(point.start)) + " " + number(y);
        }
        if (!path.empty()) out += "<path class=\"short\" d=\"" + path + "\"/>\n";
        const double integrated = report.mix.loudness.integrated;
        // Only a finite loudness gets a line: minus infinity, clamped, would look like a real
        // level of -60.
        if (std::isfinite(integrated)) {
            const double y = loudnessY(integrated, top);
            out += "<line class=\"integrated\" x1=\"" + number(kLabelWidth) + "\" y1=\"" +
                   number(y) + "\" x2=\"" + number(kLabelWidth + kPlotWidth) + "\" y2=\"" +
                   number(y) + "\"/>\n";
        }
    }

    void clips() {
        for (std::uint64_t frame : report.mix.firstClipTimes) {
            const double at = x(frame);
            // The triangle is 10 pixels wide at y 18 and points down to its time at y 28, just
            // above the first lane at 34. Its title shows as a tooltip in browsers.
            out += "<path class=\"clip\" d=\"M" + number(at - 5) + " 18L" + number(at + 5) +
                   " 18L" + number(at) + " 28Z\"><title>clipped at " +
                   clockTime(frame, report.rate) + "</title></path>\n";
        }
    }

    void legend() {
        std::vector<std::uint64_t> played(report.sounds.size());
        // soundNotes is indexed by sound number and may differ in length from sounds, hence the
        // two bounds; counts beyond the known sounds are left out.
        for (const SongFigures& song : report.songFigures)
            for (std::size_t sound = 0; sound < song.soundNotes.size() && sound < played.size();
                 ++sound)
                played[sound] += song.soundNotes[sound];
        out += "<ul class=\"legend\">";
        for (std::size_t sound = 0; sound < report.sounds.size(); ++sound) {
            // A sound that no song played gets no entry, but the numbers are not closed up, so the
            // others keep the colours of their style rules.
            if (played[sound] == 0) continue;
            out += "<li><span class=\"sw s" + std::to_string(sound) + "\"></span>" +
                   htmlText(report.sounds[sound]) + "</li>";
        }
        out += "<li><span class=\"sw\" style=\"background:#d00\"></span>refused</li></ul>\n";
    }

    // Both texts go in as markup, which lets the clipped row hold line breaks; names in them must
    // already be escaped.
    void row(const std::string& name, const std::string& value) {
        out += "<tr><th>" + name + "</th><td>" + value + "</td></tr>\n";
    }

    // Takes indexes into report.songs, which are not checked and must be in range. The names come
    // back escaped, ready for row().
    std::string songNames(const std::vector<int>& songs) const {
        std::string names;
        for (int song : songs)
            names += (names.empty() ? "" : ", ") + htmlText(report.songs[std::size_t(song)].name);
        return names.empty() ? "no note ringing" : names;
    }

    void figures() {
        const Loudness& loudness = report.mix.loudness;
        out += "<h2>The mix</h2>\n<table>\n";
        row("length", lengthText(report.frames, report.rate) + " (" +
                          std::to_string(report.frames) + " frames)");
        row("integrated loudness", levelText(loudness.integrated) + " LUFS");
        row("loudness range", levelText(loudness.range) + " LU");
        row("highest momentary", levelText(loudness.highestMomentary) + " LUFS");
        row("highest short-term", levelText(loudness.highestShortTerm) + " LUFS");
        row("true peak", levelText(loudness.truePeak) + " dBTP");
        std::string clipped = std::to_string(report.mix.clippedSamples) + " samples";
        // These moments come with the songs that rang at them; the triangles in the drawing are
        // taken from mix.firstClipTimes instead.
        for (const ClipMoment& moment : report.clips)
            clipped +=
                "<br>" + clockTime(moment.frame, report.rate) + ": " + songNames(moment.songs);
        row("clipped", clipped);
        row("most voices", std::to_string(report.mostVoices) + " at " +
                               clockTime(report.mostVoicesAt, report.rate));
        row("longest silence", lengthText(report.longestSilence.frames, report.rate) + " from " +
                                   clockTime(report.longestSilence.start, report.rate));
        for (std::size_t c = 0; c < report.mix.channels.size(); ++c) {
            const SampleLevels& levels = report.mix.channels[c];
            // Levels are measured against 32768, the full scale of 16-bit samples: a peak of 16384
            // is about -6 dBFS. Silence is set to minus infinity without taking the logarithm of
            // zero.
            const double peak =
                levels.peak() > 0 ? 20 * std::log10(levels.peak() / 32768.0) : -INFINITY;
            const double rms =
                levels.rms() > 0 ? 20 * std::log10(levels.rms() / 32768.0) : -INFINITY;
            row("channel " + std::to_string(c + 1),
                "peak " + levelText(peak) + " dBFS, RMS " + levelText(rms) + " dBFS");
        }
        out += "</table>\n";
    }

    void songs() {
        out +=
            "<h2>The songs</h2>\n<table>\n<tr><th>song</th><th>angle, distance</th>"
            "<th>notes</th><th>passes</th><th>refused</th><th>longest silence</th>"
            "<th>alone</th><th>sounds</th></tr>\n";
        for (std::size_t s = 0; s < report.songs.size(); ++s) {
            const ReportSong& song = report.songs[s];
            // songFigures runs in parallel with songs, as lanes does.
            const SongFigures& figures = report.songFigures[s];
            std::string sounds;
            // A copy, because the report is const: each sound played is struck from it, and the
            // loop further down lists what remains.
            std::map<std::string, double> unheard = song.weightShares;
            for (std::size_t sound = 0; sound < figures.soundNotes.size(); ++sound) {
                if (figures.soundNotes[sound] == 0) continue;
                // A number beyond the known sounds still gets its line, under a question mark, so
                // the counts listed remain complete.
                const std::string name = sound < report.sounds.size() ? report.sounds[sound] : "?";
                // 3 notes out of 8 give 37.5%; the floor of 1 keeps the divisor off zero.
                const double share = 100.0 * double(figures.soundNotes[sound]) /
                                     double(std::max<std::uint64_t>(figures.notes, 1));
                sounds += (sounds.empty() ? "" : "<br>") + std::string("<span class=\"sw s") +
                          std::to_string(sound) + "\"></span>" + htmlText(name) + ": " +
                          std::to_string(figures.soundNotes[sound]) + " (" + number(share) + "%";
                // A song without weight shares shows its counts alone. Otherwise the share is
                // looked up by the plain name, before htmlText, and written as a percentage: 0.25
                // gives 25%, and a played sound without a share gives 0%.
                if (!song.weightShares.empty()) {
                    const auto weighted = song.weightShares.find(name);
                    const double given = weighted == song.weightShares.end() ? 0 : weighted->second;
                    sounds += ", weights " + number(100 * given) + "%";
                    unheard.erase(name);
                }
                sounds += ")";
            }
            // What the weights give a share of and the song never played.
            for (const auto& sound : unheard) {
                // std::map yields these in order of name, after the played sounds in order of
                // number.
                sounds += (sounds.empty() ? "" : "<br>") + htmlText(sound.first) +
                          ": 0 (0%, weights " + number(100 * sound.second) + "%)";
            }
            // firstRefusal is used only if there was a refusal; otherwise the cell holds a bare 0.
            std::string refused = std::to_string(figures.refused);
            if (figures.refused != 0)
                refused += ", the first at " + clockTime(figures.firstRefusal, report.rate);
            out += "<tr><td>" + htmlText(song.name) + "</td><td>" + std::to_string(song.angle) +
                   "\xC2\xB0, " + std::to_string(song.distance) + "</td><td>" +
                   std::to_string(figures.notes) + "</td><td>" + std::to_string(figures.passes) +
                   "</td><td>" + refused + "</td><td>" +
                   lengthText(figures.longestSilence.frames, report.rate) + " from " +
                   clockTime(figures.longestSilence.start, report.rate) + "</td><td>" +
                   levelText(figures.soloLoudness) + " LUFS, peak " + levelText(figures.soloPeak) +
                   " dBFS</td><td>" + sounds + "</td></tr>\n";
        }
        out += "</table>\n";
    }

    const SceneReport& report;
    // Used for scaling only and at least 1; the texts use report.frames, so an empty report is
    // still written as 0 frames.
    std::uint64_t length;
    std::string out;
};

}  // namespace

// Works byte by byte: the five characters are ASCII and no byte of a longer UTF-8 sequence equals
// one of them, so other text passes through whole. With both kinds of quote replaced, the result
// also fits inside a quoted attribute. Apply it once per text, since a second pass would escape
// the ampersands of the first.
std::string htmlText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The Page lasts only for this call, so its reference to report cannot outlive the caller's
// object.
std::string reportPage(const SceneReport& report) { return Page(report).compose(); }
