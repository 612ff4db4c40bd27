// The speed-rating sheet: the rating given before (loaded when the sheet opens), and a new
// rating sent as soon as a star is tapped; the sheet closes once the rating was stored.
#pragma once

#include <QtQml/qqmlregistration.h>

#include "app/screens/account/screen_state.h"

namespace velmora::account {

class SpeedRatingState : public velmora::account::ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int stars READ stars NOTIFY changed)
  Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)

 public:
  using ScreenState::ScreenState;

  int stars() const { return stars_; }
  bool submitting() const { return submitting_; }
  bool loading() const { return loading_; }

  // A tap on star `n` (1 to 5).
  Q_INVOKABLE void submitRating(int n);
  QCoro::Task<> loadRating();
  QCoro::Task<> submit(int n);

 signals:
  // The rating was stored: the sheet closes itself.
  void closeRequested();

 protected:
  void onAttached() override;

 private:
  int stars_ = 0;
  bool submitting_ = false;
  bool loading_ = true;
};

}  // namespace velmora::account
