#pragma once
// The guided tour's controller: runs chapters of steps, one at a time. For each step it gets the
// app ready, waits for the step's spot to come on screen, shows the card there and then waits for
// a button, a key or the action the step asks for. Main thread only; time comes from a scheduler
// so that tests move it by hand, and a generation number makes every callback of a step that was
// left do nothing.
#include "Common/Model/Scheduler.h"
#include "Tour/Model/TourStage.h"
#include "Tour/Model/TourTypes.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace calverin::app {

class Tour : public QObject {
  Q_OBJECT
public:
  static constexpr Scheduler::Duration anchorPause{0.1};
  static constexpr int anchorChecks = 20;
  static constexpr Scheduler::Duration pollInterval{0.25};
  static constexpr Scheduler::Duration preparationDeadline{900.0};

  enum class Key { returnKey, enter, escape, other };
  // What the key filter knows of a key press.
  struct KeyContext {
    bool noModifiers = true;  // none of Shift, Control, Alt, Meta held
    bool windowExists = true;
    bool windowHasSheet = false;
    bool windowIsSheet = false;
  };

  // The app's one tour, on the event loop's clock; its stage is set by the widgets.
  static Tour& shared();

  explicit Tour(Scheduler& scheduler, QObject* parent = nullptr);
  ~Tour() override;

  void setStage(TourStage* stage) { stage_ = stage; }
  TourStage* stage() const { return stage_; }
  Scheduler& scheduler() const { return scheduler_; }

  // How the app starts the tour (the Help menu); set once by the app shell.
  std::function<void()> begin;

  std::optional<TourSpot> ringed() const { return ringed_; }
  bool isRunning() const { return running_; }

  void start(std::vector<TourChapter> chapters);
  void stop();
  void advance(int by);
  std::optional<TourStep> currentStep() const;
  int chapterIndex() const { return chapter_; }
  int stepIndex() const { return index_; }
  const std::vector<TourChapter>& chapters() const { return chapters_; }
  void showCurrentStep();
  void hideCard();

  // Shows a card; whether it came up is seen in cardShown().
  void showCard(const TourCard& card, std::optional<TourSpot> anchor, TourEdge edge, bool inside,
                std::optional<QString> header, std::optional<std::pair<int, int>> position, std::optional<QString> hint,
                std::vector<TourButton> buttons);

  // What is on screen.
  bool cardShown() const { return cardShown_; }
  const std::optional<QString>& shownTitle() const { return shownTitle_; }
  std::optional<TourSpot> shownSpot() const { return shownSpot_; }
  const std::vector<TourButton>& shownButtons() const { return shownButtons_; }
  bool shownHasDefault() const { return shownHasDefault_; }
  const std::optional<TourCardRequest>& shownRequest() const { return shownRequest_; }

  // The card's buttons and close button.
  void press(int button);
  void closePressed() { stop(); }
  // Return, Enter and Escape while a card is up; true when the key is consumed.
  bool handleKey(Key key, const KeyContext& context);
  // The card went away without the tour asking (its window closed).
  void cardClosedByItself();

  // (n, m): counted steps up to the current one and in the whole chapter; none for a closing card.
  std::optional<std::pair<int, int>> position(const TourStep& step) const;
  std::vector<TourButton> buttons(const TourStep& step);

  // For preparations: calls `probe` now and every 0.25 s; `done` gets its first answer, or false
  // after 900 s. Nothing is called once the step has been left.
  void waitUntil(std::function<std::optional<bool>()> probe, std::function<void(bool)> done);
  // True while the step that called it is still the running one.
  std::function<bool()> stepAlive();

signals:
  void ringedChanged();
  void isRunningChanged();
  void cardChanged();

private:
  void runStep(std::uint64_t generation);
  void waitForAnchor(std::optional<TourSpot> spot, int checks, std::uint64_t generation,
                     std::function<void(std::optional<TourSpot>)> found);
  void present(const TourStep& step, std::optional<TourSpot> anchor);
  void waitLoop(std::uint64_t generation, TourStep step);
  void poll(std::function<std::optional<bool>()> probe, std::function<void(bool)> done, std::uint64_t generation,
            Scheduler::Clock::time_point deadline);
  // Runs `task` after `delay` unless the tour goes or stops first.
  void later(Scheduler::Duration delay, std::function<void()> task);
  void setRinged(std::optional<TourSpot> spot);
  void setRunning(bool running);
  bool alive(std::uint64_t generation) const { return generation == generation_; }

  Scheduler& scheduler_;
  TourStage* stage_ = nullptr;
  std::optional<TourSpot> ringed_;
  bool running_ = false;
  std::vector<TourChapter> chapters_;
  int chapter_ = 0;
  int index_ = 0;
  bool cardShown_ = false;
  std::optional<QString> shownTitle_;
  std::optional<TourSpot> shownSpot_;
  std::vector<TourButton> shownButtons_;
  bool shownHasDefault_ = false;
  std::optional<TourCardRequest> shownRequest_;
  // Bumped whenever the running step is left: a callback of an older step does nothing.
  std::uint64_t generation_ = 0;
  std::vector<Scheduler::TimerID> timers_;
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace calverin::app
