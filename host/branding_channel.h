// The title channel "tarnwick/branding": the app sets the main window's title with "setTitle"
// and the localized application name.
#pragma once

class QWindow;

namespace velmora::engine {
struct MethodCall;
class MethodResult;
}  // namespace velmora::engine

namespace velmora::host {

inline constexpr char kBrandingChannel[] = "tarnwick/branding";

// Answers one call, exactly once, before returning:
//   "setTitle" with a non-empty UTF-8 text: sets the window title (when there is a window),
//       success with no value;
//   a missing, non-text or empty argument: "invalid_title" / "A title is required";
//   a text that is not valid UTF-8: "invalid_title" / "Invalid UTF-8 title";
//   any other method: not implemented.
// On an error the title is left as it was.
void AnswerBrandingCall(const engine::MethodCall& call, engine::MethodResult& result,
                        QWindow* window);

}  // namespace velmora::host
