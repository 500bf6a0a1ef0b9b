/*
 * Runs the tour as a chain of scheduler callbacks. start() and advance() choose the chapter and
 * step, showCurrentStep() posts runStep(), and that leads through the step's preparation and
 * waitForAnchor() to present(). A step with waitsFor then polls in waitLoop() until its condition
 * holds, while other steps rest until a button or key calls advance() or stop(). The links carry
 * the generation they began with, and leaving a step bumps generation_ and cancels timers_, so an
 * old chain breaks off. Moving past the last chapter leaves no current step, which ends the tour.
 */
#include "Tour/Model/Tour.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

#include <array>

namespace calverin::app {

namespace {

// Both conversions and the order of allTourSpots() come from this table. A spot without a row here
// would get an empty raw value and could not be found by name.
constexpr std::array<std::pair<TourSpot, std::string_view>, 10> kSpots = {{
    {TourSpot::takeTour, "takeTour"},
    {TourSpot::progress, "progress"},
    {TourSpot::page, "page"},
    {TourSpot::handling, "handling"},
    {TourSpot::export_, "export"},
    {TourSpot::batchDocuments, "batchDocuments"},
    {TourSpot::batchMap, "batchMap"},
    {TourSpot::batchExport, "batchExport"},
    {TourSpot::officeWorkbench, "officeWorkbench"},
    {TourSpot::officeMode, "officeMode"},
}};

QString button(const char* text, const char* comment) { return QCoreApplication::translate("Tour", text, comment); }

}  // namespace

std::string_view rawValue(TourSpot spot) noexcept {
  for (const auto& [value, raw] : kSpots)
    if (value == spot) return raw;
  return {};
}

std::optional<TourSpot> tourSpotFromRaw(std::string_view raw) noexcept {
  for (const auto& [value, name] : kSpots)
    if (name == raw) return value;
  return std::nullopt;
}

bool spotHasRing(TourSpot spot) noexcept {
  switch (spot) {
    case TourSpot::takeTour:
    case TourSpot::handling:
    case TourSpot::export_:
    case TourSpot::batchExport:
    case TourSpot::officeMode:
      return true;
    default:
      return false;
  }
}

const std::vector<TourSpot>& allTourSpots() {
  static const std::vector<TourSpot> all = [] {
    std::vector<TourSpot> spots;
    for (const auto& entry : kSpots) spots.push_back(entry.first);
    return spots;
  }();
  return all;
}

// The application object must exist before the first call, because its instance is taken once as
// the parent.
Tour& Tour::shared() {
  // Built on first use on the main thread; lives as long as the application object.
  static QtScheduler* scheduler = new QtScheduler(QCoreApplication::instance());
  static Tour* tour = new Tour(*scheduler, QCoreApplication::instance());
  return *tour;
}

Tour::Tour(Scheduler& scheduler, QObject* parent) : QObject(parent), scheduler_(scheduler) {}

Tour::~Tour() {
  *life_ = false;
  // Timer callbacks hold a bare pointer to this object, so they are cancelled; a posted run cannot
  // be, and finds life_ expired instead.
  for (const auto id : timers_) scheduler_.cancel(id);
}

void Tour::later(Scheduler::Duration delay, std::function<void()> task) {
  // The callback has to know its own timer ID, which exists only after schedule() returns, so both
  // share this cell.
  auto id = std::make_shared<Scheduler::TimerID>(0);
  std::weak_ptr<bool> life = life_;
  *id = scheduler_.schedule(delay, [this, life, id, task = std::move(task)] {
    if (life.expired()) return;
    // Taken off the list before the task runs, since the task may stop the tour or add a new
    // timer.
    std::erase(timers_, *id);
    task();
  });
  timers_.push_back(*id);
}

void Tour::setRinged(std::optional<TourSpot> spot) {
  if (ringed_ == spot) return;
  ringed_ = spot;
  emit ringedChanged();
}

void Tour::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  emit isRunningChanged();
}

void Tour::start(std::vector<TourChapter> chapters) {
  stop();
  chapters_ = std::move(chapters);
  chapter_ = 0;
  index_ = 0;
  // With no chapters the tour is not marked as running, and the posted run finds no step and
  // stops.
  setRunning(!chapters_.empty());
  showCurrentStep();
}

void Tour::stop() {
  ++generation_;
  for (const auto id : timers_) scheduler_.cancel(id);
  timers_.clear();
  hideCard();
  chapters_.clear();
  setRunning(false);
}

void Tour::hideCard() {
  setRinged(std::nullopt);
  shownTitle_.reset();
  shownRequest_.reset();
  if (cardShown_) {
    // Cleared before the stage hides, so that if the closing were reported to cardClosedByItself()
    // meanwhile, it would return at once and not stop the tour.
    cardShown_ = false;
    if (stage_) stage_->hide();
    emit cardChanged();
  }
}

std::optional<TourStep> Tour::currentStep() const {
  if (chapter_ < 0 || chapter_ >= static_cast<int>(chapters_.size())) return std::nullopt;
  const auto& steps = chapters_[static_cast<std::size_t>(chapter_)].steps;
  if (index_ < 0 || index_ >= static_cast<int>(steps.size())) return std::nullopt;
  return steps[static_cast<std::size_t>(index_)];
}

void Tour::advance(int by) {
  if (chapter_ < 0 || chapter_ >= static_cast<int>(chapters_.size())) return;
  index_ += by;
  // Going back stops at the chapter's first step. Forward, a chapter of 4 steps at index 3 moves
  // to index 0 of the next chapter.
  if (index_ < 0) index_ = 0;
  if (index_ >= static_cast<int>(chapters_[static_cast<std::size_t>(chapter_)].steps.size())) {
    ++chapter_;
    index_ = 0;
  }
  showCurrentStep();
}

void Tour::showCurrentStep() {
  // Covers what cancelling timers cannot reach: after two calls in a row, the first posted run
  // holds an old number and does nothing.
  ++generation_;
  for (const auto id : timers_) scheduler_.cancel(id);
  timers_.clear();
  const std::uint64_t generation = generation_;
  // Posted, as a new task would start: a button's action returns before the next step runs.
  std::weak_ptr<bool> life = life_;
  scheduler_.post([this, life, generation] {
    if (life.expired() || !alive(generation)) return;
    runStep(generation);
  });
}

std::function<bool()> Tour::stepAlive() {
  std::weak_ptr<bool> life = life_;
  // Taken at the time of the call, so a preparation must ask for this while its own step is
  // running. life is tested first because alive() reads a member.
  const std::uint64_t generation = generation_;
  return [this, life, generation] { return !life.expired() && alive(generation); };
}

void Tour::runStep(std::uint64_t generation) {
  hideCard();
  const auto step = currentStep();
  if (!step) {
    stop();
    return;
  }
  // The step is captured by copy, as the preparation may answer after stop() has cleared
  // chapters_. An answer of false ends the whole tour, not just this step.
  auto afterPrepare = [this, generation, step = *step](bool ready) {
    if (!alive(generation)) return;
    if (!ready) {
      stop();
      return;
    }
    waitForAnchor(step.spot, 0, generation, [this, generation, step](std::optional<TourSpot> anchor) {
      if (!alive(generation)) return;
      present(step, anchor);
      if (step.waitsFor) waitLoop(generation, step);
    });
  };
  if (step->prepare) {
    step->prepare(*this, std::move(afterPrepare));
  } else {
    afterPrepare(true);
  }
}

// Looks for the spot 20 times, 0.1 s apart (checks 0 to 19). After the last failed look it pauses
// once more and then answers with none, about 2 s in all, so the card still comes up without its
// spot.
void Tour::waitForAnchor(std::optional<TourSpot> spot, int checks, std::uint64_t generation,
                         std::function<void(std::optional<TourSpot>)> found) {
  if (!spot) {
    found(std::nullopt);
    return;
  }
  if (checks < anchorChecks && stage_ && stage_->anchorReady(*spot)) {
    found(spot);
    return;
  }
  const bool gaveUp = checks + 1 >= anchorChecks;
  later(anchorPause, [this, spot, checks, generation, gaveUp, found] {
    if (!alive(generation)) return;
    if (gaveUp) {
      found(std::nullopt);
      return;
    }
    waitForAnchor(spot, checks + 1, generation, found);
  });
}

void Tour::present(const TourStep& step, std::optional<TourSpot> anchor) {
  TourEdge edge = TourEdge::minY;
  bool inside = true;
  if (anchor) {
    // step.edge counts only for a card beside its spot; one inside a spot uses minX, and one
    // without a spot sits inside at minY.
    edge = step.inside ? TourEdge::minX : step.edge;
    inside = step.inside;
  }
  std::optional<QString> header;
  if (chapter_ >= 0 && chapter_ < static_cast<int>(chapters_.size()))
    header = chapters_[static_cast<std::size_t>(chapter_)].title;
  std::optional<QString> hint;
  if (step.waitsFor) hint = step.waitsFor->hint;
  const TourCard card = step.card ? step.card() : TourCard{};
  showCard(card, anchor, edge, inside, header, position(step), hint, buttons(step));
}

void Tour::showCard(const TourCard& card, std::optional<TourSpot> anchor, TourEdge edge, bool inside,
                    std::optional<QString> header, std::optional<std::pair<int, int>> position,
                    std::optional<QString> hint, std::vector<TourButton> buttons) {
  hideCard();
  if (!stage_) return;
  TourCardRequest request;
  request.card = card;
  request.spot = anchor;
  request.edge = edge;
  request.inside = inside;
  request.header = std::move(header);
  request.position = position;
  request.hint = std::move(hint);
  for (const auto& b : buttons) request.buttons.push_back(b.title);
  // A hint means the step waits for an action, so Return must not press its last button, Skip.
  request.hasDefault = !request.hint.has_value();
  const TourStage::Placement placement = stage_->show(request);
  // Nothing counts as shown here, so for a waiting step waitLoop() tries again at its next round.
  if (placement == TourStage::Placement::none) return;
  // The stage could not use the spot, so the request is rewritten to match what is on screen;
  // without a spot, no ring is set below.
  if (placement == TourStage::Placement::content) {
    request.spot.reset();
    request.edge = TourEdge::minY;
    request.inside = true;
  }
  shownSpot_ = request.spot;
  shownTitle_ = card.title;
  shownButtons_ = std::move(buttons);
  shownHasDefault_ = request.hasDefault;
  shownRequest_ = request;
  cardShown_ = true;
  if (!request.inside && request.spot) setRinged(request.spot);
  emit cardChanged();
}

void Tour::press(int button) {
  if (button < 0 || button >= static_cast<int>(shownButtons_.size())) return;
  // The action may replace the buttons; run a copy.
  const auto action = shownButtons_[static_cast<std::size_t>(button)].action;
  if (action) action();
}

bool Tour::handleKey(Key key, const KeyContext& context) {
  if (!context.noModifiers || !cardShown_ || !context.windowExists || context.windowHasSheet || context.windowIsSheet)
    return false;
  switch (key) {
    case Key::returnKey:
    case Key::enter:
      if (!shownHasDefault_) return false;
      // The last button is the default, so the order in buttons() matters: Back, Next presses
      // Next, and Done, Continue presses Continue.
      if (!shownButtons_.empty()) press(static_cast<int>(shownButtons_.size()) - 1);
      return true;
    case Key::escape:
      stop();
      return false;  // the window still gets its Escape
    case Key::other:
      return false;
  }
  return false;
}

void Tour::cardClosedByItself() {
  if (!cardShown_) return;
  // The stage is not told to hide, since the card has already gone.
  cardShown_ = false;
  shownRequest_.reset();
  setRinged(std::nullopt);
  emit cardChanged();
  if (!running_) return;
  const auto step = currentStep();
  // A step that waits for an action shows its card again from its waiting loop.
  if (step && step->waitsFor) return;
  stop();
}

std::optional<std::pair<int, int>> Tour::position(const TourStep& step) const {
  if (!step.counted) return std::nullopt;
  if (chapter_ < 0 || chapter_ >= static_cast<int>(chapters_.size())) return std::nullopt;
  const auto& steps = chapters_[static_cast<std::size_t>(chapter_)].steps;
  int upTo = 0;
  int all = 0;
  // In a chapter of two counted steps and an uncounted closing card, index 0 gives (1, 2) and
  // index 1 gives (2, 2).
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    if (!steps[static_cast<std::size_t>(i)].counted) continue;
    ++all;
    if (i <= index_) ++upTo;
  }
  return std::make_pair(upTo, all);
}

std::vector<TourButton> Tour::buttons(const TourStep& step) {
  std::vector<TourButton> result;
  // Button actions are copied out and may be kept, so they hold a guarded pointer and do nothing
  // once the tour is gone.
  QPointer<Tour> self(this);
  const auto move = [self](int by) {
    return [self, by] {
      if (self) self->advance(by);
    };
  };
  const auto end = [self] {
    if (self) self->stop();
  };
  const auto& steps = chapters_.empty() || chapter_ >= static_cast<int>(chapters_.size())
                          ? std::vector<TourStep>{}
                          : chapters_[static_cast<std::size_t>(chapter_)].steps;
  // A step that waited for an action cannot be returned to.
  if (index_ >= 1 && index_ - 1 < static_cast<int>(steps.size()) &&
      !steps[static_cast<std::size_t>(index_ - 1)].waitsFor && step.counted) {
    result.push_back({button("Back", "A tour card's button"), move(-1)});
  }
  // An uncounted step is treated as a closing card: with another chapter to come it offers Done
  // and Continue, in the last chapter only Done.
  if (step.waitsFor) {
    result.push_back({button("Skip", "A tour card's button: go on without doing the step"), move(1)});
  } else if (step.counted) {
    result.push_back({button("Next", "A tour card's button"), move(1)});
  } else if (chapter_ + 1 < static_cast<int>(chapters_.size())) {
    result.push_back({button("Done", "A tour card's button"), end});
    result.push_back({button("Continue", "A tour card's button: on to the next chapter"), move(1)});
  } else {
    result.push_back({button("Done", "A tour card's button"), end});
  }
  return result;
}

void Tour::waitLoop(std::uint64_t generation, TourStep step) {
  if (!alive(generation)) return;
  // Tested before the card is looked at, so a condition that already holds moves on at once.
  // Without a condition, the step lasts until a button, key or closing ends it.
  if (step.waitsFor->condition && step.waitsFor->condition()) {
    advance(1);
    return;
  }
  if (stage_) {
    if (stage_->sheetAttached(step.spot)) {
      // The card would stand over the sheet; it comes back when the sheet goes.
      if (cardShown_) hideCard();
    } else if (!cardShown_) {
      // Looks once for the spot instead of going through waitForAnchor(); if it is not registered,
      // the card returns without it.
      const std::optional<TourSpot> anchor =
          step.spot && stage_->anchorRegistered(*step.spot) ? step.spot : std::nullopt;
      present(step, anchor);
    }
  }
  later(pollInterval, [this, generation, step] { waitLoop(generation, step); });
}

void Tour::waitUntil(std::function<std::optional<bool>()> probe, std::function<void(bool)> done) {
  // The deadline is fixed here as a point in time, so later rounds do not extend it. The first
  // probe runs inside this call, so done may be called before it returns.
  poll(std::move(probe), std::move(done), generation_,
       scheduler_.now() + std::chrono::duration_cast<Scheduler::Clock::duration>(preparationDeadline));
}

void Tour::poll(std::function<std::optional<bool>()> probe, std::function<void(bool)> done, std::uint64_t generation,
                Scheduler::Clock::time_point deadline) {
  if (!alive(generation)) return;
  // An empty result means "not yet", while false is an answer and ends the wait. Probing before
  // the deadline test lets an answer in the last round still count.
  if (const auto answer = probe()) {
    done(*answer);
    return;
  }
  if (scheduler_.now() >= deadline) {
    done(false);
    return;
  }
  later(pollInterval, [this, probe, done, generation, deadline] { poll(probe, done, generation, deadline); });
}

}  // namespace calverin::app
