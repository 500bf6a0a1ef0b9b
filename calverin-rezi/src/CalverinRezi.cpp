/*
 * Runs one command of the tool and turns its outcome into a process exit code. The first argument
 * picks the command, the rest are parsed into options, and the chosen command returns its own
 * status. Exceptions that reach the dispatcher become one message on standard error and a status
 * of 1, 3 or 4, so callers get a number and not a throw. Usage text goes to standard output when
 * asked for or when no argument is given, and to standard error after an unknown command.
 */
#include "CalverinRezi.h"

#include "CLIError.h"
#include "Escape.h"

#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/XML/SafeXML.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>

namespace calverin::rezi {

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The text has no final newline; printUsage() and fail() each add one. The exit codes
// listed here must match those run() and the commands return.
const std::string& CalverinRezi::usage() {
  static const std::string text =
      "calverin-rezi — clean and pseudonymise Word, Excel and LibreOffice files, and check the result.\n"
      "\n"
      "  calverin-rezi inspect <files…> [--json]\n"
      "  calverin-rezi clean <files…> [--out <folder>] [--suffix <text>] [--report]\n"
      "                [--tracked-changes accept|reject] [--hidden-sheets remove|keep]\n"
      "                [--hidden-cells clear|unhide|keep] [--invisible remove|keep]\n"
      "            [--strict] [--keep-title] [--keep-anyway]\n"
      "  calverin-rezi pseudonymise <files…> --project <name> [--terms <file>] [--text]\n"
      "                [--out <folder>] [clean options]\n"
      "  calverin-rezi restore --project <name> [<file>]      text in (file or stdin), text out\n"
      "  calverin-rezi project list | forget <name>\n"
      "\n"
      "Output keeps the original's name, in \"Calverin Exports\" beside the original unless --out\n"
      "says otherwise, and never in the original's own folder. Originals are never changed.\n"
      "\n"
      "--strict removes hidden sheets, clears hidden rows and columns, and removes invisible\n"
      "content: text coloured like its background or too small to read, values hidden by a cell\n"
      "format, headers the document never shows (\"sending to the other side\"). Tracked changes are\n"
      "never resolved for you: say --tracked-changes accept or reject.\n"
      "\n"
      "Terms, one entity per line:   PERSON: Pim Fictief | P. Fictief\n"
      "                              ORG: Acme B.V.\n"
      "\n"
      "Exit codes\n"
      "  0  every output written and verified\n"
      "  2  at least one output failed verification and was not delivered\n"
      "  3  a decision is needed first (tracked changes, hidden sheets, hidden cells,\n"
      " invisible content)\n"
      "  4  a file is not a supported format\n"
      "  1  any other error\n"
      "\n"
      "Verification checks that what you chose to remove is gone and that the file is\n"
      "structurally sound. It does not prove every sensitive item was found.\n"
      "Pseudonymised, not anonymous: surrounding details can still identify people.";
  return text;
}

namespace {

// Loops because write() may take fewer bytes than offered: if 100 of 250 go out, the next call
// starts at offset 100 with 150 left.
void writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // The signal came before any byte was written, so the same range is tried again. Other
      // errors end the output silently.
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void printUsage() { std::cout << CalverinRezi::usage() << '\n' << std::flush; }

}  // namespace

void fail(std::string_view message) {
  // Standard output first, so both streams read in order on one terminal.
  std::cout.flush();
  // The line is assembled first and handed over in one piece. The prefix appears once, even when
  // the message spans several lines.
  std::string line = "calverin-rezi: ";
  line.append(message);
  line.push_back('\n');
  writeAll(STDERR_FILENO, line);
}

// Cuts or fills to exactly width bytes: "abcdef" at 4 gives "abcd", "abc" at 5 gives "abc" and two
// spaces. Width counts bytes, not characters.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

ExitCode CalverinRezi::run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    printUsage();
    return 1;
  }
  const std::string& command = arguments.front();
  ExitCode status = 1;
  try {
    // Inside the try, so a throw while parsing options also ends as an exit code. The empty check
    // above keeps begin() + 1 in range.
    const Options options(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    if (command == "inspect")
      status = inspect(options);
    else if (command == "clean")
      status = clean(options);
    else if (command == "pseudonymise" || command == "pseudonymize")
      status = pseudonymize(options);
    else if (command == "restore")
      status = restore(options);
    else if (command == "project")
      status = project(options);
    else if (command == "-h" || command == "--help" || command == "help") {
      printUsage();
      status = 0;
    } else {
      fail("unknown command: " + escapedForTerminal(command));
      fail(usage());
      status = 1;
    }
  } catch (const duzadezi::CleanError& error) {
    fail(error.description());
    // A missing choice gets its own code, so a script can tell "decide first" from a plain error.
    status = error.kind() == duzadezi::CleanError::Case::choiceRequired ? 3 : 1;
  } catch (const duzadezi::UnsupportedFormat& error) {
    fail(error.description());
    status = 4;
  } catch (const duzadezi::SafeXML::Failure& error) {
    // A part the hardened parser refuses (a document type, nesting past the limit) is an unsafe
    // file like any other the engine will not open.
    fail(error.description());
    // Same code as an unsupported format.
    status = 4;
  } catch (const CLIError& error) {
    // CLIError derives from std::runtime_error, so this handler must stay ahead of the
    // std::exception one, which would otherwise catch it.
    fail(error.description());
    status = 1;
  } catch (const std::exception& error) {
    // File-system and other messages may carry names from disk.
    fail(escapedForTerminal(error.what()));
    status = 1;
  } catch (...) {
    fail("an unexpected error ended the command");
    status = 1;
  }
  std::cout.flush();
  return status;
}

}  // namespace calverin::rezi
