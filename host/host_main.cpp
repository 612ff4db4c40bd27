#include "host/host_main.h"

#include <pwd.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>
#include <cstdio>
#include <cstdlib>

#include "engine/project.h"
#include "host/engine_host_window.h"
#include "host/host_log.h"
#include "host/service/elevation.h"
#include "host/single_instance.h"
#include "host/utf8.h"

namespace velmora::host {
namespace {

// Placement in 96-DPI units; the origin picks the screen, origin and size are the rectangle
// only when the screen cannot be measured.
constexpr PixelPoint kWindowOrigin{10, 10};
constexpr PixelSize kWindowSize{1165, 720};

// A window system to talk to: X11, Wayland, or a platform chosen explicitly (offscreen, ...).
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  }
  return false;
}

// How long a copy relaunched through the elevation helper waits for the copy that started it to
// end (that one ends half a second after the start, or at its shutdown watchdog).
constexpr int kEarlierCopyEndsMs = 10000;

QString UserHomeFolder(unsigned uid) {
  // The account's own home, not $HOME: an elevated copy runs with the administrator's.
  if (const passwd* account = ::getpwuid(uid); account != nullptr && account->pw_dir != nullptr)
    return QFile::decodeName(account->pw_dir);
  return {};
}

}  // namespace

QIcon ApplicationIcon(const QString& assetsFolder) {
  QIcon icon;
  for (const char* name : {"logo.svg", "logo.png"}) {
    const QString path = assetsFolder + QLatin1Char('/') + QLatin1String(name);
    if (QFileInfo(path).isFile()) icon.addFile(path);
  }
  return icon;
}

unsigned SessionUserId() {
  if (::geteuid() == 0) {
    // pkexec names the user who asked for the elevated copy.
    bool ok = false;
    const unsigned asker = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    if (ok) return asker;
  }
  return ::getuid();
}

QString UserUiLanguage() { return QLocale::system().uiLanguages().value(0); }

bool IsChineseLanguageTag(const QString& tag) {
  qsizetype end = 0;
  while (end < tag.size() && tag[end].isLetter()) ++end;
  return tag.first(end).compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0;
}

QString FirstWindowTitle(const QString& uiLanguage) {
  return IsChineseLanguageTag(uiLanguage) ? QStringLiteral("\u7EF4\u58A8\u62C9")
                                          : QStringLiteral("Velmora");
}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  if (argv == nullptr) return arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(ArgumentToUtf8(argv[i]));
  return arguments;
}

void LimitAllocatorArenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
#endif
}

int HostMain(int argc, char** argv) {
  LimitAllocatorArenas();
  // There is no console to attach to and no COM apartment on this platform: the standard
  // streams are already those of the terminal that started us, if any.

  // Taken before Qt removes the options it understands, so the app sees the command line as is.
  std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);

  // Qt gives up on a missing display by aborting; no display means no window, so say so and end
  // as for any window that cannot be created.
  if (!HasDisplay()) {
    HostLogError(
        QStringLiteral("[Window] no display to open the window on (DISPLAY, "
                       "WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)"));
    return 1;
  }

  QQuickStyle::setStyle(QStringLiteral("Material"));
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Velmora"));
  QGuiApplication::setOrganizationName(QStringLiteral("Tarnwick"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.tarnwick.velmora"));
  // The main window decides when the loop ends (quit on close), not the last hidden window.
  QGuiApplication::setQuitOnLastWindowClosed(false);

  // One copy per session: a second launch hands over to the running one and ends.
  const bool elevatedRelaunch = qEnvironmentVariableIsSet(kElevatedRelaunchVariable);
  // The elevated copy gets the user's runtime folder passed on with the display variables.
  const unsigned sessionUser = SessionUserId();
  QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtimeFolder.isEmpty())
    runtimeFolder = QStringLiteral("/run/user/") + QString::number(sessionUser);
  const QString lockFolder = SingleInstance::sessionFolder(
      sessionUser, runtimeFolder, QDir::tempPath(), UserHomeFolder(sessionUser));
  SingleInstance instance(lockFolder, QStringLiteral("com.tarnwick.velmora"),
                          QStringLiteral("/tmp"), sessionUser);
  switch (
      instance.claim(elevatedRelaunch ? std::optional<int>(kEarlierCopyEndsMs) : std::nullopt)) {
    case SingleInstance::Role::Primary:
      break;
    case SingleInstance::Role::HandedOver:
      HostLog(QStringLiteral("[Window] already running: the running copy shows its window"));
      return 0;
    case SingleInstance::Role::Failed:
      if (!elevatedRelaunch) {
        HostLogError(QStringLiteral("[Window] ") + instance.failure());
        return 1;
      }
      // The copy that asked for elevation is ending; this one runs on without the guard.
      HostLogError(QStringLiteral("[Window] could not take over the single-copy lock: ") +
                   instance.failure());
      break;
  }

  engine::EngineProject project = engine::EngineProject::fromFolder(QStringLiteral("data"));
  project.entrypointArguments = std::move(arguments);
  auto window = std::make_unique<EngineHostWindow>(project);
  if (!window->Create(FirstWindowTitle(UserUiLanguage()), kWindowOrigin, kWindowSize)) {
    window.reset();
    return 1;
  }
  window->SetQuitOnClose(true);
  QObject::connect(&instance, &SingleInstance::showRequested, window.get(), [w = window.get()] {
    HostLog(QStringLiteral("[Window] a second launch asked for the window"));
    w->Raise();
  });
  QGuiApplication::exec();

  // The window's shutdown already ran when it was closed; end at once, tearing nothing down but
  // the single-copy socket and lock, which a next launch would otherwise find left behind.
  instance.release();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace velmora::host
