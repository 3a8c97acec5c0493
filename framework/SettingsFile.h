// The file that keeps a shell's lasting settings (LastingSettings,
// framework/Shell.h) from one run to the next: a small JSON object under the
// user's configuration folder, read when the program starts and written a
// moment after a change.
#pragma once

#include <string>

#include "framework/Shell.h"

// The folder of the settings file is named after the program.
extern const char* const kProgramName;

// $XDG_CONFIG_HOME/<program>/settings.json, or ~/.config/<program>/... when
// XDG_CONFIG_HOME is unset, empty or not absolute. Empty when neither that
// nor HOME is set: then nothing is read or written.
std::string settingsFilePath();

// Reads the file into *out. A missing file gives false quietly; a file that
// cannot be read, is not a settings document or holds a value out of range
// (whatever it holds: it may have been written by anyone) gives false and
// one message on standard output, also put in *said where given (for the
// window to show). A refused regular file is moved aside to PATH.bad, so
// that the first change of a setting does not overwrite it. *out is changed
// only on success; keys the file lacks keep the values *out had.
// The scene must be a row of the table.
bool readSettingsFile(const std::string& path, const TestRegistryEntry* entries, LastingSettings* out,
                      std::string* said = nullptr);
// The settings as a JSON document, and the document read back (false with a
// reason when it is not a good one).
std::string settingsToText(const LastingSettings& s);
bool settingsFromText(const std::string& text, const TestRegistryEntry* entries, LastingSettings* out,
                      std::string* why);
// Creates the folders as needed and writes the file safely, to a regular
// file or a new one only (a FIFO there is refused, never opened); false
// (with a message) when it could not.
bool writeSettingsFile(const std::string& path, const LastingSettings& s);

// Keeps the file up to date with the shell: Keep() once a frame writes the
// settings once they changed and then stayed unchanged for a moment (a
// window being dragged to a new size writes once), Flush() writes pending
// changes at once (before the program ends).
class SettingsKeeper {
public:
    // An empty path keeps nothing. The shell must outlive the keeper's use.
    void Start(const std::string& path, const Shell& shell, const LastingSettings& written);
    void Keep();
    void Flush();
    const std::string& Path() const { return m_path; }

    static const int kQuietFrames = 30;

private:
    LastingSettings lastingNow() const;

    std::string m_path;
    const Shell* m_shell = nullptr;
    LastingSettings m_written;  // as last written or read
    LastingSettings m_pending;  // changed, waiting to stay so for a moment
    int m_quietFrames = 0;
};
