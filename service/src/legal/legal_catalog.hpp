#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace murvane::service::legal {

struct LegalSection {
  std::string title;
  std::vector<std::string> paragraphs;
  std::vector<std::string> bullets;
};

struct LegalDocument {
  std::string slug;
  std::string version;  // changes whenever the text changes in substance
  std::string title;
  std::string summary;
  std::string eyebrow;
  std::string updated_at;  // ISO date of the version
  bool required_for_registration = false;
  std::vector<LegalSection> sections;
};

// The service's current agreements.
const std::vector<LegalDocument>& legal_documents();

// {"documents": [...]} as GET /api/legal/catalog answers.
nlohmann::json legal_catalog_json();

}  // namespace murvane::service::legal
