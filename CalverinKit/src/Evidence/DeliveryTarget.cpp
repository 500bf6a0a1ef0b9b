/*
 * Supplies the size limits an export can be held to and estimates how many volumes it will need. A
 * target comes from the fixed list or from custom; OutputSizeEstimate::bytes gives a low and a
 * high total for the pages, and volumes sets the high one against the limit.
 */
#include <calverin/kit/Evidence/DeliveryTarget.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace calverin::kit {

const std::vector<DeliveryTarget>& DeliveryTarget::all() {
  // Built on the first call and kept for the life of the process, so returned references stay
  // valid. The "none" entry must stay first, because none() returns the front of the list.
  static const std::vector<DeliveryTarget> targets{
      {"none", "No size limit", std::nullopt, false, "", ""},
      {"email", "Email attachment", 15'000'000, false, "2026-09-29",
       "Most mail systems cap a message at 20\u201325 MB, and an attachment grows by about a third when it is encoded "
       "for sending."},
      {"cmecf-50", "US federal court (CM/ECF), 50 MB", 50'000'000, true, "2026-09-29",
       "The most common CM/ECF limit. Districts set their own; check the local rules."},
      {"cmecf-35", "C.D. Cal. (CM/ECF), 35 MB", 35'000'000, true, "2026-09-29",
       "The court's published limit for PDF files filed through CM/ECF, on its electronic filing pages."},
      {"cmecf-7", "D. Mass. (CM/ECF), 7 MB", 7'000'000, true, "2026-09-29",
       "The court's CM/ECF questions and answers, on its electronic filing pages."},
      {"ce-file", "England and Wales (CE-File), 50 MB", 50'000'000, false, "2026-09-29",
       "The judiciary's CE-File guidance, which says larger documents are filed in sections."},
  };
  return targets;
}

const DeliveryTarget& DeliveryTarget::none() { return all().front(); }

DeliveryTarget DeliveryTarget::custom(double megabytes, bool expectsSearchableText) {
  // Exact in integers for the fraction that matters: whole bytes, truncated toward zero.
  const double bytes = std::trunc(megabytes * static_cast<double>(bytesPerMegabyte));
  return {"custom", "My own limit", static_cast<std::int64_t>(bytes), expectsSearchableText, "", ""};
}

namespace OutputSizeEstimate {

std::pair<std::int64_t, std::int64_t> bytes(std::int64_t pages, PDFImageCompression compression, double dpi) {
  std::int64_t low = 0;
  std::int64_t high = 0;
  switch (compression) {
    case PDFImageCompression::lossless:
      low = 180'000;
      high = 317'000;
      break;
    case PDFImageCompression::compact:
      low = 300'000;
      high = 540'000;
      break;
    case PDFImageCompression::bilevel:
      low = 40'000;
      high = 70'000;
      break;
  }
  // The figures above apply at 300 dpi and grow with the number of pixels, hence the square. At
  // 150 dpi the factor is 0.25, so ten lossless pages give 450,000 to 792,500 bytes.
  const double s = (dpi / 300) * (dpi / 300);
  return {pages * static_cast<std::int64_t>(static_cast<double>(low) * s),
          pages * static_cast<std::int64_t>(static_cast<double>(high) * s)};
}

std::int64_t volumes(std::pair<std::int64_t, std::int64_t> estimate, std::optional<std::int64_t> limit) {
  // No limit, or one below 1, means a single volume; this also keeps zero out of the divisor.
  if (!limit || *limit < 1) return 1;
  // high / (0.9 × limit), rounded up, in integers: ceil(10 × high / (9 × limit)).
  const std::int64_t high = estimate.second;
  if (high < 1) return 1;
  const std::int64_t limitValue = *limit;
  // Past these bounds the multiplications by 10 and 9 would overflow, so the same ratio is taken
  // in floating point at the cost of exactness.
  if (high > INT64_MAX / 10 || limitValue > INT64_MAX / 9) {
    return std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(static_cast<double>(high) / (0.9 * static_cast<double>(limitValue)))));
  }
  const std::int64_t numerator = high * 10;
  const std::int64_t denominator = limitValue * 9;
  // Rounds up without adding the denominator to the numerator, a sum that could overflow. With a
  // limit of 15,000,000, a high of 13,500,000 gives 1 volume and 13,500,001 gives 2.
  return std::max<std::int64_t>(1, (numerator - 1) / denominator + 1);
}

}  // namespace OutputSizeEstimate

}  // namespace calverin::kit
