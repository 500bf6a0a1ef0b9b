#include <calverin/platform/vision/TextRecognizer.h>

#include <calverin/platform/PageMemory.h>
#include <calverin/platform/vision/SharedReadings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <unistd.h>

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "OneThreadRegions.h"

extern "C" void omp_set_max_active_levels(int);

namespace calverin::platform {

namespace {

// The engine's own page-sized pixel buffers (its copy of every page it reads, and the thresholded
// and scaled forms of it) come from the page pool as ours do; smaller ones are malloc's. The image
// library clears what it needs cleared itself, as it must with malloc's memory.
class EnginePixels {
public:
  static void install() {
    static std::once_flag once;
    std::call_once(once, [] { setPixMemoryManager(&allocate, &release); });
  }

private:
  static void* allocate(std::size_t size) {
    if (size < PageMemory::pooledFrom) return std::malloc(size);
    try {
      PageMemory::Bytes bytes = PageMemory::take(size);
      void* memory = bytes.get();
      const std::lock_guard lock(mutex());
      const auto [it, added] = held().try_emplace(memory);
      // A record left by a buffer freed behind the pool's back names memory the pool no longer
      // holds: it is dropped, never handed back.
      if (!added) (void)it->second.release();
      it->second = std::move(bytes);
      return memory;
    } catch (...) {
      return nullptr;  // the library reports a failed allocation itself
    }
  }

  static void release(void* memory) {
    if (memory == nullptr) return;
    PageMemory::Bytes bytes;
    {
      const std::lock_guard lock(mutex());
      if (const auto it = held().find(memory); it != held().end()) {
        bytes = std::move(it->second);
        held().erase(it);
      }
    }
    // Buffers made before the pool was installed are malloc's.
    if (!bytes) std::free(memory);
  }

  static std::mutex& mutex() {
    static auto* lock = new std::mutex();  // never torn down: buffers may go at exit
    return *lock;
  }
  static std::unordered_map<void*, PageMemory::Bytes>& held() {
    static auto* buffers = new std::unordered_map<void*, PageMemory::Bytes>();
    return *buffers;
  }
};

// BCP-47 tag (as the recogniser reports it) and its language pack, most common first. Several
// tags may share one pack (en-US and en-GB both read with "eng").
struct LanguageEntry {
  const char* tag;
  const char* pack;
};
constexpr LanguageEntry languageTable[] = {
    {"en-US", "eng"}, {"en-GB", "eng"},       {"de-DE", "deu"},      {"fr-FR", "fra"}, {"es-ES", "spa"},
    {"it-IT", "ita"}, {"pt-BR", "por"},       {"pt-PT", "por"},      {"nl-NL", "nld"}, {"pl-PL", "pol"},
    {"sv-SE", "swe"}, {"da-DK", "dan"},       {"nb-NO", "nor"},      {"fi-FI", "fin"}, {"cs-CZ", "ces"},
    {"sk-SK", "slk"}, {"hu-HU", "hun"},       {"ro-RO", "ron"},      {"el-GR", "ell"}, {"tr-TR", "tur"},
    {"ru-RU", "rus"}, {"uk-UA", "ukr"},       {"bg-BG", "bul"},      {"hr-HR", "hrv"}, {"sl-SI", "slv"},
    {"et-EE", "est"}, {"lv-LV", "lav"},       {"lt-LT", "lit"},      {"ga-IE", "gle"}, {"ca-ES", "cat"},
    {"ar-SA", "ara"}, {"he-IL", "heb"},       {"fa-IR", "fas"},      {"ur-PK", "urd"}, {"hi-IN", "hin"},
    {"th-TH", "tha"}, {"vi-VN", "vie"},       {"id-ID", "ind"},      {"ms-MY", "msa"}, {"ja-JP", "jpn"},
    {"ko-KR", "kor"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}};

std::filesystem::path defaultDataPath() {
  if (const char* env = std::getenv("TESSDATA_PREFIX"); env && *env) return env;
  return CALVERIN_TESSDATA_DIR;
}

// Tesseract runs one page on one thread: its OpenMP loops would otherwise start a team per
// call on top of our own workers.
// The limit is kept per thread by the OpenMP runtime, so every thread that reads sets it once; a
// thread without it starts a team of spinning workers for each of Tesseract's loops.
void limitOpenMP() {
  thread_local bool limited = false;
  if (limited) return;
  omp_set_max_active_levels(0);
  limited = true;
}

std::string packList(const std::vector<std::string>& tags) {
  std::vector<std::string> packs;
  for (const auto& tag : tags) {
    auto pack = tesseractLanguage(tag);
    if (pack && std::find(packs.begin(), packs.end(), *pack) == packs.end()) packs.push_back(*pack);
  }
  if (packs.empty()) packs.push_back("eng");
  std::string out;
  for (const auto& p : packs) out += (out.empty() ? "" : "+") + p;
  return out;
}

// Custom words reach Tesseract through a file that it reads only while an engine loads; the file
// goes as soon as the engine is loaded, so no process leaves one behind in the temporary folder.
class WordsFile {
public:
  explicit WordsFile(const std::vector<std::string>& words) {
    std::string path = (std::filesystem::temp_directory_path() / "calverin-words-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return;
    std::string text;
    for (const auto& w : words) text += w + '\n';
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (written == text.size()) {
      path_ = std::move(path);
    } else {
      ::unlink(path.c_str());
    }
  }
  ~WordsFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  WordsFile(const WordsFile&) = delete;
  WordsFile& operator=(const WordsFile&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

int graphemeCount(const std::string& s) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return u.countChar32();
  it->setText(u);
  int n = 0;
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++n;
  return n;
}

PixelBox boxOf(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  int l = 0, t = 0, r = 0, b = 0;
  if (!it.BoundingBox(level, &l, &t, &r, &b)) return {};
  return {double(l), double(t), double(r - l), double(b - t)};
}

std::string takeText(char* raw) {
  std::string out = raw ? raw : "";
  delete[] raw;
  return out;
}

// Loaded engines shared by every thread of the process, one borrower at a time: Tesseract
// instances are not shareable between threads, and loading a language pack costs far more than
// reading a page, so a page read on a short-lived thread must not load its packs again.
class EnginePool {
public:
  using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

  static EnginePool& shared() {
    static auto* pool = new EnginePool();  // never torn down: a reader may still hold one at exit
    return *pool;
  }

  Engine take(const std::string& key) {
    std::lock_guard guard(lock_);
    auto it = idle_.find(key);
    if (it == idle_.end() || it->second.empty()) return nullptr;
    Engine engine = std::move(it->second.back());
    it->second.pop_back();
    return engine;
  }

  void give(const std::string& key, Engine engine) {
    {
      std::lock_guard guard(lock_);
      auto& spare = idle_[key];
      // As many idle engines as readers can run at once; one beyond that is freed.
      if (spare.size() < limit_) {
        spare.push_back(std::move(engine));
        return;
      }
    }
    engine.reset();
  }

private:
  EnginePool() : limit_(std::max(2u, std::thread::hardware_concurrency())) {}

  std::mutex lock_;
  std::map<std::string, std::vector<Engine>> idle_;
  std::size_t limit_;
};

// An engine borrowed from the pool for one reading, handed back cleared when it goes.
class EngineLease {
public:
  EngineLease(std::string key, EnginePool::Engine engine) : key_(std::move(key)), engine_(std::move(engine)) {}
  EngineLease(EngineLease&&) = default;
  EngineLease& operator=(EngineLease&&) = delete;
  EngineLease(const EngineLease&) = delete;
  EngineLease& operator=(const EngineLease&) = delete;
  ~EngineLease() {
    if (!engine_) return;
    engine_->Clear();
    EnginePool::shared().give(key_, std::move(engine_));
  }
  tesseract::TessBaseAPI& operator*() const { return *engine_; }

private:
  std::string key_;
  EnginePool::Engine engine_;
};

class TesseractRecognizer final : public TextRecognizer {
public:
  explicit TesseractRecognizer(std::filesystem::path dataPath)
      : dataPath_(dataPath.empty() ? defaultDataPath() : std::move(dataPath)) {
    EnginePixels::install();
    limitOpenMP();
    keepOneThreadRegionsInline();
  }

  std::vector<std::string> supportedLanguages() const override {
    std::set<std::string> packs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath_, ec))
      if (entry.path().extension() == ".traineddata") packs.insert(entry.path().stem().string());
    std::vector<std::string> out;
    for (const auto& e : languageTable)
      if (packs.contains(e.pack)) out.push_back(e.tag);
    return out;
  }

  std::optional<Image::Format> readsAs() const override { return Image::Format::gray8; }

  RecognitionResult recognize(const Image& image, const RecognitionRequest& request) const override {
    if (image.empty()) return {};
    limitOpenMP();
    const Image grey = image.format() == Image::Format::gray8 ? Image() : image.converted(Image::Format::gray8);
    const Image& src = image.format() == Image::Format::gray8 ? image : grey;
    // The check of a page and the reading of its words for the text layer ask for the same
    // reading side by side: it is made once, for the grey pixels the engine is given.
    const std::string settings = readingKey(request);
    return sharedReadings().read(src, settings, [&] {
      EngineLease lease = engineFor(request);
      tesseract::TessBaseAPI& api = *lease;
      api.SetPageSegMode(request.singleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
      api.SetImage(src.row(0), src.width(), src.height(), 1, static_cast<int>(src.stride()));
      api.SetSourceResolution(300);
      if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw RecognitionError("The text recogniser could not read the image.");
      }
      RecognitionResult result = collect(api);
      api.Clear();
      return result;
    });
  }

private:
  static SharedReadings& sharedReadings() {
    static auto* readings = new SharedReadings();  // never torn down, like the engines
    return *readings;
  }

  // Everything besides the pixels that decides a reading, each part prefixed with its length so
  // that no two different requests give the same key.
  std::string readingKey(const RecognitionRequest& request) const {
    std::string key;
    auto add = [&key](const std::string& part) { key += std::to_string(part.size()) + ":" + part; };
    add(dataPath_.string());
    add(packList(request.languages));
    add(request.languageCorrection ? "corrected" : "raw");
    add(request.singleBlock ? "block" : "page");
    add("300dpi");
    add(std::to_string(request.customWords.size()));
    for (const auto& w : request.customWords) add(w);
    return key;
  }

  // Everything an engine is loaded with: engines of the same key read alike.
  std::string engineKey(const RecognitionRequest& request) const {
    std::string key =
        dataPath_.string() + "|" + packList(request.languages) + "|" + (request.languageCorrection ? "c" : "r");
    for (const auto& w : request.customWords) key += "|" + w;
    return key;
  }

  EngineLease engineFor(const RecognitionRequest& request) const {
    const std::string langs = packList(request.languages);
    std::string key = engineKey(request);
    if (auto idle = EnginePool::shared().take(key)) return EngineLease(std::move(key), std::move(idle));

    for (const auto& tag : request.languages) {
      auto pack = tesseractLanguage(tag);
      if (pack && !std::filesystem::exists(dataPath_ / (*pack + ".traineddata")))
        throw RecognitionError("The language data for " + tag + " is not installed.");
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    std::vector<std::string> names, values;
    names.push_back("lstm_choice_mode");
    values.push_back("2");
    if (!request.languageCorrection) {
      names.push_back("load_system_dawg");
      values.push_back("0");
      names.push_back("load_freq_dawg");
      values.push_back("0");
    }
    std::optional<WordsFile> words;
    if (!request.customWords.empty()) {
      words.emplace(request.customWords);
      if (!words->path().empty()) {
        names.push_back("user_words_file");
        values.push_back(words->path());
      }
    }
    if (api->Init(dataPath_.c_str(), langs.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
      throw RecognitionError("The text recogniser could not load the languages " + langs + ".");
    api->SetVariable("debug_file", "/dev/null");
    return EngineLease(std::move(key), std::move(api));
  }

  struct Symbol {
    std::string text;
    PixelBox box;
    float confidence = 0;
    std::string second;  // next choice, when it has one
    float secondConfidence = 0;
  };

  static RecognitionResult collect(tesseract::TessBaseAPI& api) {
    RecognitionResult result;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return result;
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    std::vector<std::vector<Symbol>> words;
    std::vector<float> wordConfidences;  // one per entry of `words`
    RecognizedLine line;
    auto finish = [&] {
      if (!words.empty()) result.lines.push_back(assemble(line, words, wordConfidences));
      words.clear();
      wordConfidences.clear();
    };
    do {
      if (it->Empty(RIL_SYMBOL)) continue;
      if (it->IsAtBeginningOf(RIL_TEXTLINE)) {
        finish();
        line = RecognizedLine{};
        line.box = boxOf(*it, RIL_TEXTLINE);
        line.confidence = std::clamp(it->Confidence(RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
        tesseract::Orientation orientation = tesseract::ORIENTATION_PAGE_UP;
        tesseract::WritingDirection direction{};
        tesseract::TextlineOrder order{};
        float deskew = 0;
        it->Orientation(&orientation, &direction, &order, &deskew);
        line.onEnd =
            orientation == tesseract::ORIENTATION_PAGE_RIGHT || orientation == tesseract::ORIENTATION_PAGE_LEFT;
      }
      if (it->IsAtBeginningOf(RIL_WORD) || words.empty()) {
        words.emplace_back();
        wordConfidences.push_back(std::clamp(it->Confidence(RIL_WORD) / 100.0f, 0.0f, 1.0f));
      }
      Symbol s;
      s.text = takeText(it->GetUTF8Text(RIL_SYMBOL));
      s.box = boxOf(*it, RIL_SYMBOL);
      s.confidence = it->Confidence(RIL_SYMBOL) / 100.0f;
      tesseract::ChoiceIterator choices(*it);
      bool first = true;
      do {
        const char* t = choices.GetUTF8Text();
        if (!t) break;
        if (!first && std::string(t) != s.text) {
          s.second = t;
          s.secondConfidence = choices.Confidence() / 100.0f;
          break;
        }
        first = false;
      } while (choices.Next());
      if (!s.text.empty()) words.back().push_back(std::move(s));
    } while (it->Next(RIL_SYMBOL));
    finish();
    return result;
  }

  // Builds the line's text (words joined by one space), one box per character (spaces take the
  // gap between their words) and up to two alternatives that swap the least certain symbols
  // for their next choice when that keeps the length.
  static RecognizedLine assemble(RecognizedLine line, const std::vector<std::vector<Symbol>>& words,
                                 const std::vector<float>& wordConfidences) {
    struct Slot {
      size_t byteStart;
      size_t byteLength;
      const Symbol* symbol;
    };
    std::vector<Slot> slots;
    std::string text;
    for (size_t w = 0; w < words.size(); ++w) {
      if (words[w].empty()) continue;
      line.wordConfidences.push_back(w < wordConfidences.size() ? wordConfidences[w] : 0.0f);
      if (!text.empty()) {
        const PixelBox& prev = line.characterBoxes.back();
        const PixelBox& next = words[w].front().box;
        const double top = std::min(prev.y, next.y);
        const double bottom = std::max(prev.maxY(), next.maxY());
        const double left = std::min(prev.maxX(), next.x);
        text.push_back(' ');
        line.characterBoxes.push_back({left, top, std::max(0.0, next.x - left), bottom - top});
        line.characterConfidences.push_back(-1.0f);
      }
      for (const auto& s : words[w]) {
        const int n = std::max(1, graphemeCount(s.text));
        slots.push_back({text.size(), s.text.size(), &s});
        text += s.text;
        for (int k = 0; k < n; ++k) {
          line.characterBoxes.push_back({s.box.x + s.box.width * k / n, s.box.y, s.box.width / n, s.box.height});
          line.characterConfidences.push_back(std::clamp(s.confidence, 0.0f, 1.0f));
        }
      }
    }
    line.text = text;
    line.candidates.push_back(text);
    std::vector<const Slot*> swappable;
    for (const auto& slot : slots)
      if (!slot.symbol->second.empty() && graphemeCount(slot.symbol->second) == graphemeCount(slot.symbol->text))
        swappable.push_back(&slot);
    std::stable_sort(swappable.begin(), swappable.end(), [](const Slot* a, const Slot* b) {
      return a->symbol->confidence - a->symbol->secondConfidence < b->symbol->confidence - b->symbol->secondConfidence;
    });
    for (size_t k = 0; k < swappable.size() && line.candidates.size() < 3; ++k) {
      std::string alt = text;
      alt.replace(swappable[k]->byteStart, swappable[k]->byteLength, swappable[k]->symbol->second);
      if (std::find(line.candidates.begin(), line.candidates.end(), alt) == line.candidates.end())
        line.candidates.push_back(std::move(alt));
    }
    if (line.box.width <= 0 && !line.characterBoxes.empty()) {
      PixelBox u = line.characterBoxes.front();
      for (const auto& b : line.characterBoxes) u = u.united(b);
      line.box = u;
    }
    // Tesseract reads a line that stands on end as text turned one way or the other without
    // saying so; a line of several characters much taller than wide is one.
    if (slots.size() >= 3 && line.box.height > 1.5 * line.box.width) line.onEnd = true;
    return line;
  }

  std::filesystem::path dataPath_;
};

}  // namespace

std::optional<PixelBox> RecognizedLine::boundingBox(int start, int end) const {
  if (start < 0 || end <= start || end > static_cast<int>(characterBoxes.size())) return std::nullopt;
  PixelBox u = characterBoxes[start];
  for (int i = start + 1; i < end; ++i) u = u.united(characterBoxes[i]);
  return u;
}

std::optional<std::string> tesseractLanguage(const std::string& tag) {
  for (const auto& e : languageTable)
    if (tag == e.tag) return std::string(e.pack);
  // Language alone ("de", "de-AT"): the first pack of that language.
  const std::string base = tag.substr(0, tag.find('-'));
  if (base == "zh") return tag.find("Hant") != std::string::npos ? "chi_tra" : "chi_sim";
  for (const auto& e : languageTable) {
    const std::string t = e.tag;
    if (t.substr(0, t.find('-')) == base) return std::string(e.pack);
  }
  return std::nullopt;
}

std::shared_ptr<const TextRecognizer> makeTesseractRecognizer(std::filesystem::path dataPath) {
  return std::make_shared<TesseractRecognizer>(std::move(dataPath));
}

}  // namespace calverin::platform
