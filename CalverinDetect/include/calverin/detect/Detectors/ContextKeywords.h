#pragma once
// Words that must stand near a candidate before some kinds of value are reported.
#include <map>
#include <string>
#include <vector>

namespace calverin::detect {

class ContextKeywords {
public:
  enum class Category { sortCode, idNumber, dateOfBirth };

  ContextKeywords() = delete;

  // Lower-case keywords per category, built once.
  static const std::map<Category, std::vector<std::string>>& keywords();
  // The list of one category; empty when absent.
  static const std::vector<std::string>& keywords(Category category);
};

}  // namespace calverin::detect
