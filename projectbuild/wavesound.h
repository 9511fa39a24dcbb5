#pragma once
// The sounds of the make and the download: a wave file played by name, asynchronously. The audio
// library is a plugin beside this library, loaded on the first sound, so that start-up never pays
// for it; without the file, the plugin or an audio device the sound is silent and nothing waits.

#include <functional>
#include <string>

enum class WaveResult
{
    NoFile,   // no such file: nothing played
    NoPlayer, // the file is there but the sound plugin is not
    Queued,   // handed to the player (still silent when there is no audio device)
};

// Plays the file (a bare name is looked for in the current folder) without waiting for it.
WaveResult PlayWaveFile(const std::string &fileName);

// Tells of every file handed on to be played, with its path; the tests use it to see which
// sound a step asks for. An empty function removes the observer.
void SetWaveFileObserver(std::function<void(const std::string &path)> observer);
