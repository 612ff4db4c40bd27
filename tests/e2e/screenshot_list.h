// What the screenshot program renders: one entry per page or sheet, in the order of the contact
// sheet. Each screen adds its pages and sheets to screenshotList() in screenshot_list.cpp.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace velmora::e2e {

class AppHarness;

struct Shot {
  QString name;       // the file name without ".png": "shop", "wallet-withdraw-sheet"
  QString location;   // where to go first ("" stays where the previous shot left the app)
  bool push = false;  // push the location over the current page instead of going to it
  // Runs after the location is shown (open a sheet, fill a form); may be empty.
  std::function<void(AppHarness&)> prepare;
  // Runs after the picture (close the sheet); may be empty.
  std::function<void(AppHarness&)> cleanup;
  // A window size of its own (the narrow layouts); empty: the app's default.
  QSize windowSize;
};

const std::vector<Shot>& screenshotList();

// Brings the app to what the shot shows: the window at the shot's size, its location, then its
// prepare step, each let settle.
void enterShot(AppHarness& app, const Shot& shot);
// Runs the shot's cleanup step and lets it settle.
void leaveShot(AppHarness& app, const Shot& shot);

}  // namespace velmora::e2e
