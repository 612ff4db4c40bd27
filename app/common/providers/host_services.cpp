/*
 * Carries share, clipboard and image-saving requests to the host over method channels. A request
 * enters through a HostServices method, which runs the stored backend or, when that slot is empty,
 * answers with a fixed fallback. attach fills the three slots with coroutines that pack the
 * arguments, await callHost and turn the host's answer into plain values. The slots are shared by
 * the whole process, so a later attach, setBackends or reset changes what the next request does.
 */
#include "app/common/providers/host_services.h"

#include <QDebug>
#include <memory>

#include "app/common/async/shared_future.h"
#include "engine/method_channel.h"

namespace velmora::common {

namespace {

constexpr char kShareChannel[] = "tarnwick/share";
constexpr char kGalleryChannel[] = "tarnwick/gallery_saver";

// Gives an empty text both for a missing field and for one of another type, so callers need no
// null check.
std::string textOf(const engine::EncodableValue* v) {
  const std::string* s = v ? v->getIf<std::string>() : nullptr;
  return s ? *s : std::string();
}

}  // namespace

QCoro::Task<engine::MethodResponse> callHost(engine::BinaryMessenger* messenger,
                                             std::string channel, std::string method,
                                             engine::EncodableValue arguments) {
  // A messenger whose engine is gone answers nothing: the call fails at once instead of waiting.
  if (!messenger->alive()) co_return engine::MethodResponse::notImplemented();
  Completer<engine::MethodResponse> done;
  // The callback below holds a reference to the channel as well, so the channel outlives this
  // scope and is still there when the answer comes. Completing done is what lets the waiting
  // coroutine go on.
  auto holder = std::make_shared<engine::MethodChannel>(messenger, std::move(channel));
  holder->invokeMethod(
      method, arguments,
      [done, holder](const engine::MethodResponse& response) mutable { done.complete(response); });
  auto waiting = done.future().wait();
  co_return co_await waiting;
}

HostServices& HostServices::instance() {
  static HostServices services;
  return services;
}

void HostServices::setBackends(ShareBackend share, CopyBackend copy, SaveBackend save) {
  share_ = std::move(share);
  copy_ = std::move(copy);
  save_ = std::move(save);
}

// Empty functions bring the fallbacks of the request methods back.
void HostServices::reset() { setBackends({}, {}, {}); }

void HostServices::attach(engine::BinaryMessenger* engineMessenger) {
  if (engineMessenger == nullptr) return;
  // The messenger's safe handle: these services outlive the engine (they are the process's).
  std::shared_ptr<engine::BinaryMessenger> handle = engineMessenger->shared();
  // The captured handle lives in the stored function object, not in the coroutine's frame, and
  // replacing the backend destroys it. Read it only before the first co_await, as here; text is a
  // by-value parameter and stays valid for the whole run.
  share_ = [handle](QString text) -> QCoro::Task<std::vector<ShareTarget>> {
    engine::EncodableMap args{
        {engine::EncodableValue("text"), engine::EncodableValue(text.toStdString())}};
    auto calling = callHost(handle.get(), kShareChannel, "share", engine::EncodableValue(args));
    const engine::MethodResponse answer = co_await calling;
    std::vector<ShareTarget> targets;
    // A failed call and an answer without a list both give no targets, unlike a missing backend,
    // which still offers "copy".
    if (answer.kind != engine::MethodResponse::Kind::Success) co_return targets;
    const engine::EncodableValue* list = answer.value.find("targets");
    const auto* items = list ? list->getIf<engine::EncodableList>() : nullptr;
    if (items == nullptr) co_return targets;
    // An entry that lacks "id" or "url" is kept with an empty text in that field.
    for (const engine::EncodableValue& item : *items)
      targets.push_back({QString::fromStdString(textOf(item.find("id"))),
                         QString::fromStdString(textOf(item.find("url")))});
    co_return targets;
  };
  copy_ = [handle](QString text) -> QCoro::Task<bool> {
    auto calling = callHost(handle.get(), kShareChannel, "copyToClipboard",
                            engine::EncodableValue(text.toStdString()));
    const engine::MethodResponse answer = co_await calling;
    co_return answer.kind == engine::MethodResponse::Kind::Success;
  };
  save_ = [handle](QByteArray png, QString name) -> QCoro::Task<SavedImage> {
    engine::EncodableMap args{
        {engine::EncodableValue("bytes"),
         engine::EncodableValue(std::vector<uint8_t>(png.begin(), png.end()))},
        {engine::EncodableValue("name"), engine::EncodableValue(name.toStdString())}};
    auto calling =
        callHost(handle.get(), kGalleryChannel, "saveImage", engine::EncodableValue(args));
    const engine::MethodResponse answer = co_await calling;
    SavedImage out;
    // Exactly one side is filled: path on success, otherwise errorCode, with "save_failed"
    // standing in when the host names no code.
    if (answer.kind == engine::MethodResponse::Kind::Success)
      out.path = QString::fromStdString(textOf(answer.value.find("path")));
    else
      out.errorCode = answer.errorCode.empty() ? QStringLiteral("save_failed")
                                               : QString::fromStdString(answer.errorCode);
    co_return out;
  };
}

QCoro::Task<std::vector<ShareTarget>> HostServices::shareTargets(QString text) {
  if (!share_) co_return std::vector<ShareTarget>{{QStringLiteral("copy"), QString()}};
  auto asking = share_(text);
  co_return co_await asking;
}

QCoro::Task<bool> HostServices::copyToClipboard(QString text) {
  if (!copy_) co_return false;
  auto copying = copy_(text);
  co_return co_await copying;
}

QCoro::Task<SavedImage> HostServices::saveImage(QByteArray png, QString name) {
  if (!save_) co_return SavedImage{std::nullopt, QStringLiteral("save_failed")};
  auto saving = save_(png, name);
  co_return co_await saving;
}

}  // namespace velmora::common
