/*
 * Checks what becomes of a message on its way through Log: which arguments are hidden, which
 * levels pass, how spans pair up, and what a line on stderr looks like. Most tests read the
 * records back from a sink in memory that the fixture installs; the last one uses the real stderr
 * sink with its output sent to a temporary file. Sink and threshold belong to Log as a whole, so
 * the fixture puts both back after each test, and each test sets the threshold it needs before
 * logging.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "calverin/platform/Log.h"

using namespace calverin::platform;

namespace {

// Keeps a copy of each record under a lock, since several threads may log at once. take() also
// empties the list, so a later check sees only what was logged after the previous one.
class CapturingSink final : public LogSink {
public:
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex);
    records.push_back(record);
  }
  std::vector<LogRecord> take() {
    std::lock_guard lock(mutex);
    return std::exchange(records, {});
  }
  std::mutex mutex;
  std::vector<LogRecord> records;
};

class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedThreshold_ = Log::threshold();
    // setSink returns the sink it replaces; holding it here keeps it alive until TearDown gives it
    // back.
    previous_ = Log::setSink(sink_);
  }
  void TearDown() override {
    Log::setSink(previous_);
    Log::setThreshold(savedThreshold_);
  }
  std::shared_ptr<CapturingSink> sink_ = std::make_shared<CapturingSink>();
  std::shared_ptr<LogSink> previous_;
  LogLevel savedThreshold_ = LogLevel::error;
};

TEST_F(LogTest, UserDataIsPrivateAndCountsPublic) {
  Log::setThreshold(LogLevel::debug);
  const Log log("calverin", "intake");
  const std::string fileName = "Smith medical record.pdf";
  const std::filesystem::path path = "/home/jane/secret.docx";
  // Strings, paths and even literals are hidden by default, while numbers and booleans are shown.
  log.notice("opened {} with {} pages at {} ({}); ok={} ratio={}", fileName, 12, path, "literal text", true, 0.5);
  // The wrappers override those defaults both ways: a string is shown and a number hidden.
  log.info("{} and {} and {}", publicValue(std::string("pdf")), privateValue(42), publicValue(7));
  // Two placeholders but one argument: the second becomes <missing> and the message is still
  // logged.
  log.error("escaped {{}} braces, missing {} {}", 1);

  const auto records = sink_->take();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "opened <private> with 12 pages at <private> (<private>); ok=true ratio=0.5");
  EXPECT_EQ(records[0].subsystem, "calverin");
  EXPECT_EQ(records[0].category, "intake");
  EXPECT_EQ(records[0].level, LogLevel::notice);
  EXPECT_EQ(records[1].message, "pdf and <private> and 7");
  EXPECT_EQ(records[2].message, "escaped {} braces, missing 1 <missing>");
  for (const auto& r : records) EXPECT_EQ(r.message.find("Smith"), std::string::npos);
}

TEST_F(LogTest, ThresholdFiltersLevels) {
  Log::setThreshold(LogLevel::error);
  const Log log("calverin", "test");
  log.debug("d");
  log.info("i");
  log.notice("n");
  log.error("e");
  log.fault("f");
  auto records = sink_->take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[1].level, LogLevel::fault);

  // At off even fault, the highest level, is dropped.
  Log::setThreshold(LogLevel::off);
  log.fault("nothing");
  EXPECT_TRUE(sink_->take().empty());

  EXPECT_EQ(logLevelFromRaw("notice"), LogLevel::notice);
  EXPECT_FALSE(logLevelFromRaw("verbose").has_value());
  for (LogLevel l :
       {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error, LogLevel::fault, LogLevel::off}) {
    EXPECT_EQ(logLevelFromRaw(rawValue(l)), l);
  }
}

TEST_F(LogTest, SpansLogBeginAndEndOnce) {
  Log::setThreshold(LogLevel::debug);
  const Log log("calverin", "render");
  {
    LogSpan span = log.span("render page");
    // The span moved from must log no end of its own when it is destroyed.
    LogSpan moved = std::move(span);
    moved.end();
    moved.end();
  }
  { auto span = log.span("scan"); }
  const auto records = sink_->take();
  // Two spans with a begin and an end each. A second end(), or a destructor running after end(),
  // would add a fifth record.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].message.rfind("begin render page #", 0), 0u);
  EXPECT_EQ(records[1].message.rfind("end render page #", 0), 0u);
  // The duration differs between runs, so only its unit is looked for.
  EXPECT_NE(records[1].message.find(" ms)"), std::string::npos);
  EXPECT_EQ(records[2].message.rfind("begin scan #", 0), 0u);
  EXPECT_EQ(records[3].message.rfind("end scan #", 0), 0u);

  // Below the threshold a span costs nothing visible.
  Log::setThreshold(LogLevel::error);
  { auto quiet = log.span("quiet"); }
  EXPECT_TRUE(sink_->take().empty());
}

TEST_F(LogTest, ConcurrentWritersAllArrive) {
  Log::setThreshold(LogLevel::info);
  const Log log("calverin", "threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log] {
      for (int i = 0; i < 100; ++i) log.info("item {}", i);
    });
  }
  // All writers must be done before the count: 4 threads with 100 records each make 400.
  for (auto& th : threads) th.join();
  EXPECT_EQ(sink_->take().size(), 400u);
}

TEST_F(LogTest, StderrLinesAreWholeAndCannotBeForged) {
  Log::setSink(nullptr);  // the real stderr sink
  Log::setThreshold(LogLevel::notice);
  char path[] = "/tmp/calverin-log-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  // Keeps the real stderr open under another descriptor so that it can be restored before the file
  // is read.
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  // The public value carries a line break followed by what looks like a record of its own; the
  // break must come out as a space.
  Log("calverin", "render").notice("pages={} tag={}", 3, publicValue(std::string("a\nfault: forged")));
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path);
  const std::string line = text.str();
  ASSERT_FALSE(line.empty());
  // The first line break being the last character means there is exactly one.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;  // one record, one line
  EXPECT_NE(line.find("Z [calverin:render] notice: pages=3 tag=a fault: forged"), std::string::npos) << line;
}

}  // namespace
