#include "screen/screen_clock.h"

#include "platform/text_toolkit.h"

namespace korvelin {

std::string ClockText(int hour, int minute, int second) {
  const int shown_hour = hour % 12 == 0 ? 12 : hour % 12;
  return TwoDigits(shown_hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second) + (hour >= 12 ? "pm" : "am");
}

void ScreenClock::operator()(int row, int column, uint8_t attribute, int /*page*/, int on) {
  if (on == 0) {
    Stop();
    return;
  }
  if (on != 1) return;
  row_ = row;
  column_ = column;
  attribute_ = attribute;
  const LocalDateTime now = console_.clock().Now();
  hour_ = now.hour;
  minute_ = now.minute;
  second_ = now.second;
  started_ms_ = console_.clock().SteadyMilliseconds();
  seconds_counted_ = 0;
  AddSeconds(1);  // the start runs one tick at once
  Draw();
  if (!installed_) {
    hook_ = console_.AddIdleHook([this] { Tick(); });
    installed_ = true;
  }
}

void ScreenClock::Stop() {
  if (!installed_) return;
  console_.RemoveIdleHook(hook_);
  installed_ = false;
}

void ScreenClock::Tick() {
  if (!installed_) return;
  const int64_t elapsed = (console_.clock().SteadyMilliseconds() - started_ms_) / kSecondMs;
  if (elapsed <= seconds_counted_) return;
  AddSeconds(elapsed - seconds_counted_);
  seconds_counted_ = elapsed;
  Draw();
}

void ScreenClock::AddSeconds(int64_t seconds) {
  constexpr int64_t kDay = 24 * 60 * 60;
  const int64_t total = (hour_ * 3600 + minute_ * 60 + second_ + seconds % kDay) % kDay;
  hour_ = static_cast<int>(total / 3600);
  minute_ = static_cast<int>(total / 60 % 60);
  second_ = static_cast<int>(total % 60);
}

void ScreenClock::Draw() {
  text_ = ClockText(hour_, minute_, second_);
  console_.PutText(row_, column_, text_, attribute_);
}

}  // namespace korvelin
