/*
 * Turns the text of a speaker layout into angles, and a direction into one gain per output
 * channel. A custom list of angles is read, counted and checked for gaps before the caller's
 * layout is written, and the panning relies on those gaps to find a usable pair of speakers. The
 * active layout is a single global handed out by reference, so a reference kept by a caller shows
 * the next layout once it is set.
 */
#include "mixer/speaker_layout.h"

#include <algorithm>
#include <cmath>

namespace {

SpeakerLayout activeLayout = stereoLayout();

constexpr double kPi = 3.14159265358979323846;

SpeakerLayout ring(const std::string& name, int channels,
                   const std::array<int, kMaxOutputChannels>& angles) {
    SpeakerLayout layout;
    layout.name = name;
    layout.channels = channels;
    layout.angles = angles;
    return layout;
}

// The angles of text, whole numbers from 0 to 359 between commas; false for anything else.
bool readAngles(const std::string& text, std::array<int, kMaxOutputChannels>* angles, int* count) {
    *count = 0;
    std::size_t at = 0;
    for (;;) {
        // Without a further comma, npos is cut to the text's length, so the last angle ends there.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        // An empty part fails here, whether from empty text, "0,,90" or a trailing comma; the
        // limit of three digits keeps value far from overflow.
        if (comma == at || comma - at > 3 || *count == kMaxOutputChannels) return false;
        int value = 0;
        for (std::size_t i = at; i < comma; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        if (value > 359) return false;
        (*angles)[std::size_t((*count)++)] = value;
        if (comma == text.size()) return true;
        at = comma + 1;
    }
}

// True when every direction lies between two neighbouring speakers less than 180 degrees apart.
bool surrounds(const std::array<int, kMaxOutputChannels>& angles, int count) {
    std::array<int, kMaxOutputChannels> sorted = angles;
    std::sort(sorted.begin(), sorted.begin() + count);
    for (int i = 0; i < count; ++i) {
        // The last speaker's neighbour is the first, one turn on: after 45, 135, 225, 315 comes 45
        // + 360 = 405, a gap of 90.
        const int next = i + 1 < count ? sorted[std::size_t(i + 1)] : sorted[0] + 360;
        const int gap = next - sorted[std::size_t(i)];
        // A gap of 0 means the same angle was given twice.
        if (gap <= 0 || gap >= 180) return false;
    }
    return true;
}

// fmod keeps the sign of its input, so -45 stays -45 and needs the added turn to become 315.
double wrapDegrees(double angle) {
    const double wrapped = std::fmod(angle, 360.0);
    return wrapped < 0 ? wrapped + 360.0 : wrapped;
}

}  // namespace

SpeakerLayout stereoLayout() {
    SpeakerLayout layout;
    layout.name = "stereo";
    layout.channels = 2;
    layout.angles = {270, 90, kNoSpeakerAngle, kNoSpeakerAngle, kNoSpeakerAngle, kNoSpeakerAngle};
    return layout;
}

// Fills expected on success too; layout is left untouched when the result is false. Names must
// match exactly, and a custom ring takes its own text as its name.
bool parseSpeakerLayout(const std::string& text, SpeakerLayout* layout, std::string* expected) {
    *expected =
        "stereo, quad, 5.1, or 4 or 6 angles from 0 to 359 around the listener, separated by "
        "commas, neighbours less than 180 degrees apart";
    if (text == "stereo") {
        *layout = stereoLayout();
        return true;
    }
    if (text == "quad") {
        *layout = ring("quad", 4, {315, 45, 225, 135, kNoSpeakerAngle, kNoSpeakerAngle});
        return true;
    }
    if (text == "5.1") {
        *layout = ring("5.1", 6, {330, 30, 0, kNoSpeakerAngle, 250, 110});
        return true;
    }
    std::array<int, kMaxOutputChannels> angles{};
    // Zero is a real angle, so the places beyond count need the marker instead.
    angles.fill(kNoSpeakerAngle);
    int count = 0;
    if (!readAngles(text, &angles, &count) || (count != 4 && count != 6) ||
        !surrounds(angles, count)) {
        return false;
    }
    *layout = ring(text, count, angles);
    return true;
}

std::array<float, kMaxOutputChannels> ringGains(const SpeakerLayout& layout, double angle) {
    std::array<float, kMaxOutputChannels> gains{};
    const double direction = wrapDegrees(angle);
    // The pair either side: the speaker at or before the direction, clockwise, and the next one.
    int before = -1, after = -1;
    double fromBefore = 360, toAfter = 360;
    for (int c = 0; c < layout.channels; ++c) {
        const int speaker = layout.angles[std::size_t(c)];
        if (speaker == kNoSpeakerAngle) continue;
        const double back = wrapDegrees(direction - speaker);
        const double ahead = wrapDegrees(speaker - direction);
        if (back < fromBefore) {
            fromBefore = back;
            before = c;
        }
        // A speaker exactly on the direction has ahead 0 and must not become its own next
        // neighbour.
        if (ahead > 0 && ahead < toAfter) {
            toAfter = ahead;
            after = c;
        }
    }
    if (before < 0) return gains;
    if (fromBefore == 0 || after < 0) {
        gains[std::size_t(before)] = 1;
        return gains;
    }
    // The gains that make the two speakers' vectors add up to the direction, scaled to unit power.
    const double span = (fromBefore + toAfter) * kPi / 180;
    const double offset = fromBefore * kPi / 180;
    // In quad at 15 degrees, the speakers at 315 and 45 are 60 and 30 away: first is sin 30 = 0.5,
    // second sin 60 = 0.866, so the nearer one is louder.
    const double first = std::sin(span - offset), second = std::sin(offset);
    // Needed when the pair is not 90 degrees apart: midway between 0 and 30 both sines are 0.259,
    // and dividing by 0.366 gives 0.707 each.
    const double power = std::sqrt(first * first + second * second);
    gains[std::size_t(before)] = float(first / power);
    gains[std::size_t(after)] = float(second / power);
    return gains;
}

void setSpeakerLayout(const SpeakerLayout& layout) { activeLayout = layout; }

const SpeakerLayout& speakerLayout() { return activeLayout; }

std::string describeSpeakerLayout(const SpeakerLayout& layout) {
    std::string text = layout.name + ": " + std::to_string(layout.channels) + " channels";
    if (!layout.isRing()) return text;
    // Angles are listed in channel order, not around the circle.
    for (int c = 0; c < layout.channels; ++c) {
        const int angle = layout.angles[std::size_t(c)];
        text += c == 0 ? " at " : ", ";
        text += angle == kNoSpeakerAngle ? std::string("low frequencies") : std::to_string(angle);
    }
    return text + " degrees";
}
