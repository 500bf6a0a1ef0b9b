/*
 * Checks the text model's loading, decoding and detection on small fixture folders and in-memory
 * tables instead of the shipped weights. Folder tests copy a fixture, change its manifest or a
 * file and compare the kind of the error that the load throws. Registration tests pass in their
 * own way of starting a load, which lets them count attempts or run them by hand. Detector tests
 * put a table of answers in place of the network, so the text handed to the recogniser must match
 * a key exactly. Text ranges are half-open and count UTF-16 units.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "../PageReadingSupport.h"
#include "calverin/detect/TextModel/CapitalsSecondLook.h"
#include "calverin/detect/TextModel/GLiNERModel.h"
#include "calverin/detect/TextModel/SentencePiece.h"
#include "calverin/detect/TextModel/Student.h"
#include "calverin/detect/TextModel/TextModel.h"
#include "calverin/detect/TextModel/TextModelDetector.h"
#include "calverin/detect/TextModel/TextModelError.h"
#include "TempFolder.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;
using GLiNER::Label;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(CALVERIN_SOURCE_DIR) / "CalverinDetect/tests/TextModel/fixtures";

// A file that cannot be opened gives an empty string, not an error; parsing that as JSON then
// throws.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of a fixture folder whose manifest is changed by `edit`.
fs::path editedCopy(const std::string& name, const std::function<void(nlohmann::json&)>& edit) {
  // Copies live in the program's private folder, removed when it ends.
  static const calverin::platform::testing::TempFolder scratch;
  // Numbers the copies, because one test may edit the same fixture several times and each copy
  // needs a folder of its own.
  static std::atomic<int> copies{0};
  const fs::path dir = scratch / (name + "-" + std::to_string(++copies));
  fs::create_directories(dir);
  // The other files are copied unchanged, so the manifest's digest still fits the model file
  // unless `edit` changes it. The copy is flat: it takes the files directly inside the fixture
  // folder.
  for (const auto& e : fs::directory_iterator(fixtures / name)) fs::copy_file(e.path(), dir / e.path().filename());
  auto j = nlohmann::json::parse(slurp(dir / "manifest.json"));
  edit(j);
  // The temporary stream closes at the end of this statement, so the manifest is fully written
  // before the caller loads the folder.
  std::ofstream(dir / "manifest.json") << j.dump();
  return dir;
}

// Runs `f` and gives the kind of the TextModelError it throws. An exception of another type passes
// through and fails the test in GoogleTest. If nothing is thrown the failure is recorded here, and
// the returned kind merely satisfies the signature.
TextModelError::Kind failureKind(const std::function<void()>& f) {
  try {
    f();
  } catch (const TextModelError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no TextModelError";
  return TextModelError::Kind::prediction;
}

// A recogniser that answers from a table of texts.
struct TableRecognizer : EntityRecognizer {
  // Keyed by the whole text, compared byte for byte.
  std::map<std::string, Reading> answers;
  // Mutable because `read` is const. It is a plain int, so tests that read it call the recogniser
  // from one thread.
  mutable int calls = 0;
  Reading read(std::string_view text) const override {
    ++calls;
    const auto it = answers.find(std::string(text));
    // An unknown text gives an empty reading: no entities and nothing unread. A wrong key
    // therefore shows up as missing findings, not as an error.
    return it == answers.end() ? Reading{} : it->second;
  }
};

// The record for models built in memory, without a folder. Its id becomes the prefix of detector
// ids, as in "m1.personal_name"; without `active` the detector uses its default labels.
TextModel::Record record(std::optional<std::vector<Label>> active = std::nullopt) {
  TextModel::Record r;
  r.id = "m1";
  r.sha256 = "x";
  r.calibrationVersion = "1";
  r.computeUnit = "all";
  r.active = std::move(active);
  return r;
}

}  // namespace

TEST(SentencePiece, AgreesWithTheReferenceEncoder) {
  const auto sp = SentencePiece::fromFile(fixtures / "spm/tiny.model");
  const auto expected = nlohmann::json::parse(slurp(fixtures / "spm/expected.json"));
  // Guards against an empty or cut-down fixture, with which the loop below would pass without
  // checking much.
  ASSERT_GT(expected.size(), 10u);
  for (const auto& e : expected)
    EXPECT_EQ(sp.encode(e["word"].get<std::string>()), e["ids"].get<std::vector<int32_t>>()) << e["word"];
}

TEST(TextModelRecord, DecodesStrictlyAndRoundTrips) {
  // Left without its closing brace so that each case can append fields before closing it.
  const std::string base =
      R"({"id":"m","sha256":"ab","calibrationVersion":"c1","operatingPoint":0.4,"computeUnit":"gpu",
          "languagesValidated":["en"],"languagesNotValidated":[])";
  const auto r = TextModel::Record::fromJSON(base + "}");
  EXPECT_FALSE(r.labels);
  EXPECT_FALSE(r.kind);
  // The record keeps the unit as the text it was given; this call maps it, and "gpu" becomes
  // `all`.
  EXPECT_EQ(TextModel::computeUnits(r.computeUnit), TextModel::ComputeUnits::all);
  EXPECT_EQ(TextModel::computeUnits("cpuOnly"), TextModel::ComputeUnits::cpuOnly);
  const auto full = TextModel::Record::fromJSON(
      base +
      R"(,"labels":["person","reference number"],"active":["date"],"kind":"student","calibratedOn":["clean","cleanTable"],"alpha":0.25})");
  EXPECT_EQ(TextModel::Record::fromJSON(full.toJSON()), full);
  EXPECT_EQ(TextModel::Record::fromJSON(r.toJSON()), r);
  // An absent optional field is left out when written, so a record without labels reads back equal
  // to itself.
  EXPECT_EQ(r.toJSON().find("labels"), std::string::npos);
  EXPECT_FALSE(r.isCalibrated("clean"));
  EXPECT_TRUE(full.isCalibrated("clean"));
  // Names of calibrated conditions are compared with their case: "Clean" does not cover "clean".
  const auto upper = TextModel::Record::fromJSON(base + R"(,"calibratedOn":["Clean"]})");
  EXPECT_FALSE(upper.isCalibrated("clean"));
  // In order: a label in the wrong case, missing required fields, a number given as a string, JSON
  // cut off before its brace, and an array where an object belongs. They share one error kind, so
  // a caller needs no separate handling for syntax and content.
  for (const std::string& bad : {base + R"(,"labels":["Person"]})", std::string(R"({"id":"m"})"),
                                 base + R"(,"operatingPoint":"0.4"})", base, std::string("[]")}) {
    EXPECT_EQ(failureKind([&] { (void)TextModel::Record::fromJSON(bad); }), TextModelError::Kind::fileReadCorruptFile)
        << bad;
  }
}

TEST(TextModelRegistration, NothingRegisteredMeansNoModel) {
  TextModel::Registration registration;
  EXPECT_EQ(registration.installed(), nullptr);
  EXPECT_FALSE(registration.preparingSince());
  EXPECT_EQ(registration.attempts(), 0);
}

TEST(TextModelRegistration, StopsAfterThreeFailuresUntilRegisteredAgain) {
  std::atomic<int> threads{0};
  // The registration calls this to start an attempt. The body goes to another thread because
  // running it here would make it wait for a lock that its own caller holds.
  TextModel::Registration registration([&](std::function<void()> body) {
    ++threads;
    std::thread(std::move(body)).detach();  // the registration's lock is held here
  });
  std::atomic<int> loads{0};
  registration.registerLoader([&]() -> TextModel::ModelPtr {
    ++loads;
    throw std::runtime_error("model folder unreadable");
  });
  // `installed` starts an attempt if none is running and waits for its result, so each call up to
  // the third adds exactly one thread.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(registration.installed(), nullptr);
    EXPECT_EQ(threads.load(), i);
  }
  // The fourth request, and the background one after it, return without starting a thread: the
  // count stays at 3.
  EXPECT_EQ(registration.installed(), nullptr);
  registration.prepareInBackground();
  EXPECT_EQ(threads.load(), 3);
  EXPECT_EQ(registration.lastFailure(), "model folder unreadable");  // shown to the user
  // Registering again clears the failure and allows three new attempts.
  registration.registerLoader([&]() -> TextModel::ModelPtr { throw std::runtime_error("again"); });
  EXPECT_FALSE(registration.lastFailure());
  // Four calls start three attempts. Both `threads` and `attempts` run on across registrations, 3
  // + 3 = 6, while `loads` stays at 3 because the second loader does not count.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(registration.installed(), nullptr);
  EXPECT_EQ(threads.load(), 6);
  EXPECT_EQ(registration.attempts(), 6);
  EXPECT_EQ(loads.load(), 3);
}

TEST(TextModelRegistration, OneLoadIsSharedAndKept) {
  TextModel::Registration registration;
  std::atomic<int> loads{0};
  auto recognizer = std::make_shared<TableRecognizer>();
  registration.registerLoader([&] {
    ++loads;
    return std::make_shared<const TextModel>(record(), recognizer);
  });
  std::vector<std::thread> waiters;
  std::vector<TextModel::ModelPtr> got(4);
  // `i` is captured by value and each thread writes its own element of a vector that no longer
  // grows, so the results need no lock; they are read after the joins.
  for (size_t i = 0; i < got.size(); ++i) waiters.emplace_back([&, i] { got[i] = registration.installed(); });
  for (auto& t : waiters) t.join();
  EXPECT_EQ(loads.load(), 1);
  for (const auto& m : got) EXPECT_EQ(m, got[0]);
  EXPECT_NE(got[0], nullptr);
  // A later call gets the same object, not a second load, and no preparation is marked as running
  // any more.
  EXPECT_EQ(registration.installed(), got[0]);
  EXPECT_FALSE(registration.preparingSince());
}

TEST(TextModelRegistration, AStaleFailureChangesNothing) {
  // The first attempt fails only after a new registration started attempt 2, which succeeds.
  std::vector<std::function<void()>> pending;
  // Attempts are queued instead of run, so the test decides when each one ends.
  TextModel::Registration registration([&](std::function<void()> body) { pending.push_back(std::move(body)); });
  registration.registerLoader([]() -> TextModel::ModelPtr { throw std::runtime_error("slow failure"); });
  // The comma operator runs the preparation first and then takes the queue's size, which shows
  // that one attempt was handed over.
  auto first = (registration.prepareInBackground(), pending.size());
  EXPECT_EQ(first, 1u);
  auto model = std::make_shared<const TextModel>(record(), std::make_shared<TableRecognizer>());
  // The new registration lets a second attempt start although the first has not ended; without it
  // the next call would find one still running.
  registration.registerLoader([model] { return model; });
  registration.prepareInBackground();
  ASSERT_EQ(pending.size(), 2u);
  pending[0]();  // attempt 1 fails late
  // Both queued bodies must have run before `installed` is asked, since no thread would run one
  // that it waited for.
  pending[1]();
  EXPECT_EQ(registration.installed(), model);
  // The late error belongs to the replaced loader, so it must neither be reported nor displace the
  // model.
  EXPECT_FALSE(registration.lastFailure());
}

TEST(TextModelFolder, KindsAndLabels) {
  const auto gliner = TextModel::fromDirectory(fixtures / "gliner");
  EXPECT_EQ(gliner->record().id, "fixture");
  const auto* span = dynamic_cast<const GLiNERModel*>(&gliner->network());
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->labels(), (std::vector<Label>{Label::person, Label::location}));

  // Without labels a span model falls back to the four default ones, and a compute unit it does
  // not know does not stop the load.
  const auto defaults = editedCopy("gliner", [](nlohmann::json& j) {
    j.erase("labels");
    j["computeUnit"] = "npu";
  });
  const auto four = TextModel::fromDirectory(defaults);
  EXPECT_EQ(dynamic_cast<const GLiNERModel&>(four->network()).labels(),
            (std::vector<Label>(GLiNER::fourLabels.begin(), GLiNER::fourLabels.end())));

  // The model is a temporary that lives to the end of this statement, so the pointer is compared
  // here and not kept.
  EXPECT_NE(dynamic_cast<const StudentModel*>(&TextModel::fromDirectory(fixtures / "student")->network()), nullptr);
  // A student's tag numbers encode the label's position in a fixed list, so a missing, shortened
  // or reordered list would put wrong names on its tags. Each of these edits must be refused at
  // load.
  const std::function<void(nlohmann::json&)> studentEdits[] = {
      [](nlohmann::json& j) { j.erase("labels"); },
      [](nlohmann::json& j) { j["labels"].erase(7); },
      [](nlohmann::json& j) { std::swap(j["labels"][0], j["labels"][1]); },
  };
  for (const auto& edit : studentEdits)
    EXPECT_EQ(failureKind([&] { (void)TextModel::fromDirectory(editedCopy("student", edit)); }),
              TextModelError::Kind::labelOrderMismatch);
  // An unknown kind makes the manifest corrupt, whereas a folder that does not exist, below, is a
  // read error.
  EXPECT_EQ(failureKind([&] {
              (void)TextModel::fromDirectory(editedCopy("gliner", [](nlohmann::json& j) { j["kind"] = "crf"; }));
            }),
            TextModelError::Kind::fileReadCorruptFile);
  EXPECT_EQ(failureKind([&] { (void)TextModel::fromDirectory(fixtures / "missing"); }), TextModelError::Kind::fileRead);
}

TEST(TextModelFolder, RefusesAModelFileItsManifestDoesNotName) {
  // The digest has the right length but another value, so it is the comparison with the file that
  // refuses it.
  const auto dir = editedCopy("gliner", [](nlohmann::json& j) { j["sha256"] = std::string(64, '0'); });
  EXPECT_EQ(failureKind([&] { (void)TextModel::fromDirectory(dir); }), TextModelError::Kind::digestMismatch);
  // The same digest in capitals must load: hex digits are compared without regard to case.
  const auto upper = editedCopy("gliner", [](nlohmann::json& j) {
    std::string s = j["sha256"];
    // The cast matters because `toupper` is undefined for negative char values; digits pass
    // through unchanged.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    j["sha256"] = s;
  });
  EXPECT_NO_THROW((void)TextModel::fromDirectory(upper));
}

TEST(TextModelFolder, StudentIdmapMustMatchTheVocabulary) {
  // One byte too few, then one too many: the size has to fit exactly, not merely suffice.
  for (int delta : {-1, 1}) {
    const auto dir = editedCopy("student", [](nlohmann::json&) {});
    auto bytes = slurp(dir / "idmap.bin");
    if (delta < 0)
      bytes.pop_back();
    else
      bytes.push_back('\0');
    // The temporary stream closes here, so the changed file is complete before the load reads it.
    std::ofstream(dir / "idmap.bin", std::ios::binary) << bytes;
    EXPECT_EQ(failureKind([&] { (void)TextModel::fromDirectory(dir); }), TextModelError::Kind::fileReadCorruptFile);
  }
}

TEST(GLiNERModelFixture, ReadsEndToEndAcrossWindows) {
  const auto model = TextModel::fromDirectory(fixtures / "gliner");
  EXPECT_TRUE(model->network().read("").entities.empty());
  std::string text = "Anna de Vries met Piet in Utrecht.";
  auto reading = model->network().read(text);
  ASSERT_EQ(reading.entities.size(), 1u);
  EXPECT_EQ(reading.entities[0].label, Label::person);
  // Units 0 to 4 are "Anna"; the end is exclusive.
  EXPECT_EQ(reading.entities[0].range, (TextRange{0, 4}));
  EXPECT_GT(reading.entities[0].score, 0.99f);
  EXPECT_TRUE(reading.unread.empty());

  // A word longer than any window is unread; the words around it are still read.
  std::string unbroken;
  // 60 times 5 letters is 300 units. After "Anna " the word starts at 5 and ends at 305, the range
  // expected as unread.
  for (int i = 0; i < 60; ++i) unbroken += "Vries";  // hundreds of tokens, one word
  std::string longText = "Anna " + unbroken + " met Anna";
  // The filler pushes the last "Anna" far from the start, so it has to be read in a later window.
  for (int i = 0; i < 150; ++i) longText += " de";
  longText += " Anna";
  reading = model->network().read(longText);
  ASSERT_EQ(reading.unread.size(), 1u);
  EXPECT_EQ(reading.unread[0], (TextRange{5, 305}));
  // One for each "Anna": before the long word, after it and at the end. None is lost or counted
  // twice between windows.
  EXPECT_EQ(reading.entities.size(), 3u);
}

// The folder loads; the missing output is noticed at the first read and thrown there, not turned
// into an empty reading.
TEST(GLiNERModelFixture, AModelWithoutLogitsFailsEveryRead) {
  const auto model = TextModel::fromDirectory(fixtures / "gliner-nologits");
  EXPECT_EQ(failureKind([&] { (void)model->network().read("Anna"); }), TextModelError::Kind::coderValueNotFound);
}

TEST(StudentModelFixture, TagsThroughTheIdmap) {
  const auto model = TextModel::fromDirectory(fixtures / "student");
  const auto reading = model->network().read("Zij zag Anna.");
  ASSERT_EQ(reading.entities.size(), 1u);
  EXPECT_EQ(reading.entities[0].label, Label::person);
  // "Zij zag " takes eight units, so "Anna" is 8 to 12 and the full stop stays outside.
  EXPECT_EQ(reading.entities[0].range, (TextRange{8, 12}));
  EXPECT_TRUE(model->network().read("  ").entities.empty());
}

TEST(Student, LaysOutWindows) {
  // `firsts` holds the place of each word's first piece. One id stands before the words, so the
  // first starts at 1 and, having two pieces, puts the second at 3.
  const auto layout = Student::input({{5, 6}, {7}});
  EXPECT_EQ(layout.ids, (std::vector<int32_t>{2, 5, 6, 7, 1}));
  EXPECT_EQ(layout.firsts, (std::vector<int>{1, 3}));
  // The leading id and 509 pieces fill 510 places, and the closing id needs one of 512. One place
  // is left: the second word keeps one of its three pieces, at 510, and the third gets no entry in
  // `firsts`.
  const auto full = Student::input({std::vector<int32_t>(509, 9), {8, 8, 8}, {7}});
  EXPECT_EQ(full.ids.size(), 512u);  // the second word is cut to fit, the third skipped
  EXPECT_EQ(full.firsts, (std::vector<int>{1, 510}));
  EXPECT_EQ(Student::words("Mr. Smith-Jones, 42").size(), 5u);
}

TEST(Student, DecodesTags) {
  // A tag is 1 + 4 * label + position, with positions begin, inner, last and single; 0 is outside.
  // So `iLoc` is 10: (10 - 1) / 4 gives label 2, and the remainder 1 means inner.
  const int bPer = 1, iPer = 2, lPer = 3, iLoc = 1 + 4 * 2 + 1, lOrg = 1 + 4 * 1 + 2;
  using S = Student::Span;
  // Broken tag sequences still give spans: a second begin starts a new name, an inner tag without
  // a begin opens one, a change of label closes the one before, and the end of the text closes an
  // open one.
  struct Case {
    std::vector<int> tags;
    std::vector<S> spans;
  } cases[] = {
      {{0, bPer, iPer, lPer, 0}, {{1, 3, Label::person, 1}}},
      {{bPer, bPer}, {{0, 0, Label::person, 1}, {1, 1, Label::person, 1}}},
      {{iLoc}, {{0, 0, Label::location, 1}}},
      {{bPer, lOrg}, {{0, 0, Label::person, 1}, {1, 1, Label::organization, 1}}},
      {{0, bPer}, {{1, 1, Label::person, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Student::decode(c.tags), c.spans);
  // A span scores as its weakest word, here 0.4. The threshold is inclusive: 0.4 keeps the span
  // and 0.41 drops it whole.
  const std::vector<Student::Tagged> tagged{{bPer, 0.9f}, {iPer, 0.4f}, {lPer, 0.8f}};
  ASSERT_EQ(Student::decode(tagged, 0.4f).size(), 1u);
  EXPECT_FLOAT_EQ(Student::decode(tagged, 0.4f)[0].score, 0.4f);
  EXPECT_TRUE(Student::decode(tagged, 0.41f).empty());
  // On a tie the lower index wins. The probability is a softmax: e^3 / (e^1 + 2e^3) = 1 / (2 +
  // e^-2), about 0.468.
  const auto t = Student::top(std::vector<float>{1.0f, 3.0f, 3.0f});
  EXPECT_EQ(t.tag, 1);
  EXPECT_NEAR(t.probability, 1.0f / (2.0f + std::exp(-2.0f)), 1e-6);
}

// A name the model is sure of but whose last word it cannot place (inner or last word) keeps
// both words: the word counts with its label's whole share.
TEST(Student, ScoresWordsByTheirLabelsWholeShare) {
  const int bPer = 1, lPer = 3, sPer = 4;
  // Scores of 33 classes: the last-person class just ahead of the single-person class.
  std::vector<float> scores(33, 0.0f);
  // With 31 other classes at e^0 = 1, the sum is about 54.6 + 49.4 + 31 = 135. The best class gets
  // 54.6 / 135, about 0.40, but the four person classes together get 106 / 135, about 0.79.
  scores[lPer] = 4.0f;
  scores[sPer] = 3.9f;
  const auto t = Student::top(scores);
  EXPECT_EQ(t.tag, lPer);
  EXPECT_LT(t.probability, 0.5f);
  EXPECT_GT(t.labelShare, 0.75f);
  EXPECT_FLOAT_EQ(t.personShare, t.labelShare);
  const std::vector<Student::Tagged> name{{bPer, 0.85f, 0.88f, 0.88f}, t};
  // By its own probability of 0.40 the second word would fall below 0.5 and break the name; its
  // label share of 0.79 keeps it, and as the lower of the two shares it becomes the span's score.
  const auto spans = Student::decode(name, 0.5f);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].first, 0);
  EXPECT_EQ(spans[0].last, 1);
  EXPECT_FLOAT_EQ(spans[0].score, std::min(0.88f, t.labelShare));
  // Outside words have no label share.
  std::vector<float> outside(33, 0.0f);
  outside[0] = 5.0f;
  EXPECT_EQ(Student::top(outside).labelShare, 0.0f);
}

TEST(CapitalsSecondLook, TitleCases) {
  struct Case {
    std::string in, out;
    std::vector<TextRange> words;
  } cases[] = {
      {"JOHN SMITH, PARIS", "John Smith, Paris", {{0, 4}, {5, 10}, {12, 17}}},
      {"A I O'BRIEN", "A I O'Brien", {{6, 11}}},
      {"ABC123DEF", "Abc123Def", {{0, 3}, {6, 9}}},
      {"McDONALD", "McDONALD", {}},
      {"\u0130STANBUL", "\u0130stanbul", {{0, 8}}},
      {"AB\u0130", "Ab\u0130", {{0, 3}}},
      {"\u5F20\u4F1F ANNA", "\u5F20\u4F1F Anna", {{3, 7}}},
  };
  for (const auto& c : cases) {
    const auto r = CapitalsSecondLook::titleCased(c.in);
    EXPECT_EQ(r.text, c.out) << c.in;
    EXPECT_EQ(r.words, c.words) << c.in;
  }
}

TEST(CapitalsSecondLook, MergesOnlyEntitiesOnRewrittenWords) {
  TableRecognizer second;
  // "anna" was not in capitals, so the second reading's entity at 15 to 19 is dropped; the one on
  // the rewritten name replaces the first reading's, 0.8 for 0.4.
  second.answers["John Smith met anna"] =
      Reading{{{Label::person, {0, 10}, 0.8f}, {Label::person, {15, 19}, 0.9f}}, {}};
  const std::vector<GLiNER::Entity> first{{Label::person, {0, 10}, 0.4f}};
  const auto merged = CapitalsSecondLook::read("JOHN SMITH met anna", first, second);
  EXPECT_EQ(merged, (std::vector<GLiNER::Entity>{{Label::person, {0, 10}, 0.8f}}));
  second.calls = 0;
  // Deliberately out of order: with nothing to rewrite, the first reading must come back
  // untouched, not even sorted, and without a second call.
  const std::vector<GLiNER::Entity> unordered{{Label::date, {5, 6}, 0.5f}, {Label::person, {0, 1}, 0.5f}};
  EXPECT_EQ(CapitalsSecondLook::read("no capitals here", unordered, second), unordered);
  EXPECT_EQ(second.calls, 0);
}

namespace {

// The model shares this recogniser, so a test can fill in answers and count calls after handing
// the model to a detector.
struct DetectorSetup {
  std::shared_ptr<TableRecognizer> recognizer = std::make_shared<TableRecognizer>();
  std::shared_ptr<const TextModel> model(std::optional<std::vector<Label>> active = std::nullopt) {
    return std::make_shared<const TextModel>(record(std::move(active)), recognizer);
  }
};

}  // namespace

TEST(TextModelDetector, ReportsUnreadFirstThenPlacedEntities) {
  DetectorSetup s;
  // The organisation is a real name: a label word alone ("Ref") is no entity.
  const auto ocr = lines({"Anna de Vries, 3 May 2020", "Bol 12 Art. 5 GDPR"});
  const std::string& text = ocr.normalisedText;
  // The second line starts at 26, after 25 units and one separator, so "Bol" is 26 to 29 and the
  // unread "12" is 30 to 32. The range 500 to 510 lies past the end of the text.
  s.recognizer->answers[text] = Reading{{{Label::person, {0, 13}, 0.9f},
                                         {Label::date, {15, 25}, 0.9f},
                                         {Label::organization, {26, 29}, 0.7f},
                                         {Label::occupation, {0, 4}, 0.9f}},
                                        {{30, 32}, {500, 510}}};
  const TextModelDetector detector(s.model());
  const auto found = detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::defaultConfiguration());
  // Two unread ranges, the person and the organisation; the date and the occupation are dropped.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].category(), PIICategory::unreadText);
  EXPECT_EQ(found[0].detectorID(), "TextModel.unread_text");
  EXPECT_NE(found[0].bounds(), TextModel::unplacedBounds);
  EXPECT_EQ(found[1].bounds(), TextModel::unplacedBounds);  // cannot be placed: the whole page
  EXPECT_FLOAT_EQ(found[1].confidence(), 0.5f);
  EXPECT_TRUE(isNotReadByTextModel(found[1]));
  EXPECT_EQ(found[2].category(), PIICategory::personalName);
  EXPECT_EQ(found[2].detectorID(), "m1.personal_name");
  EXPECT_EQ(found[2].matchedText(), "Anna de Vries");
  EXPECT_EQ(found[2].tierOverride(), DetectionTier::fuzzy);
  EXPECT_EQ(found[3].category(), PIICategory::organisationName);  // the date is not an active label
}

TEST(TextModelDetector, GatesAndLegalReferences) {
  DetectorSetup s;
  const auto ocr = lines({"Zie artikel 5 AVG en dossier 2020-17"});
  const std::string& text = ocr.normalisedText;
  // Units 4 to 17 are "artikel 5 AVG", a reference to a law and not to a case, so it is dropped
  // although its label is active. Units 29 to 36 are the file number, which stays.
  s.recognizer->answers[text] = Reading{
      {{Label::reference, {4, 17}, 0.9f}, {Label::reference, {29, 36}, 0.9f}, {Label::money, {0, 3}, 0.9f}}, {{0, 3}}};
  const TextModelDetector detector(s.model(std::vector<Label>{Label::reference, Label::money}));
  // Without a page reading, or with the first tier alone, the detector returns before it asks the
  // model, as the call count shows.
  EXPECT_TRUE(detector.detect(PageImage::blank(1, 1), nullptr, EngineConfiguration::defaultConfiguration()).empty());
  EXPECT_TRUE(detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::tier1Only()).empty());
  EXPECT_EQ(s.recognizer->calls, 0);
  const auto found = detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::defaultConfiguration());
  std::vector<std::string> values;
  // The unread range is reported too but carries no text, so it adds nothing to the values.
  for (const auto& f : found)
    if (f.matchedText()) values.push_back(*f.matchedText());
  EXPECT_EQ(values, (std::vector<std::string>{"2020-17"}));
}

TEST(TextModelDetector, SecondLookReadsCapitals) {
  DetectorSetup s;
  const auto ocr = lines({"JOHN SMITH"});
  s.recognizer->answers["John Smith"] = Reading{{{Label::person, {0, 10}, 0.8f}}, {}};
  auto configuration = EngineConfiguration::defaultConfiguration();
  const TextModelDetector detector(s.model());
  // The table has no entry for the text in capitals, so the ordinary reading finds nothing. With
  // the switch on, "John Smith" is looked up, and the finding still carries the page's own
  // spelling.
  EXPECT_TRUE(detector.detect(PageImage::blank(1, 1), &ocr, configuration).empty());
  configuration.capitalsSecondLook = true;
  const auto found = detector.detect(PageImage::blank(1, 1), &ocr, configuration);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].matchedText(), "JOHN SMITH");
}

TEST(TextModel, NotReadPredicate) {
  const auto make = [](PIICategory c, std::string id) {
    return DetectionResult(DetectionResult::freshID(), c, Rect{}, 0.5f, std::nullopt, std::move(id), std::nullopt);
  };
  // A path before the detector's name is accepted, but the category and the end of the id must
  // both fit.
  EXPECT_TRUE(isNotReadByTextModel(make(PIICategory::unreadText, "CalverinKit.TextLayer/TextModel.unread_text")));
  EXPECT_FALSE(isNotReadByTextModel(make(PIICategory::personalName, "TextModel.unread_text")));
  EXPECT_FALSE(isNotReadByTextModel(make(PIICategory::unreadText, "OCR.unread_text")));
}

TEST(TextModelDetector, MasksKnownValuesUnitForUnit) {
  const auto known = [](PIICategory c, std::string value) {
    return DetectionResult(DetectionResult::freshID(), c, Rect{}, 1.0f, std::move(value), "pattern", std::nullopt);
  };
  const std::string block = "\u2588";
  // `n` marks, one for each UTF-16 unit masked; spaces inside a value are not masked, hence the
  // separate groups below.
  const auto marks = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += block;
    return s;
  };
  struct Case {
    std::string text;
    std::vector<DetectionResult> known;
    std::string expected;
  };
  // "NL89" differs from the known value in one character and is masked. With "9999" for "3704" it
  // differs in five and stays. A missing space also leaves the text as it is, and the short mail
  // address gets no tolerance even for one character.
  const std::vector<Case> cases = {
      // Each occurrence, spaces kept.
      {"Pay Zoë Smit NL39 ABNA 3704 5459 67; again NL39 ABNA 3704 5459 67.",
       {known(PIICategory::iban, "NL39 ABNA 3704 5459 67")},
       "Pay Zoë Smit " + marks(4) + " " + marks(4) + " " + marks(4) + " " + marks(4) + " " + marks(2) + "; again " +
           marks(4) + " " + marks(4) + " " + marks(4) + " " + marks(4) + " " + marks(2) + "."},
      // Values the model reads itself stay, and so does a value glued into a longer word.
      {"Anna Bakker, Keizersgracht 12, x123456789",
       {known(PIICategory::personalName, "Anna Bakker"), known(PIICategory::streetAddress, "Keizersgracht 12"),
        known(PIICategory::longNumericID, "123456789")},
       "Anna Bakker, Keizersgracht 12, x123456789"},
      // Outside the basic plane: a character of two units gets two marks, so ranges keep their place.
      {"😀 mail a@b.nl", {known(PIICategory::emailAddress, "a@b.nl")}, "😀 mail " + marks(6)},
      {"nothing known here", {}, "nothing known here"},
      // Found in another reading: the page text differs in a character or two, not in more.
      {"Pay NL89 ABNA 3704 5459 67.",
       {known(PIICategory::iban, "NL39 ABNA 3704 5459 67")},
       "Pay " + marks(4) + " " + marks(4) + " " + marks(4) + " " + marks(4) + " " + marks(2) + "."},
      {"Pay NL89 ABNA 9999 5459 67.",
       {known(PIICategory::iban, "NL39 ABNA 3704 5459 67")},
       "Pay NL89 ABNA 9999 5459 67."},
      {"Pay NL39ABNA 3704 5459 67.",
       {known(PIICategory::iban, "NL39 ABNA 3704 5459 67")},
       "Pay NL39ABNA 3704 5459 67."},
      {"mail a@c.nl", {known(PIICategory::emailAddress, "a@b.nl")}, "mail a@c.nl"},
  };
  for (const auto& c : cases) {
    const std::string out = TextModelDetector::masked(c.text, c.known);
    EXPECT_EQ(out, c.expected) << c.text;
    // Compared in UTF-16 units because the ranges count them; a change in length would shift the
    // entities behind the mask.
    EXPECT_EQ(icu::UnicodeString::fromUTF8(out).length(), icu::UnicodeString::fromUTF8(c.text).length()) << c.text;
  }
}

TEST(TextModelDetector, TheModelReadsTheMaskedTextAndFindingsKeepThePageText) {
  DetectorSetup s;
  const auto ocr = lines({"Payment to Eva Bos, account NL39 ABNA 3704 5459 67."});
  // The key is the masked text, so handing the model the plain page text would find no answer and
  // fail the count below.
  const std::string masked =
      "Payment to Eva Bos, account \u2588\u2588\u2588\u2588 \u2588\u2588\u2588\u2588 "
      "\u2588\u2588\u2588\u2588 \u2588\u2588\u2588\u2588 \u2588\u2588.";
  // An address needs a street or a postcode, so the entity over the value is an organisation.
  s.recognizer->answers[masked] = Reading{{{Label::person, {11, 18}, 0.9f}, {Label::organization, {20, 32}, 0.6f}}, {}};
  const TextModelDetector detector(s.model());
  const DetectionResult iban(DetectionResult::freshID(), PIICategory::iban, Rect{}, 1.0f, "NL39 ABNA 3704 5459 67",
                             "StructuredPIIDetector.iban", std::nullopt);
  const auto found = detector.detect(ocr, EngineConfiguration::defaultConfiguration(), {iban});
  // The known account number guides the masking but is not returned among the findings.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].matchedText(), "Eva Bos");
  EXPECT_EQ(found[1].matchedText(), "account NL39");  // an entity over a masked value names the page's text
}
