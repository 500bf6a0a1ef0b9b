// The one wording of every Office failure a person sees.
#include "Office/Model/ReziModel.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <system_error>

#include "calverin/platform/PassphraseSeal.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/Pseudonymize.h"

namespace calverin::app {

namespace {

// The English text is itself the lookup key under the "ReziModel" context, so a changed wording no
// longer finds its translation.
std::string messageText(const char* english) { return QCoreApplication::translate("ReziModel", english).toStdString(); }
std::string messageText(const std::string& english) { return messageText(english.c_str()); }

// A damaged file gets advice on what to do next; other kinds are described by the format itself,
// and that description is looked up as a translation key.
std::string formatText(const duzadezi::UnsupportedFormat& format) {
  if (format.kind() == duzadezi::UnsupportedFormat::Case::damaged)
    return messageText(
        "This file looks damaged, so Calverin did not open it. Open it in the app that made it, save a fresh "
        "copy and add that.");
  // The format's own description; the technical reason of a damaged file is never shown.
  return messageText(format.description());
}

// The fallback when no more precise advice can be given; it names no cause.
std::string general() {
  return messageText(
      "Something went wrong, so this did not finish. Try again; if it keeps happening, remove the file from "
      "the list and add it again.");
}

// Turns an error code into advice where the code is known, and otherwise returns the error's own
// description untranslated.
std::string fileText(const std::error_code& code, const std::string& ownDescription) {
  // The errno names below have their meaning only in these two categories. The same number in
  // another category would be a different error, so it keeps its own description.
  if (code.category() != std::generic_category() && code.category() != std::system_category()) return ownDescription;
  switch (code.value()) {
    case ENOENT:
    case ENOTDIR:
      return messageText(
          "The file is no longer where it was. It may have been moved, renamed or deleted; add it again from "
          "where it is now.");
    case EACCES:
    case EPERM:
      // The code alone does not tell reading from writing, so the description decides. Text
      // containing "cannot read" leads to the advice on adding the file again, and anything else
      // is taken as a failed write to a folder. A changed wording in the file layer would change
      // the message.
      if (ownDescription.find("cannot read") != std::string::npos)
        return messageText(
            "Calverin isn't allowed to read this file. Add it again with Add Files, which gives permission.");
      return messageText("Calverin can't write to that folder. Choose a folder you can save into.");
    case EROFS:
      return messageText("Calverin can't write to that folder. Choose a folder you can save into.");
    // A used-up quota is reported as a full disk, since the remedy is the same.
    case ENOSPC:
    case EDQUOT:
      return messageText("The disk is full. Make some room, then try again.");
    // Too general a code to explain by itself. Only the refusal of something that is not a regular
    // file is recognised, by its wording, and shown as a file that is no Office document.
    case EINVAL:
      // The file layer refuses anything but a regular file (a pipe, a device, a folder).
      if (ownDescription.find("not a regular file") != std::string::npos)
        return formatText(duzadezi::UnsupportedFormat(duzadezi::UnsupportedFormat::Case::notAnOfficeDocument));
      return ownDescription;
    default:
      return ownDescription;
  }
}

// Picks the message by searching the failure's text, because the locked and the dismissed case are
// told apart by nothing else here. The search is case-sensitive, and "locked" is tried first, so a
// reason containing both words asks the person to unlock the keyring.
std::string keyringText(const duzadezi::MappingStore::Failure& failure) {
  const std::string& reason = failure.payload();
  if (reason.find("locked") != std::string::npos)
    return messageText("The keyring is locked. Unlock your keyring and try again.");
  // The stems match longer forms too, such as "dismissed" and "cancelled".
  if (reason.find("dismiss") != std::string::npos || reason.find("cancel") != std::string::npos)
    return messageText(
        "The keyring did not give Calverin the project's key. Try again, and allow access when your computer "
        "asks.");
  // The reason is put in after the lookup; joined in before, it would change the key and no
  // translation would be found.
  return QCoreApplication::translate("ReziModel",
                                     "The keyring could not read or save the project's key (%1). Try again; if it "
                                     "keeps happening, restart your computer.")
      .arg(QString::fromStdString(reason))
      .toStdString();
}

}  // namespace

// Finds the exception's type by throwing it again and catching it, then words it by its kind. The
// handlers are tried from top to bottom, so a derived type has to stand above its base:
// filesystem_error comes before system_error, and the catch-all is last. Each path ends in a text,
// so the caller need not handle an unknown error separately.
std::string ReziModel::message(const std::exception_ptr& error) {
  using duzadezi::CleanError;
  using duzadezi::MappingStore;
  using duzadezi::UnsupportedFormat;
  using Seal = platform::PassphraseSeal;
  // Rethrowing a null exception_ptr is undefined behaviour, so an absent error is answered before
  // the try block.
  if (!error) return general();
  try {
    std::rethrow_exception(error);
  } catch (const UnsupportedFormat& format) {
    return formatText(format);
  } catch (const CleanError& clean) {
    switch (clean.kind()) {
      case CleanError::Case::choiceRequired: {
        // The heading is followed by the question of each open choice, separated by single spaces.
        // Two choices give one line: heading, first question, second question.
        std::string text = messageText("A decision is needed first:") + " ";
        for (std::size_t i = 0; i < clean.choices().size(); ++i) {
          if (i > 0) text += " ";
          text += messageText(std::string(duzadezi::question(clean.choices()[i])));
        }
        return text;
      }
      case CleanError::Case::unsupportedTrackedChange:
        return QCoreApplication::translate("ReziModel",
                                           "This file has a kind of tracked change Calverin can't resolve yet (%1). "
                                           "Accept or reject it in the app that made the file, then clean it.")
            .arg(QString::fromStdString(clean.text()))
            .toStdString();
      case CleanError::Case::unsupported:
        // The format is optional and is dereferenced only after this test; without one the general
        // text is used.
        if (clean.format()) return formatText(*clean.format());
        return general();
      case CleanError::Case::internalInconsistency:
        return messageText(
            "Calverin could not finish cleaning this file, so nothing was written. Try again; if it happens "
            "again, the file has something Calverin does not handle yet.");
    }
  } catch (const duzadezi::Export::Failure& failure) {
    switch (failure.kind()) {
      case duzadezi::Export::Failure::Case::outputFolderIsAnInputFolder:
        return messageText(
            "The folder you chose holds an original. Choose another folder, so a cleaned file is never confused "
            "with its original.");
      case duzadezi::Export::Failure::Case::verificationFailed:
        // Says outright that nothing was delivered, so the person does not go looking for an
        // output file.
        return messageText("Verification failed, so the file was not delivered.");
      case duzadezi::Export::Failure::Case::valuesRemainInText:
        // The last argument is Qt's disambiguation: a note to translators that also takes part in
        // the lookup. It is not shown to the person.
        return QCoreApplication::translate("ReziModel",
                                           "A value from the project is still in this file's text after "
                                           "pseudonymising, so nothing was copied.",
                                           "SAFETY — Copy Text checked the pseudonymised text and found a real value "
                                           "of the project still in it, so it refused to put the text on the "
                                           "clipboard. Must not suggest anything was copied.")
            .toStdString();
    }
  } catch (const duzadezi::Pseudonymizer::Failure&) {
    // The failure's own details are not used, because the advice is the same for each of them.
    return messageText(
        "This project has more values than one search can hold, so nothing was pseudonymised. Split its values "
        "into smaller projects.");
  } catch (const MappingStore::Failure& failure) {
    // The payload serves as the project's name in the cases that insert it. For the two keyring
    // cases it is the reason instead, which keyringText reads from the failure itself.
    const QString name = QString::fromStdString(failure.payload());
    switch (failure.kind()) {
      case MappingStore::Failure::Case::noSuchProject:
        return QCoreApplication::translate("ReziModel", "There is no project called %1 on this computer.")
            .arg(name)
            .toStdString();
      case MappingStore::Failure::Case::keyMissing:
        return QCoreApplication::translate("ReziModel",
                                           "The key for %1 is not in this computer's keyring, so its values can't be "
                                           "read. A project can only be used on the computer that made it.")
            .arg(name)
            .toStdString();
      // Both kinds share one path, where the text of the reason and not the kind selects the
      // message.
      case MappingStore::Failure::Case::keyring:
      case MappingStore::Failure::Case::keyringUnavailable:
        return keyringText(failure);
      case MappingStore::Failure::Case::unreadable:
        return QCoreApplication::translate("ReziModel",
                                           "The values saved for %1 could not be decrypted, so the project can't be "
                                           "opened. Its file may be damaged.")
            .arg(name)
            .toStdString();
      case MappingStore::Failure::Case::invalidName:
        // The store's own sentence: the name is refused, never used unencoded.
        return messageText(failure.description());
    }
  } catch (const Seal::Failure& failure) {
    switch (failure.failureCase()) {
      case Seal::Failure::Case::passphraseTooShort:
        // The number comes from the constant in PassphraseSeal, so the message follows if the
        // minimum changes.
        return QCoreApplication::translate("ReziModel", "Use a passphrase of at least %1 characters.")
            .arg(static_cast<qlonglong>(Seal::minimumPassphraseLength))
            .toStdString();
      case Seal::Failure::Case::notASealedFile:
        return messageText(
            "That is not a mapping exported by Calverin. Export it again from the computer that holds the "
            "project.");
      case Seal::Failure::Case::wrongPassphrase:
        return messageText(
            "That passphrase does not open this mapping. Ask whoever exported it for the passphrase they "
            "chose.");
      // The person can do nothing specific about either, so both get the general text.
      case Seal::Failure::Case::sealFailed:
      case Seal::Failure::Case::derivationFailed:
        return general();
    }
  } catch (const std::filesystem::filesystem_error& failure) {
    // what() serves two ends in fileText: it is searched for known phrases, and it is shown as it
    // stands when the code is not covered.
    return fileText(failure.code(), failure.what());
  } catch (const std::system_error& failure) {
    // Takes the system errors that carry no path; they get the same wording as the file errors
    // above.
    return fileText(failure.code(), failure.what());
  } catch (...) {
    // Also catches exceptions not derived from std::exception; their own text is not shown.
    return general();
  }
  // Reached when a kind matches no case in its switch, as those have no default. A kind added
  // later would get the general text here until it has a case of its own.
  return general();
}

}  // namespace calverin::app
