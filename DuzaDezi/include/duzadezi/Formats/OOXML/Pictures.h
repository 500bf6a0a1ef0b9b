#pragma once
// Pictures of Word and Excel packages: crop rectangles that keep the whole
// original in the file, and metadata inside the picture files.

#include <string>
#include <string_view>
#include <vector>

#include "duzadezi/XML/XMLNode.h"

namespace duzadezi {

class Workspace;
struct Inventory;

struct Media {
  struct Crop {
    std::string part;
    XMLElement srcRect;
    double l = 0, t = 0, r = 0, b = 0;
  };

  static std::vector<std::string> xmlParts(Workspace& workspace);
  static std::vector<std::string> imageParts(Workspace& workspace);
  static std::vector<Crop> crops(Workspace& workspace);

  // A picture description that the application filled in with the inserted
  // file's path or name (not alt text a person wrote).
  struct SourceName {
    std::string part;
    XMLElement element;
    XMLAttribute attribute;
  };
  static std::vector<SourceName> sourceNames(Workspace& workspace);
  static bool isFilePathOrName(const std::string& text);
  static void inspect(Workspace& workspace, std::string_view cropRule, std::string_view metadataRule,
                      Inventory& inventory);
  static void clean(Workspace& workspace);
};

}  // namespace duzadezi
