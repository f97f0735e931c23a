// Reloading the playlist while the scene plays. A reload is asked for by SIGUSR1 (with or without
// --watch) or, with --watch, by a change of the playlist or of a sound file the scene names; the
// changes of 150 ms make one reload, and a request during a reload makes one more after it.
//
// A reload loads the playlist as start-up does (scene_loading.h) on the reloader's own thread,
// while the players play on. When anything fails, nothing changes: the diagnostics and a line
// saying the playlist was not reloaded go to standard error. A playlist that holds no song fails
// too (start-up plays one), and one that is no regular file is refused without being opened in a
// way that waits, so no reload holds the stop back. Otherwise the new songs are matched
// with the playing ones by name (among songs of one name, by order): a song unchanged in text,
// play parameters and samples plays on untouched; a changed one takes its new tree at the end of
// its pass (song_players.h); a new one starts; a missing one stops at the end of its pass. The
// songs and samples let go are freed once nothing plays them. One line on standard error sums up
// each reload.
//
// Threads: openReloadSignal, startReloads and stopReloads on the main thread; everything else on
// the reloader's, which alone touches the players, the songs and the bank while it runs.
#pragma once

#include <functional>
#include <string>

struct Scene;

// Installs SIGUSR1's handler, which asks for a reload, early, so that the signal never ends the
// program as its default does.
void openReloadSignal();

// --watch: starts watching the playlist at path and the sound files the started-up scene names,
// before any song plays, so that no save after the first note is missed.
void watchScene(const Scene& scene, const std::string& path);

// From the next request on, a reload asked for by SIGUSR1 or --watch calls route (on the reloader's
// thread) instead, which has it carried out by reloadNow: a steered scene logs its reloads as
// commands. Before startReloads.
void routeReloads(std::function<void()> route);
// Reloads at once, whatever the route. Any thread.
void reloadNow();
// Starts the reloader once the players play, for the playlist at path; it changes the songs and
// players of scene until stopReloads. A reloader whose thread cannot start says so on standard
// error, and the scene plays without reloads.
void startReloads(Scene* scene, const std::string& path);

// Stops the reloader (a reload being built is abandoned at its next sound) and frees what it
// still held; the players and the scene's songs are left to cleanUp. Nothing when not started.
void stopReloads();
