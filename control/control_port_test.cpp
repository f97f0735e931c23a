// The control port over the loopback: real OSC packets, built by liblo or byte by byte, sent from
// a socket of the test's own to a port on 127.0.0.1 that the system picks.
#include "control/control_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "control/replies.h"
#include "tests/osc_peer.h"

namespace {

// Only limits how long a failing test waits: waitFor returns as soon as its count is reached.
constexpr auto kBound = std::chrono::seconds(10);

// Takes the commands of the receiving thread, for the test's thread to wait on.
class CommandCollector : public CommandSink {
public:
    // Command and sender are added under one lock, so index i means the same message in both
    // vectors.
    void commandReceived(const Command& command, const UdpAddress& sender) override {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(command);
        senders.push_back(sender);
        arrived.notify_all();
    }

    // The commands so far, once there are at least count (or the bound passed), as log text.
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before waiting, so commands that came before the call count
        // too, and the lock is given up during the wait so that commandReceived can get in. When
        // the bound passes, the list comes back short and the caller's comparison fails. Nothing
        // empties the list, so count runs from the start of the test, not from the last call.
        arrived.wait_for(lock, kBound, [&] { return commands.size() >= count; });
        std::vector<std::string> texts;
        for (const Command& command : commands) texts.push_back(formatCommand(command));
        return texts;
    }
    // Returns a copy, since the receiving thread may add to the vector once the lock is released.
    std::vector<UdpAddress> sendersSoFar() {
        std::lock_guard<std::mutex> lock(mutex);
        return senders;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Command> commands;
    std::vector<UdpAddress> senders;
};

class ControlPortTest : public ::testing::Test {
protected:
    // Tests begin with a port that takes any sender for one of this machine's own; a test of the
    // opposite calls openPort again.
    void SetUp() override {
        openPort([](const UdpAddress&) { return true; });
    }

    void openPort(std::function<bool(const UdpAddress&)> isOwn) {
        // The old port shares the sink and the lines with its successor, so it stops using them
        // before the new one is opened.
        if (port != nullptr) port->stop();
        ControlPortSeams seams;
        // Called on the receiving thread for a refused or malformed packet, and on the test's
        // thread when stop() flushes the report, hence the lock. The view is copied into a string,
        // so the line can be read after this call.
        seams.report = [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.emplace_back(line);
        };
        seams.isOwn = std::move(isOwn);
        seams.clock = [] { return std::int64_t(0); };  // time stands still: one line is said
        std::string error;
        // Port 0 lets the system choose a free port, so a test depends on no fixed number;
        // portNumber() tells which one it got.
        port = ControlPort::open(EndpointAddress{"127.0.0.1", 0}, &error, seams);
        ASSERT_NE(port, nullptr) << error;
        port->start(&sink);
    }

    int portNumber() const { return port->localAddress().port(); }
    // Goes out from the peer's own socket. The port answers the address a packet came from, so its
    // replies arrive at peer.
    void send(const std::vector<char>& packet) { peer.send(portNumber(), packet); }

    std::vector<std::string> reportLines() {
        std::lock_guard<std::mutex> lock(linesMutex);
        return lines;
    }

    struct DecodeCase {
        std::string address;
        // The C++ type of a value picks its OSC type: -6 is sent as an int32, -6.5f as a float32,
        // -6.0 as a double and "-6" as a string. A missing f suffix therefore changes what a case
        // tests.
        std::vector<OscValue> values;
        const char* command;  // as the log writes it
    };
    // Sends every case, in order, and expects each to arrive as its command, from the peer.
    void expectDecoded(const std::vector<DecodeCase>& cases) {
        for (const DecodeCase& c : cases) send(oscPacket(c.address, c.values));
        // The sink counts from the start of the test, so got[i] belongs to cases[i] only if no
        // command was sent before this call.
        const std::vector<std::string> got = sink.waitFor(cases.size());
        // Ends the check on a missing command, as got[i] below would otherwise read past the end.
        ASSERT_EQ(got.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(got[i], cases[i].command) << cases[i].address;
        }
        for (const UdpAddress& sender : sink.sendersSoFar()) EXPECT_EQ(sender, peer.address());
    }

    std::mutex linesMutex;
    std::vector<std::string> lines;  // what the port said on "standard error"
    OscPeer peer;
    CommandCollector sink;
    std::unique_ptr<ControlPort> port;  // last, so that it stops before the rest goes
};

// Both ends of the range, -96 and 24, are taken. The text keeps what was sent: a ramp left out
// stays out, while a ramp of 0 is written as 0. A whole float loses its fraction, so 24.0f reads
// as 24.
TEST_F(ControlPortTest, ReadsLevelsAsInt32OrFloat32WithOrWithoutTheirRamp) {
    expectDecoded({
        {"/quellvar/gain", {-6}, "/quellvar/gain -6"},
        {"/quellvar/gain", {-6.5f}, "/quellvar/gain -6.5"},
        {"/quellvar/gain", {3, 2}, "/quellvar/gain 3 2"},
        {"/quellvar/gain", {-12.25f, 0.5f}, "/quellvar/gain -12.25 0.5"},
        {"/quellvar/gain", {-96, 0}, "/quellvar/gain -96 0"},
        {"/quellvar/gain", {24.0f}, "/quellvar/gain 24"},
        {"/quellvar/song/rain/gain", {-3}, "/quellvar/song/rain/gain -3"},
        {"/quellvar/song/rain/gain", {-3.5f, 10}, "/quellvar/song/rain/gain -3.5 10"},
        {"/quellvar/song/{rain,wind}/gain", {0, 0.05f}, "/quellvar/song/{rain,wind}/gain 0 0.05"},
    });
}

// fade_out alone and fade_out with 0 must stay apart in the text: a missing time is not filled in.
TEST_F(ControlPortTest, ReadsTheCommandsOfTheScene) {
    expectDecoded({
        {"/quellvar/fade_out", {}, "/quellvar/fade_out"},
        {"/quellvar/fade_out", {30}, "/quellvar/fade_out 30"},
        {"/quellvar/fade_out", {2.5f}, "/quellvar/fade_out 2.5"},
        {"/quellvar/fade_out", {0}, "/quellvar/fade_out 0"},
        {"/quellvar/quit", {}, "/quellvar/quit"},
        {"/quellvar/reload", {}, "/quellvar/reload"},
        {"/quellvar/status", {}, "/quellvar/status"},
    });
}

// Patterns reach the sink as they were sent, since the port does not know which songs exist. A
// song's name may hold a slash: in /quellvar/song/a/b/mute the command is the last part and the
// song is a/b.
TEST_F(ControlPortTest, ReadsTheCommandsOfSongsNamedOrMatchedByAPattern) {
    expectDecoded({
        {"/quellvar/song/birds/mute", {}, "/quellvar/song/birds/mute"},
        {"/quellvar/song/birds/unmute", {}, "/quellvar/song/birds/unmute"},
        {"/quellvar/song/*/solo", {}, "/quellvar/song/*/solo"},
        {"/quellvar/song/r?in/unsolo", {}, "/quellvar/song/r?in/unsolo"},
        {"/quellvar/song/[a-m]*/start", {}, "/quellvar/song/[a-m]*/start"},
        {"/quellvar/song/{rain,wind}/stop", {}, "/quellvar/song/{rain,wind}/stop"},
        {"/quellvar/song/a/b/mute", {}, "/quellvar/song/a/b/mute"},
    });
}

TEST_F(ControlPortTest, CarriesOutTheMessagesOfBundlesInTheirOrder) {
    // Sent between two messages of the outer bundle, so its two commands must come out after
    // status and before quit.
    const std::vector<char> inner =
        oscBundle({oscPacket("/quellvar/song/rain/mute"), oscPacket("/quellvar/gain", {-6})});
    send(oscBundle({oscPacket("/quellvar/status"), inner, oscPacket("/quellvar/quit")}));
    send(oscBundle({}));  // empty, and nothing to carry out
    send(oscPacket("/quellvar/reload"));
    // Five commands: two from the outer bundle, two from the inner one, and the reload. As the
    // reload was sent last, its arrival shows that the empty bundle has been read as well, which
    // the count of malformed packets below relies on.
    EXPECT_EQ(sink.waitFor(5), (std::vector<std::string>{
                                   "/quellvar/status", "/quellvar/song/rain/mute",
                                   "/quellvar/gain -6", "/quellvar/quit", "/quellvar/reload"}));
    EXPECT_EQ(port->malformedPackets(), 0u);
}

TEST_F(ControlPortTest, AnswersWhatCannotBeCarriedOutAndChangesNothing) {
    struct Case {
        std::string address;
        std::vector<OscValue> values;
        const char* reason;
    };
    // Several cases sit just past a limit: -97 and 24.5 for a range of -96 to 24, 256 bytes for a
    // name of at most 255, five '*' where four are allowed. Others have a value that would fit but
    // the wrong type, such as -6 as a double or as an int64. The reasons are compared word for
    // word, so rewording one in the decoder means changing it here.
    const Case cases[] = {
        {"/quellvar/nothing", {}, "unknown address"},
        {"/other/gain", {-6}, "unknown address"},
        {"/quellvar", {}, "unknown address"},
        {"/quellvar/Gain", {-6}, "unknown address"},
        {"/quellvar/song/rain",
         {},
         "names no command for the song (gain, mute, unmute, solo, "
         "unsolo, start or stop)"},
        {"/quellvar/song/rain/louder",
         {},
         "unknown command for a song (gain, mute, unmute, solo, "
         "unsolo, start or stop)"},
        {"/quellvar/song//mute", {}, "names no song: the address is /quellvar/song/NAME/COMMAND"},
        {"/quellvar/song/two words/mute", {}, "the address holds a blank or a control character"},
        {"/quellvar/song/a\nb/mute", {}, "the address holds a blank or a control character"},
        {"/quellvar/song/*a*b*c*d*/mute",
         {},
         "the song's name pattern has more than 4 of '*' and '{' together"},
        {"/quellvar/song/" + std::string(256, 'x') + "/mute",
         {},
         "the song's name is longer than 255 bytes"},
        {"/quellvar/gain", {}, "dB is missing"},
        {"/quellvar/gain",
         {"-6"},
         "dB must be a number (int32 or float32), not an argument of "
         "type 's'"},
        {"/quellvar/gain",
         {-6.0},
         "dB must be a number (int32 or float32), not an argument of "
         "type 'd'"},
        {"/quellvar/gain",
         {std::int64_t(-6)},
         "dB must be a number (int32 or float32), not an "
         "argument of type 'h'"},
        {"/quellvar/gain", {-97}, "dB -97 is out of range (-96 to +24)"},
        {"/quellvar/gain", {24.5f}, "dB 24.5 is out of range (-96 to +24)"},
        {"/quellvar/gain", {float(NAN)}, "dB must be a finite number"},
        {"/quellvar/gain", {float(INFINITY)}, "dB must be a finite number"},
        {"/quellvar/gain", {-6, -1}, "seconds -1 is out of range (0 to 360000000)"},
        {"/quellvar/gain",
         {-6, "slow"},
         "seconds must be a number (int32 or float32), not an "
         "argument of type 's'"},
        {"/quellvar/gain", {-6, 1, 2}, "takes at most two arguments (dB, seconds)"},
        {"/quellvar/song/rain/gain", {100}, "dB 100 is out of range (-96 to +24)"},
        {"/quellvar/fade_out", {-0.5f}, "seconds -0.5 is out of range (0 to 360000000)"},
        {"/quellvar/fade_out", {1, 2}, "takes at most one argument (seconds)"},
        {"/quellvar/quit", {1}, "takes no arguments"},
        {"/quellvar/song/rain/mute", {1}, "takes no arguments"},
        {"/quellvar/subscribe",
         {0},
         "takes at most one argument, a port: a whole number from 1 "
         "to 65535"},
        {"/quellvar/subscribe",
         {70000},
         "takes at most one argument, a port: a whole number from "
         "1 to 65535"},
        {"/quellvar/subscribe",
         {9000.5f},
         "takes at most one argument, a port: a whole number "
         "from 1 to 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        send(oscPacket(c.address, c.values));
        // Waiting for the answer before the next case is sent ties each reply to its own case.
        EXPECT_EQ(peer.receiveDescribed(), "/quellvar/error ,ss " + c.address + " " + c.reason);
    }
    send(oscPacket("/quellvar/quit"));  // the port still listens, and took none of the above
    EXPECT_EQ(sink.waitFor(1), std::vector<std::string>{"/quellvar/quit"});
    // The limit on report lines affects neither the answers nor this count: a refusal is counted
    // even when nothing is said about it.
    EXPECT_EQ(port->refusedMessages(), std::size(cases));

    // Time stands still in this test: the first refusal is said, every other one counted.
    port->stop();
    // Read after stop(), because only its flush adds the line with the number held back.
    const std::vector<std::string> said = reportLines();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "quellvar: osc: refused \"/quellvar/nothing\" from " +
                           peer.address().text() + ": unknown address");
    // One less than the number of cases, since the first refusal was said and is not among those
    // held back.
    EXPECT_EQ(said[1], "quellvar: osc: " + std::to_string(std::size(cases) - 1) +
                           " more since the last one said, not said");
}

TEST_F(ControlPortTest, AnswersARefusedLongAddressWithItsStart) {
    // The address has 60010 bytes, which still fits in one UDP datagram over IPv4 (at most 65507
    // bytes of data), so it arrives as a whole and is refused for being unknown.
    const std::string address = "/quellvar/" + std::string(60000, 'x');
    send(oscPacket(address));
    std::vector<char> reply;
    ASSERT_TRUE(peer.receive(&reply));
    // The answer repeats only the first 1024 bytes of the address: the 10 of "/quellvar/" and 1014
    // of the x's. The reason follows uncut.
    EXPECT_EQ(describeOsc(reply),
              "/quellvar/error ,ss " + address.substr(0, 1024) + " unknown address");
}

// A packet is taken whole or not at all: where a good message stands before a bad one in the same
// bundle, the good one must not reach the sink either. Unlike a refused message, a malformed
// packet gets no answer.
TEST_F(ControlPortTest, DropsMalformedPacketsWholeAndGoesOnListening) {
    const std::vector<char> good = oscPacket("/quellvar/song/rain/mute");
    const std::vector<char> gain = oscPacket("/quellvar/gain", {-6.0f});
    // Takes the packet by value, so good and gain stay whole for the cases that follow.
    auto cut = [](std::vector<char> packet, std::size_t size) {
        packet.resize(size);
        return packet;
    };
    // Puts one more bundle around the packet at each step: nested(1) is a bundle holding good,
    // nested(9) has nine bundles around it.
    auto nested = [&](int depth) {
        std::vector<char> packet = good;
        for (int i = 0; i < depth; ++i) packet = oscBundle({packet});
        return packet;
    };
    // With the '/' in front this begins like an address, but it has no zero byte to end it, so a
    // search for the end runs through all 65000 bytes.
    std::vector<char> unterminated(65000, 'x');
    unterminated[0] = '/';
    std::vector<char> longString = oscPacket("/quellvar/gain", {std::string(65000, 'y')});
    longString.resize(64 * 1024 - 100);  // the string's end cut off
    std::vector<char> oversized = oscBundle({good});
    // A bundle begins with 8 bytes of "#bundle" and its zero, then 8 of time tag, so bytes 16 to
    // 19 are the first element's size, highest byte first. Changing the last of them turns 32 into
    // 127.
    oversized[19] = 0x7f;  // the element's size, far beyond the bundle
    std::vector<char> unaligned = oscBundle({good});
    // Makes the size 33 instead of 32, while OSC sizes are multiples of 4.
    unaligned[19] += 1;
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end. The address takes 14 bytes and two zeros, the tags ",q" and six zeros: 24
    // together.
    const std::string wrongTags("/quellvar/gain\0\0,q\0\0\0\0\0\0", 24);
    const std::string noTags("/quellvar/gain\0\0", 16);

    struct Case {
        const char* what;
        std::vector<char> packet;
    };
    // The cuts follow the OSC layout. The gain message has 16 bytes of address, 4 of type tags and
    // 4 of float, so 18 bytes end right after ",f", before the zeros that close the tags. In a
    // bundle, 12 bytes end halfway through the time tag, and 30 end 10 bytes into the first
    // element, which starts at byte 20.
    const Case cases[] = {
        {"an empty packet", {}},
        {"a message cut in its arguments", cut(gain, gain.size() - 2)},
        {"a message cut in its type tags", cut(gain, 18)},
        {"a message cut in its address", cut(good, 6)},
        {"an unknown type tag", std::vector<char>(wrongTags.begin(), wrongTags.end())},
        {"no type tags", std::vector<char>(noTags.begin(), noTags.end())},
        {"no address", {'q', 'u', 'i', 't', 0, 0, 0, 0}},
        {"a 64 KB address without its end", unterminated},
        {"a 64 KB string without its end", longString},
        {"bundles nested 9 deep", nested(9)},
        {"a bundle cut in its time tag", cut(oscBundle({good}), 12)},
        {"a bundle cut in an element", cut(oscBundle({good}), 30)},
        {"a bundle element larger than the bundle", oversized},
        {"a bundle element of a size not a multiple of 4", unaligned},
        {"a bundle holding a good message and a cut one", oscBundle({good, cut(gain, 18)})},
        {"a bundle holding what is no message", oscBundle({good, {'a', 'b', 'c', 0}})},
        {"65 messages in one packet", oscBundle(std::vector<std::vector<char>>(65, good))},
    };
    // Also the number of status commands taken so far, since one follows each bad packet. In the
    // third case it is 2: the test waits for the third status, then expects the port to have
    // counted 3.
    std::uint64_t dropped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send(c.packet);
        // The next packet from the same socket comes after it: once it is read, so was this one.
        send(oscPacket("/quellvar/status"));
        EXPECT_EQ(sink.waitFor(dropped + 1).back(), "/quellvar/status");
        // The increment is meant to happen inside the check; EXPECT_EQ evaluates its arguments
        // once.
        EXPECT_EQ(port->malformedPackets(), ++dropped);
    }
    // Bundles 8 deep are still taken.
    send(nested(8));
    EXPECT_EQ(sink.waitFor(dropped + 1).back(), "/quellvar/song/rain/mute");
    // waitFor(0) does not wait but reads the list as it is: one status for each bad packet, and
    // the mute from the bundles 8 deep. The good messages inside rejected bundles would show up
    // here as extra commands.
    EXPECT_EQ(sink.waitFor(0).size(), dropped + 1);  // nothing of a malformed packet came through
    EXPECT_EQ(port->refusedMessages(), 0u);          // and nothing was answered
    const std::vector<std::string> said = reportLines();
    ASSERT_FALSE(said.empty());
    // The reason belongs to the first case, the empty packet; with the clock standing still, later
    // ones are held back.
    EXPECT_EQ(said[0], "quellvar: osc: dropped a malformed packet from " + peer.address().text() +
                           ": neither an OSC message nor a bundle");
}

TEST_F(ControlPortTest, SendsNotesToTheSubscribersOfThisMachine) {
    OscPeer other;
    send(oscPacket("/quellvar/subscribe"));                            // the sender itself
    send(oscPacket("/quellvar/subscribe", {other.address().port()}));  // another port of its host
    send(oscPacket("/quellvar/status"));  // once it arrives, so have both subscriptions
    sink.waitFor(1);
    EXPECT_EQ(port->subscribers().subscribers(), 2u);

    // Notes go out from the test's thread while the port is receiving, on the same socket that
    // subscribers wrote to.
    NoteReport note{"rain", "wav/drop.wav", 44100, 2.0f, 90, 20};
    port->sendToSubscribers(noteReply(note));
    // The tags show the types on the wire: two strings, 44100 as an int64, 2 as a float32, and 90
    // and 20 as int32.
    const std::string expected = "/quellvar/note ,sshfii rain wav/drop.wav 44100 2 90 20";
    EXPECT_EQ(peer.receiveDescribed(), expected);
    EXPECT_EQ(other.receiveDescribed(), expected);

    send(oscPacket("/quellvar/unsubscribe"));
    send(oscPacket("/quellvar/unsubscribe"));  // no longer one: refused
    // A successful unsubscribe gets no answer, so this reply belongs to the second one. Waiting
    // for it also makes sure that the first has been carried out before the next note is sent.
    EXPECT_EQ(
        peer.receiveDescribed(),
        "/quellvar/error ,ss /quellvar/unsubscribe no subscriber at " + peer.address().text());
    port->sendToSubscribers(noteReply(note));
    EXPECT_EQ(other.receiveDescribed(), expected);
    // Compares the destinations themselves, not only their number, to show that the right
    // subscriber was removed.
    EXPECT_EQ(port->subscribers().destinations(), std::vector<UdpAddress>{other.address()});
}

TEST_F(ControlPortTest, RefusesSubscriptionsFromOtherMachines) {
    // Replaces the port that SetUp opened. send() asks for the port number at each call, so the
    // packet goes to the new one.
    openPort([](const UdpAddress&) { return false; });
    send(oscPacket("/quellvar/subscribe", {9000}));
    // The refusal goes back to the peer's own port, not to the port 9000 it asked for.
    EXPECT_EQ(peer.receiveDescribed(),
              "/quellvar/error ,ss /quellvar/subscribe honoured only from this machine's own "
              "addresses; other destinations of notes are named on the command line");
    // The refusal is sent after the decision, so once it has arrived the subscriber set can be
    // checked without a further wait.
    EXPECT_EQ(port->subscribers().subscribers(), 0u);
}

TEST_F(ControlPortTest, RepliesAndRefusalsOfTheDriverReachTheSender) {
    send(oscPacket("/quellvar/status"));
    sink.waitFor(1);
    // The address comes from what the sink was handed with the command, just as a driver would
    // keep it for a later answer.
    const UdpAddress sender = sink.sendersSoFar().at(0);
    EXPECT_TRUE(port->reply(sender, statusEndReply()));
    // A message without arguments still carries a type tag string, the lone comma.
    EXPECT_EQ(peer.receiveDescribed(), "/quellvar/status/end ,");
    // Called here from the test's thread, not the receiving one, and takes the same path as a
    // refusal made by the port itself.
    port->refuse(sender, "/quellvar/song/nobody/mute", "no song matches");
    EXPECT_EQ(peer.receiveDescribed(),
              "/quellvar/error ,ss /quellvar/song/nobody/mute no song matches");
}

}  // namespace
