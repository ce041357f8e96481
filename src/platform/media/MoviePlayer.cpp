#include "platform/media/MoviePlayer.h"

#include "platform/media/QtMoviePlayer.h"

namespace {
MoviePlayer::Factory& factory() {
  static MoviePlayer::Factory f;
  return f;
}
}  // namespace

MoviePlayer* MoviePlayer::create(QObject* parent) {
  if (factory()) return factory()(parent);
  return new QtMoviePlayer(parent);
}

void MoviePlayer::setFactory(Factory f) { factory() = std::move(f); }
