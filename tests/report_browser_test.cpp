// The report's page in a real browser: Chromium, headless, opens the file from disk with the
// network off, shows one lane per song with marks in it (read off the screenshot's pixels), holds
// a mark for every note of the same render's events, and logs no console message.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr int kSongs = 7;  // of the example scene
constexpr int kWidth = 1300;
constexpr int kHeight = 900;

std::string sceneFolder() {
    const std::string binary = QUELLVAR_BINARY;
    return binary.substr(0, binary.rfind('/')) + "/examples/scene";
}

// Runs Chromium headless on the page with the extra arguments, its standard output and error
// into files of dir; its exit status.
int runChromium(const TempDir& dir, const std::string& page, const std::string& arguments) {
    const std::string profile = dir.file("profile");
    std::string command = std::string("timeout 120 ") + kChromium +
                          " --headless --disable-gpu --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --host-resolver-rules='MAP * ~NOTFOUND'"
                          " --force-device-scale-factor=1 --enable-logging=stderr --v=0"
                          " --user-data-dir=" +
                          profile;
    if (geteuid() == 0) command += " --no-sandbox";  // Chromium refuses root otherwise
    command += " " + arguments + " file://" + page + " >" + dir.file("browser.out") + " 2>" +
               dir.file("browser.err");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++found;
    return found;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool is(int x, int y, int r, int g, int b) const {
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return rgb[at] == r && rgb[at + 1] == g && rgb[at + 2] == b;
    }
};

bool readPng(const std::string& path, Picture* picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGB;
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// The notes and refusals of a render's events file inside its first frames.
void countEvents(const std::string& path, std::int64_t frames, int* notes, int* refused) {
    std::istringstream lines(fileBytes(path));
    std::int64_t fileStart = 0;
    *notes = 0;
    *refused = 0;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "capture_start") fileStart = event["frame"];
        const bool note = event["event"] == "note";
        if (!note && event["event"] != "refused") continue;
        if (event["frame"].get<std::int64_t>() - fileStart >= frames) continue;
        ++*(note ? notes : refused);
    }
}

TEST(ReportBrowserTest, ChromiumShowsALanePerSongWithAMarkPerNote) {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "no " << kChromium << " (scripts/setup)";
    TempDir dir;
    const std::vector<std::string> take = {"--seed", "11", "--length", "1m", "playlist.txt"};
    std::vector<std::string> report = take;
    report.insert(report.begin(), {"--report", dir.file("page.html")});
    ProgramRunner reporting(sceneFolder());
    ASSERT_EQ(reporting.runToEnd(report), 0) << reporting.errorOutput();
    std::vector<std::string> render = take;
    render.insert(render.begin(),
                  {"--render", dir.file("take.wav"), "--events", dir.file("events.jsonl")});
    ProgramRunner rendering(sceneFolder());
    ASSERT_EQ(rendering.runToEnd(render), 0) << rendering.errorOutput();
    int notes = 0;
    int refused = 0;
    countEvents(dir.file("events.jsonl"), 60 * 22050, &notes, &refused);
    ASSERT_GT(notes, 100);

    // The page as the browser built it: a mark per note of the render.
    ASSERT_EQ(runChromium(dir, dir.file("page.html"), "--dump-dom"), 0)
        << fileBytes(dir.file("browser.err"));
    const std::string dom = fileBytes(dir.file("browser.out"));
    EXPECT_EQ(occurrences(dom, "<g class=\"song\">"), std::size_t(kSongs));
    EXPECT_EQ(occurrences(dom, "<rect class=\"n "), std::size_t(notes));
    EXPECT_EQ(occurrences(dom, "<rect class=\"r\""), std::size_t(refused));
    // The page runs nothing and fetches nothing, so the console says nothing.
    EXPECT_EQ(occurrences(fileBytes(dir.file("browser.err")), ":CONSOLE("), 0u)
        << fileBytes(dir.file("browser.err"));

    ASSERT_EQ(runChromium(dir, dir.file("page.html"),
                          "--screenshot=" + dir.file("shot.png") + " --window-size=" +
                              std::to_string(kWidth) + "," + std::to_string(kHeight)),
              0)
        << fileBytes(dir.file("browser.err"));
    Picture shot;
    ASSERT_TRUE(readPng(dir.file("shot.png"), &shot));
    ASSERT_EQ(shot.width, kWidth);
    // Lanes are bands of rows mostly of the lanes' grey (#f4f4f4); a mark is any other colour in
    // them, away from the edges.
    int lanes = 0;
    int lanesWithMarks = 0;
    bool inLane = false;
    bool marked = false;
    for (int y = 0; y < shot.height; ++y) {
        int grey = 0;
        int other = 0;
        for (int x = 0; x < shot.width; ++x) {
            if (shot.is(x, y, 244, 244, 244)) {
                ++grey;
            } else if (!shot.is(x, y, 255, 255, 255) && !shot.is(x, y, 34, 34, 34)) {
                ++other;
            }
        }
        const bool laneRow = grey > shot.width / 3;
        if (laneRow && !inLane) marked = false;
        if (laneRow && other > 0) marked = true;
        if (!laneRow && inLane) {
            ++lanes;
            if (marked) ++lanesWithMarks;
        }
        inLane = laneRow;
    }
    EXPECT_EQ(lanes, kSongs);
    EXPECT_EQ(lanesWithMarks, kSongs);
}

}  // namespace
