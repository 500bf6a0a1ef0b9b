#pragma once
// Verification of a cleaned Office output against the file it was cleaned from.
// Its file form fits the export's verify operation as it stands.

#include <filesystem>

#include "duzadezi/Export/Export.h"
#include "duzadezi/Model/Verification.h"
#include "duzadezi/Verify/Verifier.h"

namespace duzadezi::Verifier {

// Checks V-1 to V-5; never throws.
Verification verifyClean(const Bytes& outputData, const Bytes& source, const CleanChoices& choices);

// Reads the output back from disk first; an unreadable file fails V-1.
Verification verifyClean(const std::filesystem::path& output, const Bytes& source, const CleanChoices& choices);

// The same with the source as the export already holds it: it is neither
// read nor inspected again, and the output's parts whose bytes equal the
// source's are parsed once. The output's findings come back for the report.
Export::Verified verifyClean(const Bytes& outputData, const Export::Source& source, const CleanChoices& choices);
Export::Verified verifyClean(const std::filesystem::path& output, const Export::Source& source,
                             const CleanChoices& choices);

// The export's verify operation for cleaned outputs.
Export::Verify cleanVerify();

// The export's visible-content reader: content as stored, by the package's format.
Export::VisibleContentReader exportVisibleContentReader();

}  // namespace duzadezi::Verifier
