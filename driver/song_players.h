// One player thread per song: it announces the song, plays its root as many times as the loop
// count says (1000: until stopped), then announces its end, and wakes the console loop when it
// has finished (threads: driver/program_state.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Song;
struct PlayerSlot;

// Starts one player per song of lst_psongs, in playlist order. The player of the n-th song (from
// 1) seeds its thread's generator with streamSeed(sceneSeed, n) before its first pass.
void letsDance(std::uint32_t sceneSeed);

// The body of a player thread; song is the Song to play, as the first of the playlist. Always
// returns 0.
int threadPlay(void* song);

// Plays song as the player of the song at songPosition in the playlist (from 0). Always returns 0.
int playSong(Song* song, int songPosition);

// Sets the stop flag and joins every player in start order.
void stopDance();

// True when every player that letsDance started has printed its " done" line. Main thread only.
bool allPlayersFinished();

// How many players letsDance started. Main thread only.
int startedPlayerCount();

// Forgets the players counted so far, started and finished, for a program (a test) that starts
// players more than once. Main thread only, while no player runs.
void resetPlayerCounts();

// How far the player of the song at position (in the scene, from 0) has come: passes played, and
// whether it has said it is done. For the control's status; any thread. Nothing is known past
// kReportedPlayers positions (0 passes, playing).
constexpr int kReportedPlayers = 4096;
int playerPasses(int songPosition);
bool playerEnded(int songPosition);

// What a reload does to the players, on the reloader's thread while they play (the main thread
// touches none of it until the reloader has stopped). A player takes a song handed over at the
// end of the pass it is playing, on its own thread, and lets the old one go.

// The players not removed, in start order, with their songs' names; a player whose song has ended
// by itself is among them.
std::vector<PlayerSlot*> scenePlayers();
const std::string& playerSongName(const PlayerSlot* player);
// The version of the song the player plays, or takes at its next pass's end when one is handed.
const Song* playerSong(const PlayerSlot* player);
// Hands song to the player, to take at the end of its pass; answers the song handed before and
// never taken, which no player ever walked (the caller deletes it), or null.
Song* handOverSong(PlayerSlot* player, Song* song);
// The player starts no note from now on and ends with its " done" line at the end of its pass;
// answers the song handed and never taken, as handOverSong does.
Song* removePlayer(PlayerSlot* player);
// Starts a player for song, which joins the scene now, with its "playing " line: the next song
// position, and its generator seeded from the scene's seed and that position as at start-up.
void startLatePlayer(Song* song, std::uint32_t sceneSeed);
// The songs players have let go whose every note has been made, and those of removed players that
// have ended (their threads joined): nothing reads them any more. waiting tells whether more are
// still to come.
std::vector<Song*> collectLetGoSongs(bool* waiting);
