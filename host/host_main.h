// The program's entry: the first window title, the arguments handed to the app, and the run of
// the main window and event loop.
#pragma once

#include <QIcon>
#include <QString>
#include <string>
#include <vector>

namespace velmora::host {

// The user's UI language as a locale tag ("zh-CN", "en_US.UTF-8", ...), the first of the
// desktop's UI languages (LANGUAGE, then LC_ALL/LC_MESSAGES/LANG).
QString UserUiLanguage();

// Whether a locale tag names Chinese, of any script or region.
bool IsChineseLanguageTag(const QString& tag);

// "维墨拉" for a Chinese UI language, "Velmora" for any other. The app replaces it later.
QString FirstWindowTitle(const QString& uiLanguage);

// The arguments after the program name, in order; one that is not valid UTF-8 becomes an empty
// text in its place.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, const char* const* argv);

// The application icon from the app's asset folder (the logo in its sizes); null when the
// folder holds none.
QIcon ApplicationIcon(const QString& assetsFolder);

// Called first thing, before any thread starts. The C library gives each thread that allocates
// an arena of its own (up to eight per core) and keeps what is freed in each; with the window's
// threads (QML loading, picture decoding, the network) every arena held free memory of its own
// and the resident set crept up over a long session far more than the memory in use did. Two
// arenas keep that free memory shared.
void LimitAllocatorArenas();

// The user whose session this copy belongs to: for a copy relaunched through the elevation
// helper, the user who asked for it; otherwise the real user.
unsigned SessionUserId();

// Runs the program: returns 1 when the main window (or the engine inside it) cannot be created;
// otherwise ends the process with exit code 0 once the window is closed and does not return.
int HostMain(int argc, char** argv);

}  // namespace velmora::host
